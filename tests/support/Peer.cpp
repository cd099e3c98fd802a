/*
 * Starts helper processes for the IPC tests and collects the notifications they post. Peer
 * registers its two Recorders, then spawns the child; later waits turn the run loop, during which
 * the Recorders store what arrives. Notifications are picked by the process id in their user info,
 * so those of another test's peer are left out.
 */
#include <TestSupport/Peer.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace xtest {

X_IMPLEMENT_CLASS(Recorder, NSObject, X_METHOD("take:", &Recorder::take))

bool haveSessionBus() {
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// Tests the condition before the deadline, so it is checked at least once even with 0 seconds. The
// run loop gets slices of at most 0.02 s because a condition may change without any event, as a
// child's exit does.
bool runUntil(const std::function<bool()> &condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
    }
    return true;
}

void runFor(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }

// Retained, since the notification is read after its delivery is over.
void Recorder::take(NSNotification *n) { received_.push_back(rt::retained(n)); }

Child::Child(std::vector<std::string> argv) {
    std::vector<char *> args;
    // These pointers reach into argv's strings, which stay unchanged until the spawn is done.
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        // Kills and then waits, so that no zombie process is left; a child already reaped is
        // skipped, as its id may belong to another process by now.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Child::waitForExit(double seconds) {
    if (pid_ <= 0) return -1;
    bool ended = runUntil(
        [&] {
            if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
            return reaped_;
        },
        seconds);
    // -1 stands for a child that did not start, ran out of time or was ended by a signal.
    if (!ended || !WIFEXITED(status_)) return -1;
    return WEXITSTATUS(status_);
}

namespace {
std::vector<NSNotification *> fromPid(const Recorder *r, pid_t pid) {
    std::vector<NSNotification *> out;
    for (const auto &n : r->received()) {
        NSNumber *p = n->userInfo() ? XCast<NSNumber>(n->userInfo()->objectForKey(XSTR("Pid"))) : nullptr;
        if (p && p->intValue() == pid) out.push_back(n.get());
    }
    return out;
}
} // namespace

Peer::Peer(std::vector<std::string> arguments) : ready_(Recorder::make()), pongs_(Recorder::make()) {
    // Observing before the peer starts: nothing it posts is missed.
    NSDistributedNotificationCenter::defaultCenter()->addObserver(ready_.get(), X_SEL("take:"), XSTR("IpcPeerReady"),
                                                                  nullptr);
    NSDistributedNotificationCenter::defaultCenter()->addObserver(pongs_.get(), X_SEL("take:"), XSTR("IpcPong"),
                                                                  nullptr);
    arguments.insert(arguments.begin(), peerPath());
    child_ = std::make_unique<Child>(std::move(arguments));
}

Peer::~Peer() {
    child_.reset();
    NSDistributedNotificationCenter::defaultCenter()->removeObserver(ready_.get());
    NSDistributedNotificationCenter::defaultCenter()->removeObserver(pongs_.get());
}

bool Peer::waitUntilReady(double seconds) {
    return child_->started() && runUntil([&] { return !fromPid(ready_.get(), pid()).empty(); }, seconds);
}

size_t Peer::pongCount() const { return fromPid(pongs_.get(), pid()).size(); }

// Take pongCount() before sending a ping and pass it as after: with 2 pongs so far, this waits for
// a third and returns the newest.
NSNotification *Peer::waitForPong(size_t after, double seconds) {
    if (!runUntil([&] { return pongCount() > after; }, seconds)) return nullptr;
    return fromPid(pongs_.get(), pid()).back();
}

std::string peerPath() {
    // A non-empty X_IPC_PEER in the environment wins over the macro of that name.
    const char *p = getenv("X_IPC_PEER");
    return p && *p ? p : X_IPC_PEER;
}

} // namespace xtest
