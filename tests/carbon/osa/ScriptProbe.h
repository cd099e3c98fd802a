// What the script and Apple event tests share: a scratch folder with a copy
// of the OSA Probe application under a name of this test process's own (the
// tests run side by side, and a probe of another test must not answer), and
// starting, watching and ending the probes.
#pragma once

#include <Carbon/ProcessManager.h>
#include <TestSupport/Patience.h>
#include <TestSupport/Peer.h> // X_REQUIRE_SESSION_BUS

#include <string>
#include <sys/types.h>
#include <vector>

namespace probe {

// The scratch folder (made on first use, removed at exit). HOME is
// scratch/home, XDG_RUNTIME_DIR scratch/run, and the only application folder
// scratch/apps, which holds the probe.
std::string scratch();
// The probe's bundle, its executable and the name it runs under.
std::string app();
std::string executable();
std::string name();

std::string writeFile(const std::string &name, const std::string &content);
std::vector<std::string> linesOf(const std::string &log);
// Waits for a line beginning with prefix, up to timeoutMs.
bool waitForLine(const std::string &log, const std::string &prefix, int timeoutMs = xtest::kPatienceMs);
// A new log that probes started from now on write to (X_PROBE_LOG).
std::string newLog();

// Starts the probe with a new log and waits until it is ready; 0 on failure.
pid_t start(std::string *log = nullptr);
// Whether the process still runs (a zombie of ours does not).
bool alive(pid_t pid);
// Waits for the process to end, up to timeoutMs.
bool waitForEnd(pid_t pid, int timeoutMs = xtest::kPatienceMs);
// Kills the probes that the log saw start.
void stopAll(const std::string &log);

} // namespace probe
