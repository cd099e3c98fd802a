/*
 * Receives display requests from other processes and passes their userInfo to the application
 * delegate. init registers with the distributed notification center, which then calls
 * pagoraRequestDisplay; the destructor takes the registration back. A request is dropped without
 * an answer when it has no userInfo or the delegate lacks the method.
 */
#include "NotificationObserver.h"

#include "DisplayProtocol.h"

#include <Toolkit/XLog.h>

#include <AppKit/NSApplication.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>

X_IMPLEMENT_CLASS(NotificationObserver, NSObject,
                  X_METHOD("pagoraRequestDisplay:", &NotificationObserver::pagoraRequestDisplay))

rt::Owned<NotificationObserver *> appNotificationObserver;

NotificationObserver *NotificationObserver::init() {
    if (!NSObject::init()) {
        X_LOG("-[NotificationObserver init]", &kLogObjectHandler, kLogUnexpectedGoto);
        return nil;
    }
    NSDistributedNotificationCenter::defaultCenter()->addObserver(this, X_SEL("pagoraRequestDisplay:"),
                                                                  kPagoraRequestDisplayNotification, nil);
    // Tells the destructor that there is a registration to remove; it stays false when NSObject's
    // init fails.
    registered_ = true;
    return this;
}

NotificationObserver::~NotificationObserver() {
    if (registered_)
        NSDistributedNotificationCenter::defaultCenter()->removeObserver(this, kPagoraRequestDisplayNotification, nil);
}

void NotificationObserver::pagoraRequestDisplay(NSNotification *notification) {
    NSDictionary *info = notification ? notification->userInfo() : nil;
    id delegate = NSApp ? NSApp->delegate() : nil;
    if (!info || !delegate || !delegate->respondsToSelector(X_SEL("pagoraRequestDisplay:"))) return;
    delegate->performSelector(X_SEL("pagoraRequestDisplay:"), info);
}
