// Child processes of the tests: programs run to their end, and a test of
// the running program run again in a fresh process.
#pragma once

#include <TestSupport/Patience.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

struct RunResult {
    int status = -1;    // exit status, or -1 when it did not exit normally
    std::string output; // standard output and error together
};

// Runs a program (argv[0] is its path) and waits for it. The environment is
// ours with env's entries put in (an empty value removes the name);
// whileRunning is called every few milliseconds until it ends. After the
// time-out the program's process group is killed.
RunResult run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {},
              int timeoutSeconds = kPatienceSeconds, const std::function<void()> &whileRunning = {});

// The same with standard output and error apart.
struct SplitRunResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    bool timedOut = false;
    std::string out, err;
};
SplitRunResult runSplit(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {},
                        int timeoutSeconds = kPatienceSeconds);

// Runs one test of this program (disabled ones too) in a fresh process, with
// the environment changed as given (nullopt removes a variable).
RunResult runChildTest(const std::string &testName, const std::map<std::string, std::optional<std::string>> &env);

// Runs the command through the shell; its standard output, or nullopt when
// it did not end with status 0.
std::optional<std::string> shell(const std::string &command);
// The text quoted for the shell.
std::string shellQuoted(const std::string &s);

// Polls until the predicate holds or the time is up; answers the predicate.
template <class F> bool waitFor(F predicate, int milliseconds = kPatienceMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace xtest
