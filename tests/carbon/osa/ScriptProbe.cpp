/*
 * Gives each test process a scratch folder and environment of its own before main, and starts,
 * watches and kills probe processes. Log files tie the parts together: newLog names one in
 * X_PROBE_LOG, start spawns a probe that inherits it and waits for the ready line, and stopAll
 * reads the "started" lines back to learn which processes to kill. The shared state is the list of
 * logs and the process environment, and no lock guards either. At exit the probes of every listed
 * log are stopped before the folder is removed.
 */
#include "ScriptProbe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace probe {

namespace {

// Has to stand before gReady: statics are destroyed in reverse order, so this list still exists
// when ~Scratch walks it.
std::vector<std::string> gLogs;

// Owns the folder and what is set up in it. The constructor aborts when the folder, the copy or
// the renaming fails, so no test runs with only part of the setup.
struct Scratch {
    std::string root;
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/x-osa-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        root = folder;
        for (const char *sub : {"/home", "/run", "/apps"})
            ::mkdir((root + sub).c_str(), 0700);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("X_APPLICATION_PATH", (root + "/apps").c_str(), 1);
        ::setenv("X_SYSTEM_APPLICATIONS", (root + "/home").c_str(), 1);
        ::setenv("X_PROBE_LIFETIME", "600", 1); // ended by the tests; this only ends what a crash left
        ::unsetenv("X_PROBE_LOG");
        std::string copy =
            "cp -a '" X_OSA_PROBE_APP "' '" + root + "/apps/OSA Probe " + std::to_string(::getpid()) + ".app'";
        if (std::system(copy.c_str()) != 0) std::abort();
        // A name of this process's own.
        std::string plist = root + "/apps/OSA Probe " + std::to_string(::getpid()) + ".app/Contents/Info.plist";
        std::ifstream in(plist);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const std::string from = "<string>OSA Probe</string>";
        // The search includes the tags, so only a whole string element matches. The new text must
        // equal what name() returns, as the tests find the probe by it.
        size_t at = s.find(from);
        if (at == std::string::npos) std::abort();
        s.replace(at, from.size(), "<string>OSA Probe " + std::to_string(::getpid()) + "</string>");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(plist, std::ios::trunc) << s;
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~Scratch() {
        // Must come before the removal: the logs lie inside the folder, and without them the
        // process ids are lost.
        for (const auto &log : gLogs)
            stopAll(log);
        std::string command = "rm -rf '" + root + "'";
        (void)!std::system(command.c_str());
    }
};

// A local static is built on first call, so another file's static initialiser may call scratch()
// before gReady is reached.
Scratch &theScratch() {
    static Scratch s;
    return s;
}

// Made before main, so that HOME and the rest hold before the platform looks.
[[maybe_unused]] const bool gReady = (theScratch(), true);

} // namespace

std::string scratch() { return theScratch().root; }
std::string app() { return scratch() + "/apps/" + name() + ".app"; }
std::string executable() { return app() + "/Contents/MacOS/OSAProbe"; }
std::string name() { return "OSA Probe " + std::to_string(::getpid()); }

std::string writeFile(const std::string &name, const std::string &content) {
    // An absolute name is used as it stands, any other goes under the scratch folder. Folders on
    // the way are not created.
    std::string path = name[0] == '/' ? name : scratch() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A log that does not exist yet reads as no lines, which lets waitForLine poll before the probe
// has written anything. A last line without its newline is returned too.
std::vector<std::string> linesOf(const std::string &log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Rereads the whole log every 10 ms. The look comes before the time check, so a timeout of 0 still
// looks once.
bool waitForLine(const std::string &log, const std::string &prefix, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
        for (const auto &line : linesOf(log))
            if (line.compare(0, prefix.size(), prefix) == 0) return true;
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The counter keeps names apart: probe-1.log, then probe-2.log. A probe already running keeps the
// log it was started with, since it has its own copy of the environment.
std::string newLog() {
    static int count = 0;
    std::string log = scratch() + "/probe-" + std::to_string(++count) + ".log";
    gLogs.push_back(log);
    ::setenv("X_PROBE_LOG", log.c_str(), 1);
    return log;
}

// Passes environ on, so newLog must have set X_PROBE_LOG first. A probe that does not report ready
// in time is killed and reaped, so 0 leaves no process behind.
pid_t start(std::string *logOut) {
    std::string log = newLog();
    if (logOut) *logOut = log;
    std::string exe = executable();
    char *argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return 0;
    if (!waitForLine(log, "ready " + std::to_string(pid))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 0;
    }
    return pid;
}

// Reaps the process first if it is an ended child, so a caller cannot collect its exit status
// afterwards.
bool alive(pid_t pid) {
    ::waitpid(pid, nullptr, WNOHANG);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream in(path);
    std::string stat;
    if (!std::getline(in, stat)) return false;
    // The name in parentheses may itself contain spaces or a ")", so the last ")" is the one to
    // look for. The state letter is two further on: in "12 (OSAProbe) S" it is the S.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool waitForEnd(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (!alive(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look after the final sleep, and the only one when timeoutMs is 0.
    return !alive(pid);
}

// Also reaches probes this process did not spawn: being a child subreaper, it inherits those whose
// own parent has ended and can wait for them.
void stopAll(const std::string &log) {
    for (const auto &line : linesOf(log)) {
        if (line.compare(0, 8, "started ") != 0) continue;
        // Skips the eight characters of "started ". atoi stops at the first non-digit, so a
        // document path after the number does no harm.
        pid_t pid = pid_t(std::atoi(line.c_str() + 8));
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/%d/exe", int(pid));
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        // The link cannot be read once the process is gone or a zombie, so there is nothing to
        // kill and at most something to reap.
        if (n <= 0) {
            ::waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        target[n] = 0;
        // The number in the log may by now belong to an unrelated process, so only one whose
        // executable path begins with the scratch folder is killed.
        if (std::strstr(target, scratch().c_str()) != target) continue; // only ours
        ::kill(pid, SIGKILL);
        // Waits until the killed process is really gone, going round again when a signal
        // interrupts. A process that is not a child fails with another error and ends the loop.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace probe
