/*
 * Sets up one private scratch tree and environment per test program, then lets tests launch probe
 * processes, follow them through log files and kill them. start() asks newLog() for a log, which
 * puts its name in the environment before the spawn, and then polls that log until the child
 * reports itself ready. The log names gather in gLogs; after each test and again at the end, the
 * process ids are read back from those logs and handed to stop(). gScratch has to be filled before
 * the other functions are useful, which the global environment does ahead of the first test.
 */
#include "Support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ptest {

namespace {

// Empty until SetUp has made the folder. stop() kills nothing in that state, since an empty prefix
// would match every executable path.
std::string gScratch;
// Grows over the whole run and is not cleared between tests, so stop() also meets process ids that
// ended long ago.
std::vector<std::string> gLogs;
int gLogCount = 0;

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Must be a writable array: mkdtemp replaces the six X in place.
        char folder[] = "/tmp/x-processes-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        gScratch = folder;
        for (const char *sub : {"/home", "/run", "/none"})
            ASSERT_EQ(::mkdir((gScratch + sub).c_str(), 0700), 0);
        ::setenv("HOME", (gScratch + "/home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (gScratch + "/run").c_str(), 1);
        // A copy of the applications of its own: the test programs run side
        // by side, and a running copy of another program's would count.
        std::string copy = "cp -a '" X_PROCESS_APPS "' '" + gScratch + "/apps'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        ::setenv("X_APPLICATION_PATH", (gScratch + "/apps").c_str(), 1);
        ::setenv("X_SYSTEM_APPLICATIONS", (gScratch + "/none").c_str(), 1);
        ::setenv("X_PROBE_LIFETIME", "600", 1); // ended by the tests; this only ends what a crash left
        ::unsetenv("X_PROBE_LOG");
        // Detached launches come back to the test, which reaps them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        for (const auto &log : gLogs)
            for (pid_t pid : pidsIn(log))
                stop(pid);
        std::string command = "rm -rf '" + gScratch + "'";
        (void)!std::system(command.c_str());
    }
};

// Each test starts afresh: nothing it started survives it and no front
// process is recorded.
class Fresh : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { ::unlink((gScratch + "/run/x-front-process").c_str()); }
    void OnTestEnd(const ::testing::TestInfo &) override {
        for (const auto &log : gLogs)
            for (pid_t pid : pidsIn(log))
                stop(pid);
    }
};

// Runs during static initialization, ahead of RUN_ALL_TESTS. googletest takes ownership of both
// objects, so nothing here deletes them.
[[maybe_unused]] ::testing::Environment *const gEnvironment = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Fresh);
    return ::testing::AddGlobalTestEnvironment(new Environment);
}();

} // namespace

std::string probeApp() { return gScratch + "/apps/ProcessProbe.app"; }
std::string quietApp() { return gScratch + "/apps/ProcessQuiet.app"; }
std::string probeExecutable() { return probeApp() + "/Contents/MacOS/ProcessProbe"; }
std::string quietExecutable() { return quietApp() + "/Contents/MacOS/ProcessQuiet"; }

std::string scratch() { return gScratch; }

std::string writeFile(const std::string &name, const std::string &content) {
    // An absolute name is used as it stands. The parent folder must exist, because the stream
    // creates none.
    std::string path = name[0] == '/' ? name : gScratch + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string folder(const std::string &name) {
    std::string path = gScratch + "/" + name;
    ::mkdir(path.c_str(), 0755);
    return path;
}

std::string newLog() {
    // The counter runs on through the program, so no two logs share a name. The file itself
    // appears with the child's first line.
    std::string log = gScratch + "/probe-" + std::to_string(++gLogCount) + ".log";
    gLogs.push_back(log);
    ::setenv("X_PROBE_LOG", log.c_str(), 1);
    return log;
}

std::vector<std::string> linesOf(const std::string &log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool waitForLine(const std::string &log, const std::string &prefix, int timeoutMs, size_t count) {
    return eventually(
        [&] {
            // Counts the whole log anew at each poll, so lines written before the call count too;
            // count 2 waits for the second match.
            size_t seen = 0;
            for (const auto &line : linesOf(log))
                if (line.compare(0, prefix.size(), prefix) == 0) ++seen;
            return seen >= count;
        },
        timeoutMs);
}

std::vector<pid_t> pidsIn(const std::string &log) {
    std::vector<pid_t> pids;
    // For "started 4711 a b" the number begins at offset 8 and atoi stops at the next space,
    // giving 4711.
    for (const auto &line : linesOf(log))
        if (line.compare(0, 8, "started ") == 0) pids.push_back(pid_t(std::atoi(line.c_str() + 8)));
    return pids;
}

pid_t start(const std::string &executable, std::string *logOut, const std::vector<std::string> &args) {
    // Must precede the spawn, since the child gets its log name from environ.
    std::string log = newLog();
    if (logOut) *logOut = log;
    std::vector<std::string> all{executable};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must stay unchanged until the spawn has
    // returned.
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    if (!waitForLine(log, "ready " + std::to_string(pid))) {
        stop(pid);
        return 0;
    }
    return pid;
}

void stop(pid_t pid) {
    // To kill(), 0 and negative numbers mean process groups, not one process.
    if (pid <= 0) return;
    // Only what the tests started: a process id may have been handed out again.
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/%d/exe", int(pid));
    // readlink adds no terminator, so one byte is kept back for it.
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        ::waitpid(pid, nullptr, WNOHANG); // a zombie of ours, if it is one
        return;
    }
    target[n] = 0;
    // strstr returns target itself only when the path begins with the scratch folder, where the
    // copied applications run from.
    if (gScratch.empty() || std::strstr(target, gScratch.c_str()) != target) return;
    ::kill(pid, SIGKILL);
    // Blocks until the killed child is reaped, retrying after a signal; for a process that is not
    // our child it fails and the loop ends.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ProcessSerialNumber psnOf(pid_t pid) {
    // The error code of the lookup is dropped, so callers have only the number to judge by.
    ProcessSerialNumber psn = {0, 0};
    GetProcessForPID(pid, &psn);
    return psn;
}

bool samePSN(const ProcessSerialNumber &a, const ProcessSerialNumber &b) {
    return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

bool sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

} // namespace ptest
