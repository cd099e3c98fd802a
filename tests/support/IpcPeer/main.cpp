// The second process of the IPC tests. It
//   - observes the distributed notification "IpcPing" from any sender and
//     answers "IpcPong" (object "IpcPeer-<pid>") with the ping's userInfo
//     plus "Answered" = YES and "Pid" = its process id;
//   - handles the Apple events ('Xipc', 'echo'): the direct object back in
//     the reply; ('Xipc', 'fail'): fails with -1234; ('Xipc', 'slow'):
//     answers after 2 s;
//   - quits (status 0) on the quit event, and, started as "IpcPeer
//     poweroff", at power-off (NSApp's terminate: observes the workspace's
//     power-off notification);
//   - posts "IpcPeerReady" (object "IpcPeer-<pid>") with {"Pid"} once its
//     event loop runs.
// Tests run side by side on one bus: they tell their peer by its object.
// Like the display application, it registers its observer before the
// application object exists.
#include <AppKit/NSApplication.h>
#include <Carbon/AppleEvents.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>
#include <Foundation/XWorkspaceNotifications.h>
#include <Runtime/Runtime.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

NSNumber *ownPid() { return NSNumber::numberWithInt(int(getpid())); }
NSString *ownName() { return NSString::stringWithFormat("IpcPeer-%d", int(getpid())); }

class PeerObserver : public NSObject {
    X_OBJECT(PeerObserver, NSObject)
  public:
    void ping(NSNotification *n) {
        NSMutableDictionary *answer = NSMutableDictionary::dictionary();
        if (NSDictionary *info = n->userInfo()) answer->addEntriesFromDictionary(info);
        answer->setObject(NSNumber::numberWithBool(YES), XSTR("Answered"));
        answer->setObject(ownPid(), XSTR("Pid"));
        NSDistributedNotificationCenter::defaultCenter()->postNotificationName(XSTR("IpcPong"), ownName(), answer);
    }
    void announce(NSTimer *) {
        NSDistributedNotificationCenter::defaultCenter()->postNotificationName(
            XSTR("IpcPeerReady"), ownName(), NSDictionary::dictionaryWithObject(ownPid(), XSTR("Pid")));
    }
};

OSErr echo(const AppleEvent *event, AppleEvent *reply, SRefCon) {
    AEDesc d = kXAEDescNull;
    OSErr err = AEGetParamDesc(event, keyDirectObject, typeWildCard, &d);
    if (err) return err;
    err = AEPutParamDesc(reply, keyDirectObject, &d);
    AEDisposeDesc(&d);
    return err;
}

OSErr fail(const AppleEvent *, AppleEvent *, SRefCon) { return -1234; }

OSErr slow(const AppleEvent *, AppleEvent *, SRefCon) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return noErr;
}

} // namespace

X_IMPLEMENT_CLASS(PeerObserver, NSObject, X_METHOD("ping:", &PeerObserver::ping),
                  X_METHOD("announce:", &PeerObserver::announce))

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    PeerObserver *observer = PeerObserver::alloc();
    NSDistributedNotificationCenter::defaultCenter()->addObserver(observer, X_SEL("ping:"), XSTR("IpcPing"), nullptr);

    NSApplication *app = NSApplication::sharedApplication();
    if (argc > 1 && !strcmp(argv[1], "poweroff"))
        XWorkspaceNotificationCenter()->addObserver(app, X_SEL("terminate:"), NSWorkspaceWillPowerOffNotification,
                                                    nullptr);
    AEInstallEventHandler(XFourCC("Xipc"), XFourCC("echo"), NewAEEventHandlerUPP(echo), nullptr, false);
    AEInstallEventHandler(XFourCC("Xipc"), XFourCC("fail"), NewAEEventHandlerUPP(fail), nullptr, false);
    AEInstallEventHandler(XFourCC("Xipc"), XFourCC("slow"), NewAEEventHandlerUPP(slow), nullptr, false);
    NSTimer::scheduledTimerWithTimeInterval(0, observer, X_SEL("announce:"), nullptr, NO);
    app->run();
    return 0;
}
