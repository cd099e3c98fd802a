// What the process tests share: the test applications, a private session
// folder per test program, and starting, watching and ending processes.
#pragma once

#include <Carbon/ProcessManager.h>
#include <TestSupport/Files.h>
#include <TestSupport/Patience.h>
#include <TestSupport/Peer.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace ptest {

// The program's copies of the bundles built for the tests (in the only
// application folder), and the executables inside.
std::string probeApp();
std::string quietApp();
std::string probeExecutable();
std::string quietExecutable();

// The program's scratch folder (removed at the end); HOME is scratch/home,
// XDG_RUNTIME_DIR scratch/run, the application folder scratch/apps.
std::string scratch();
std::string writeFile(const std::string &name, const std::string &content);
// A folder in the scratch folder (made when missing).
std::string folder(const std::string &name);
using xtest::realPath;

using xtest::haveSessionBus;

// A new log file; X_PROBE_LOG names it for processes started from now on.
std::string newLog();
// The log's lines.
std::vector<std::string> linesOf(const std::string &log);
// Waits for a line beginning with prefix (the count-th one), up to timeoutMs.
bool waitForLine(const std::string &log, const std::string &prefix, int timeoutMs = xtest::kPatienceMs,
                 size_t count = 1);
// The process ids that started with this log.
std::vector<pid_t> pidsIn(const std::string &log);

// Starts the executable as a child of the test with its own log and waits
// until it is ready; 0 when it did not get ready.
pid_t start(const std::string &executable, std::string *log = nullptr, const std::vector<std::string> &args = {});
// Ends a process and reaps it (the test is the subreaper of what it starts).
void stop(pid_t pid);

ProcessSerialNumber psnOf(pid_t pid);
bool samePSN(const ProcessSerialNumber &a, const ProcessSerialNumber &b);

// Waits for the predicate, up to timeoutMs.
template <class F> bool eventually(F predicate, int timeoutMs = xtest::kPatienceMs);
bool sleepMs(int ms);

} // namespace ptest

template <class F> bool ptest::eventually(F predicate, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
        if (predicate()) return true;
        if (waited >= timeoutMs) return false;
        sleepMs(10);
    }
}
