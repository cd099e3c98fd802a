// Tests between processes: the session bus, waiting on the run loop, child
// processes, the IpcPeer.app peer, and an observer that records what it
// receives.
#pragma once

#include <TestSupport/Patience.h>

#include <Foundation/NSNotification.h>
#include <Runtime/Runtime.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

// Skips a test that needs the session bus when there is none.
#define X_REQUIRE_SESSION_BUS()                                                                                        \
    do {                                                                                                               \
        if (!xtest::haveSessionBus())                                                                                  \
            GTEST_SKIP() << "DBUS_SESSION_BUS_ADDRESS is not set: run under dbus-run-session (scripts/test.sh)";       \
    } while (0)

namespace xtest {

bool haveSessionBus();

// Runs the main run loop in short passes until the condition holds or the
// time is up; answers the condition.
bool runUntil(const std::function<bool()> &condition, double seconds = kPatienceSeconds);
// Runs the run loop for that long.
void runFor(double seconds);

// Keeps every notification it is given (retained).
class Recorder : public NSObject {
    X_OBJECT(Recorder, NSObject)
  public:
    void take(NSNotification *n);
    const std::vector<rt::Owned<NSNotification *>> &received() const { return received_; }
    size_t count() const { return received_.size(); }
    NSNotification *last() const { return received_.empty() ? nullptr : received_.back().get(); }

  protected:
    ~Recorder() override = default;

  private:
    std::vector<rt::Owned<NSNotification *>> received_;
};

// A child process, killed and reaped at the end of its scope unless it
// ended before.
class Child {
  public:
    explicit Child(std::vector<std::string> argv);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // Waits (running the run loop) for the child to end; its exit status,
    // or -1 when it did not end in time or was killed by a signal.
    int waitForExit(double seconds = kPatienceSeconds);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The IpcPeer executable.
std::string peerPath();

// An IpcPeer process and what it posts. Tests run side by side on one bus,
// so what other peers post is left aside (by the "Pid" of the userInfo).
class Peer {
  public:
    explicit Peer(std::vector<std::string> arguments = {});
    ~Peer(); // stops observing
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    // Waits until the peer's event loop runs.
    bool waitUntilReady(double seconds = kPatienceSeconds);
    // The last "IpcPong" of this peer, waiting for one newer than `after`.
    NSNotification *waitForPong(size_t after, double seconds = kPatienceSeconds);
    size_t pongCount() const;
    Child &process() { return *child_; }
    pid_t pid() const { return child_->pid(); }

  private:
    rt::Owned<Recorder *> ready_;
    rt::Owned<Recorder *> pongs_;
    std::unique_ptr<Child> child_;
};

} // namespace xtest
