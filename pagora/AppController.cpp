#include "AppController.h"

#include "DisplayProtocol.h"
#include "NotificationObserver.h"

#include <Toolkit/XObjectInvocation.h>
#include <Toolkit/XStringProcesses.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSWorkspace.h>
#include <Foundation/XWorkspaceNotifications.h>

X_IMPLEMENT_CLASS(AppController, NSObject, X_OUTLET("_pagoraController", &AppController::_pagoraController),
                  X_METHOD("applicationWillFinishLaunching:", &AppController::applicationWillFinishLaunching),
                  X_METHOD("applicationWillTerminate:", &AppController::applicationWillTerminate),
                  X_METHOD("pagoraRequestDisplay:", &AppController::pagoraRequestDisplay),
                  X_METHOD("checkApplicationRunning", &AppController::checkApplicationRunning))

namespace {

NSString *stringFor(NSDictionary *info, NSString *key) { return XCast<NSString>(info->objectForKey(key)); }

} // namespace

void AppController::applicationWillFinishLaunching(NSNotification *) {
    NSWorkspace::sharedWorkspace()->notificationCenter()->addObserver(NSApp, X_SEL("terminate:"),
                                                                      NSWorkspaceWillPowerOffNotification, nil);
    NSInvocation *check = XObjectInvocation::invocationForSelector(this, X_SEL("checkApplicationRunning"));
    if (check) _applicationRunningCheckTimer.assign(NSTimer::scheduledTimerWithTimeInterval(0.5, check, YES));
}

void AppController::applicationWillTerminate(NSNotification *) {
    NSWorkspace::sharedWorkspace()->notificationCenter()->removeObserver(NSApp, NSWorkspaceWillPowerOffNotification,
                                                                         nil);
    appNotificationObserver.reset();
    // The timer's invocation holds this controller: invalidating lets go.
    if (_applicationRunningCheckTimer) _applicationRunningCheckTimer->invalidate();
    _applicationRunningCheckTimer.reset();
}

void AppController::pagoraRequestDisplay(NSDictionary *userInfo) {
    if (!userInfo || !_pagoraController) return;
    // A request without a client leaves nothing to follow.
    _parentApplicationPath.assign(stringFor(userInfo, kPagoraApplicationKey));
    _pagoraController->setExchange(stringFor(userInfo, kPagoraExchangeKey));
    NSString *window = stringFor(userInfo, kPagoraWindowKey);
    NSString *bundlePath = stringFor(userInfo, kPagoraBundleKey);
    NSString *document = stringFor(userInfo, kPagoraDocumentKey);
    // The bundle is only a place to read the interface file from: its code
    // is never loaded.
    NSBundle *bundle = bundlePath && bundlePath->isAbsolutePath() ? NSBundle::bundleWithPath(bundlePath) : nil;
    // A panel that cannot be loaded falls back to the bundle's read-me
    // panel; without one the request is answered at once with NO, so the
    // client never waits for a panel nobody sees.
    if (!_pagoraController->loadWindow(window, bundle) && !_pagoraController->loadWindow(XSTR("Readme"), bundle)) {
        _pagoraController->endDisplayWithContinue(NO);
        return;
    }
    _pagoraController->diplayDocument(document);
}

void AppController::checkApplicationRunning() {
    if (!_parentApplicationPath) return;
    if (!XStringProcesses::isRunningProcess(_parentApplicationPath.get())) {
        NSApp->terminate(this);
        return;
    }
    if (XStringProcesses::isFrontProcess(_parentApplicationPath.get()) && _pagoraController)
        _pagoraController->activateIfNeed();
}
