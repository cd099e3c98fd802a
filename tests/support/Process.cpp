/*
 * Runs programs to their end for the tests and hands back exit status and output. run and runSplit
 * share one path: the environment is merged, the child writes into temporary files, spawnAndWait
 * polls it against a deadline, and the files are read once it is gone. runChildTest drains a pipe
 * instead and waits without a time limit, while shell goes through popen.
 */
#include <TestSupport/Process.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace xtest {

namespace {

// Our environment with the changes put in (nullopt removes a name), as
// "NAME=value" strings.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>> &changes) {
    // Entries are split at the first '=', so "A=b=c" gives A the value "b=c"; an entry without '='
    // is dropped. The map lets a change replace or erase what was inherited.
    std::map<std::string, std::string> all;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[name, value] : changes) {
        if (value)
            all[name] = *value;
        else
            all.erase(name);
    }
    std::vector<std::string> strings;
    for (const auto &[name, value] : all)
        strings.push_back(name + "=" + value);
    return strings;
}

// The null-terminated array that execve expects. It points into the strings, so the vector must
// stay alive and unchanged while the array is in use.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The child wrote through a copy of this descriptor and moved the offset they share; without the
// rewind, read would start at the end. Appends, so text already in the string stays in front.
void readAll(int fd, std::string &into) {
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        into.append(buffer, static_cast<size_t>(n));
}

// Runs argv[0] with the environment, standard input from /dev/null and
// standard output and error into the descriptors, in a process group of its
// own; waits up to the time-out, then kills the group.
struct Ended {
    int status = -1; // exit status, or -1 when it did not exit normally
    int signal = 0;  // the signal that ended it
    bool timedOut = false;
};
Ended spawnAndWait(const std::vector<std::string> &argv, std::vector<std::string> envStrings, int outFd, int errFd,
                   int timeoutSeconds, const std::function<void()> &whileRunning) {
    Ended ended;
    std::vector<std::string> argCopy = argv;
    std::vector<char *> envp = pointers(envStrings), args = pointers(argCopy);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return ended;
    if (pid == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::setpgid(0, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(126);
    }
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // Two kills, because until the child has run setpgid there is no group to hit and the
        // second call reaches it alone. On this path status stays -1 and signal 0, whatever
        // waitpid reports.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ended.timedOut = true;
            return ended;
        }
        if (whileRunning) whileRunning();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

// An unlinked temporary file for a child's output.
int outputFile() {
    // A file, unlike a pipe, does not fill up and block the child while the parent polls without
    // reading.
    char name[] = "/tmp/x-test-output-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0) ::unlink(name);
    return fd;
}

std::vector<std::string> environmentOf(const std::map<std::string, std::string> &env) {
    // An empty string stands for removal, so run and runSplit cannot set a variable to an empty
    // value.
    std::map<std::string, std::optional<std::string>> changes;
    for (const auto &[name, value] : env)
        changes[name] = value.empty() ? std::nullopt : std::optional<std::string>(value);
    return environmentWith(changes);
}

} // namespace

RunResult run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env, int timeoutSeconds,
              const std::function<void()> &whileRunning) {
    RunResult result;
    int out = outputFile();
    if (out < 0) return result;
    // One descriptor for both streams means one shared offset, so their writes follow each other
    // instead of overwriting.
    Ended ended = spawnAndWait(argv, environmentOf(env), out, out, timeoutSeconds, whileRunning);
    // Set before readAll appends, so the note comes ahead of whatever the child wrote.
    if (ended.timedOut)
        result.output = "(timed out)\n";
    else if (ended.signal)
        result.output = "(killed by signal " + std::to_string(ended.signal) + ")\n";
    result.status = ended.status;
    readAll(out, result.output);
    ::close(out);
    return result;
}

SplitRunResult runSplit(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                        int timeoutSeconds) {
    SplitRunResult result;
    int out = outputFile(), err = outputFile();
    if (out >= 0 && err >= 0) {
        Ended ended = spawnAndWait(argv, environmentOf(env), out, err, timeoutSeconds, {});
        result.status = ended.status;
        result.timedOut = ended.timedOut;
        readAll(out, result.out);
        readAll(err, result.err);
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    return result;
}

RunResult runChildTest(const std::string &testName, const std::map<std::string, std::optional<std::string>> &env) {
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<std::string> argv = {"/proc/self/exe", "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"};
    std::vector<char *> envp = pointers(envStrings), args = pointers(argv);

    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execve("/proc/self/exe", args.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or read would not report end of file.
    // Reading comes before waitpid because a child blocked on a full pipe would not exit.
    RunResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::optional<std::string> shell(const std::string &command) {
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    if (::pclose(p) != 0) return std::nullopt;
    return out;
}

std::string shellQuoted(const std::string &s) {
    // Within single quotes just the quote itself is special, so it closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (char c : s)
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace xtest
