/*
 * Waits on the client's side for Pagora's answer to one request. Two events can end the wait: a
 * matching notification, which carries the answer, or the timer finding that the watched
 * application is gone, which counts as NO. Both go through terminateObserving, which stores the
 * result, stops watching and stops the current run loop. Whoever waits must therefore be running
 * that loop on the thread where these callbacks arrive.
 */
#include "NotificationObserver.h"

#include "DisplayProtocol.h"

#include <Toolkit/XLog.h>
#include <Toolkit/XObjectInvocation.h>
#include <Toolkit/XStringProcesses.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>

X_IMPLEMENT_CLASS(NotificationObserver, NSObject,
                  X_METHOD("checkApplicationRunning", &NotificationObserver::checkApplicationRunning),
                  X_METHOD("pagoraDidEndDisplay:", &NotificationObserver::pagoraDidEndDisplay),
                  X_METHOD("terminateObserving:", &NotificationObserver::terminateObserving))

NotificationObserver *NotificationObserver::init() {
    if (!NSObject::init()) {
        X_LOG("-[NotificationObserver init]", &kLogObjectHandler, kLogUnexpectedGoto);
        return nil;
    }
    _isContinue = NO;
    NSDistributedNotificationCenter::defaultCenter()->addObserver(this, X_SEL("pagoraDidEndDisplay:"),
                                                                  kPagoraDidEndDisplayNotification, nil);
    // From here on stopWatching has a registration to remove, also when the timer below cannot be
    // made.
    _registered = true;
    NSInvocation *check = XObjectInvocation::invocationForSelector(this, X_SEL("checkApplicationRunning"));
    if (check) _applicationRunningCheckTimer.assign(NSTimer::scheduledTimerWithTimeInterval(1.0, check, YES));
    // Without the timer, an application that quits unanswered would go unnoticed and the wait
    // might not end, so init fails instead.
    if (!_applicationRunningCheckTimer) {
        X_LOG("-[NotificationObserver init]", &kLogObjectHandler, kLogUnexpectedGoto);
        return rt::initFailed(this);
    }
    return this;
}

NotificationObserver::~NotificationObserver() { stopWatching(); }

void NotificationObserver::stopWatching() {
    // The timer's invocation holds the observer: invalidating the timer lets
    // go of it.
    if (_registered)
        NSDistributedNotificationCenter::defaultCenter()->removeObserver(this, kPagoraDidEndDisplayNotification, nil);
    // Clearing the flag and the timer makes a second call harmless: terminateObserving calls this,
    // and the destructor does so again.
    _registered = false;
    if (_applicationRunningCheckTimer) _applicationRunningCheckTimer->invalidate();
    _applicationRunningCheckTimer.reset();
}

// The result and _done are set before the loop stops, so the waiting code finds them in place.
// _done also makes both callbacks ignore whatever arrives later.
void NotificationObserver::terminateObserving(BOOL isContinue) {
    setIsContinue(isContinue);
    _done = YES;
    stopWatching();
    CFRunLoopStop(CFRunLoopGetCurrent());
}

void NotificationObserver::checkApplicationRunning() {
    // Until a path has been set there is nothing to watch, and the tick does nothing.
    if (_done || !_applicationPath) return;
    if (!XStringProcesses::isRunningProcess(_applicationPath.get())) terminateObserving(NO);
}

void NotificationObserver::pagoraDidEndDisplay(NSNotification *notification) {
    if (_done || !notification) return;
    // Only the Pagora this wait launched may answer.
    if (_applicationProcess && notification->senderProcessIdentifier() != _applicationProcess) return;
    NSDictionary *info = notification->userInfo();
    // Only the answer to this exchange ends this wait.
    NSString *exchange = info ? XCast<NSString>(info->objectForKey(kPagoraExchangeKey)) : nil;
    if (!_exchange || !exchange || !exchange->isEqualToString(_exchange.get())) return;
    // An answer that is missing or is not a number counts as NO, but it still ends the wait,
    // because the exchange matched.
    NSObject *answer = info->objectForKey(kPagoraIsContinueKey);
    NSNumber *number = XCast<NSNumber>(answer);
    terminateObserving(number && number->boolValue() ? YES : NO);
}
