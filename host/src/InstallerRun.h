// Runs the steps of an install script, one step per turn of the event loop,
// so that what a step queues (the quit request) is handled after its
// XCodMain has returned.
#pragma once

#include "InstallScript.h"
#include "InstallerVariables.h"
#include "PlugInHost.h"

#include <Carbon/AppleEvents.h>

#include <cstdio>
#include <string>
#include <vector>

namespace host {

class InstallerWindow;

class InstallerRun {
  public:
    enum class State { NotRun, Passed, Failed };
    struct Outcome {
        State state = State::NotRun;
        UInt32 resultFlags = 0;
        std::string why;
    };

    // keepWindow: with a window, stay after the script has ended (until the
    // window is closed).
    InstallerRun(const InstallScript &script, PlugInHost &plugIns, InstallerVariables &variables,
                 InstallerWindow *window, bool keepWindow);
    ~InstallerRun();
    InstallerRun(const InstallerRun &) = delete;
    InstallerRun &operator=(const InstallerRun &) = delete;

    // Queues the first step on the event loop.
    void start();
    // 0 when every step passed, 1 when a step failed or the run was cut short.
    int exitStatus() const;
    void printSummary(FILE *out) const;

  private:
    static OSErr handleQuit(const AppleEvent *event, AppleEvent *reply, SRefCon refCon);
    void scheduleNext();
    void runNext();
    void stop(const std::string &why);
    void finish();
    std::string stepName(size_t index) const;

    const InstallScript &script_;
    PlugInHost &plugIns_;
    InstallerVariables &variables_;
    InstallerWindow *window_;
    bool keepWindow_;
    std::vector<Outcome> outcomes_;
    size_t next_ = 0;
    bool finished_ = false;
    bool quitReceived_ = false;
    std::string stopReason_;
};

} // namespace host
