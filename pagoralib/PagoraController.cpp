/*
 * Shows one document through the separate Pagora application and returns the user's answer.
 * runPagora makes an observer first, then launchApplication starts Pagora, waits until it listens
 * and posts a request tagged with a fresh exchange string. Control then stays in the run loop
 * until the observer reports that it is done. The observer is shared between the two methods, so
 * it must exist before the request goes out: it carries the exchange and process that the answer
 * is matched against.
 */
#include "PagoraController.h"

#include "DisplayProtocol.h"

#include <Toolkit/XBundleInfo.h>
#include <Toolkit/XBundlePath.h>
#include <Toolkit/XLog.h>
#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringLaunchServices.h>
#include <Toolkit/XStringProcesses.h>

#include <Carbon/LaunchServices.h>
#include <Carbon/ProcessManager.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFUUID.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>

#include <chrono>
#include <thread>

X_IMPLEMENT_CLASS(PagoraController, NSObject, X_METHOD("launchApplication", &PagoraController::launchApplication),
                  X_METHOD("runPagora", &PagoraController::runPagora))

namespace {

// With a poll every 20 ms, the 10 s limit allows at most about 500 checks, fewer when the checks
// themselves take time.
constexpr auto kLaunchWait = std::chrono::seconds(10);
constexpr auto kLaunchPoll = std::chrono::milliseconds(20);

// The process of the application at path, 0 when none runs.
pid_t processOf(NSString *path) {
    FSRef location;
    if (!XStringFiles::getFSRef(path, &location)) return 0;
    // kNoProcess makes GetNextProcess start at the head of the process list; the loop ends when
    // the call reports no further process.
    ProcessSerialNumber psn = {0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        FSRef bundle;
        pid_t pid = 0;
        // Comparing file references rather than path text lets two spellings of one location
        // match. A process that has no bundle location is passed over.
        if (GetProcessBundleLocation(&psn, &bundle) == noErr && FSCompareFSRefs(&bundle, &location) == noErr &&
            GetProcessPID(&psn, &pid) == noErr)
            return pid;
    }
    return 0;
}

NSString *newExchange() {
    rt::Owned<CFUUIDRef> uuid(CFUUIDCreate(nullptr));
    rt::Owned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid.get()));
    // The Owned wrappers release the UUID and its text on return, so the caller gets a separate
    // string it need not release.
    return NSString::stringWithString(XBridge<NSString>(text.get()));
}

} // namespace

NSString *PagoraController::launchApplication() {
    NSBundle *bundle = NSBundle::bundleForClass(PagoraController::class_());
    NSString *path = bundle ? XBundlePath::executablePath(bundle, XSTR("Pagora.app")) : nil;
    if (!path) {
        X_LOG("-[PagoraController launchApplication]", &kLogObjectHandler, kLogUnexpectedGoto);
        return nil;
    }
    if (!XStringLaunchServices::launchWithLaunchFlags(path, kLSLaunchDefaults | kLSLaunchDontAddToRecents)) {
        X_LOG("-[PagoraController launchApplication]", &kLogObjectHandler, kLogUnexpectedGoto);
        return path; // nothing posted: the liveness check ends the wait
    }
    // Short sleeps between the checks; a Pagora that runs already costs one.
    // A process that runs has not necessarily made its request observer yet:
    // the request waits until the process listens, or it would be lost.
    const auto deadline = std::chrono::steady_clock::now() + kLaunchWait;
    pid_t pid = 0;
    bool running;
    // The order matters: processOf fills pid before isProcessObserving uses it, and a pid of 0
    // counts as not running yet.
    while (!(running = XStringProcesses::isRunningProcess(path) && (pid = processOf(path)) &&
                       NSDistributedNotificationCenter::isProcessObserving(pid)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kLaunchPoll);
    if (!running) {
        X_LOG("-[PagoraController launchApplication]", &kLogObjectHandler, kLogUnexpectedGoto);
        return nil;
    }
    NSString *exchange = newExchange();
    // Set before posting, so that even a quick answer finds its exchange in place. There is no
    // observer when this method is called outside runPagora.
    if (_notificationObserver) {
        _notificationObserver->setExchange(exchange);
        _notificationObserver->setApplicationProcess(pid);
    }
    NSString *application = NSBundle::mainBundle() ? NSBundle::mainBundle()->bundlePath() : XSTR("");
    NSMutableDictionary *request = NSMutableDictionary::dictionary();
    request->setObject(_windowNibName ? _windowNibName.get() : XSTR("Readme"), kPagoraWindowKey);
    request->setObject(_documentPath ? _documentPath.get() : XSTR(""), kPagoraDocumentKey);
    request->setObject(application, kPagoraApplicationKey);
    request->setObject(bundle->bundlePath(), kPagoraBundleKey);
    request->setObject(exchange, kPagoraExchangeKey);
    NSDistributedNotificationCenter::defaultCenter()->postNotificationName(
        kPagoraRequestDisplayNotification, XBundleInfo::identifiedName(bundle), request);
    return path;
}

BOOL PagoraController::runPagora() {
    _notificationObserver.reset();
    // init registers for the end notification, so this comes before the launch; otherwise an early
    // answer could be missed.
    _notificationObserver.reset(NotificationObserver::alloc()->init());
    if (!_notificationObserver) {
        X_LOG("-[PagoraController runPagora]", &kLogObjectHandler, kLogUnexpectedGoto);
        return NO;
    }
    NSString *path = launchApplication();
    if (!path) {
        // Nothing was sent: no answer can come.
        _notificationObserver->stopWatching();
        _notificationObserver.reset();
        return NO;
    }
    _notificationObserver->setApplicationPath(path);
    // CFRunLoopRun can return for reasons other than the answer, so isDone decides whether to go
    // on waiting.
    while (!_notificationObserver->isDone())
        CFRunLoopRun();
    ProcessActivate();
    // Read the answer before the reset below gives up the observer that holds it.
    BOOL answer = _notificationObserver->isContinue();
    _notificationObserver->stopWatching();
    _notificationObserver.reset();
    return answer;
}
