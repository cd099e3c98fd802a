// NSDistributedNotificationCenter: notifications between the processes of
// the user's session, over the D-Bus session bus.
//
// Transport. A process that observes takes the bus name
// "org.x.DistributedNotification.p<pid>" and serves the object
// "/org/x/DistributedNotification", interface
// "org.x.DistributedNotification", method "Post" with the arguments
// (name string, object string, userInfo bytes): object "" stands for nil,
// userInfo is a binary property list of a dictionary or empty for nil. A
// post sends one "Post" call, without waiting for an answer, to every
// process that observes, the poster included (it receives its own posts).
// Only property-list values cross: a userInfo that is not a property list,
// or an object that is not a string, is refused (logged, nothing is sent).
// A call whose arguments are not of those types, or whose userInfo does not
// read as a dictionary, is dropped.
//
// Calls from processes of another user are dropped; a delivered
// notification carries its sender's process (senderProcessIdentifier).
// Delivery happens on the main run loop, as Qt events of the main thread,
// after the posting call has returned; the observers match on the name and
// on the object by string equality. Without a session bus posts go nowhere
// and observers receive nothing.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSNotificationCenter.h>

#include <sys/types.h>

class X_EXPORT NSDistributedNotificationCenter : public NSNotificationCenter {
    X_OBJECT_NOALLOC(NSDistributedNotificationCenter, NSNotificationCenter)
  public:
    // The process's center (never freed).
    static NSDistributedNotificationCenter *defaultCenter();

    // object: the sender's name to accept (nil: any). The first observer
    // makes the process listen on the bus (and makes the Qt application
    // when there is none, see NSRunLoop.h).
    void addObserver(id observer, SEL selector, NSString *name, NSString *object);

    // The notification's object must be a string or nil.
    void postNotification(NSNotification *notification) override;
    using NSNotificationCenter::postNotificationName;
    // Every delivery is immediate here; the flag changes nothing.
    void postNotificationName(NSString *name, NSString *object, NSDictionary *userInfo, BOOL deliverImmediately);

    // Delivers a notification that came in over the bus.
    void deliverIncoming(NSNotification *notification);

    // The process receives distributed notifications (it has made its first
    // observer and listens on the bus).
    static BOOL isProcessObserving(pid_t pid);

  protected:
    NSDistributedNotificationCenter() = default;
    ~NSDistributedNotificationCenter() override = default;
};
