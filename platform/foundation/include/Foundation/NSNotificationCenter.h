// NSNotificationCenter: notifications within the process.
//
// Observers and the objects they filter on are not retained: an observer
// removes itself (removeObserver) before it goes away. A notification is
// delivered synchronously, in the posting thread, to every observer whose
// name (nil: any) and object (nil: any; otherwise the same object) match, in
// the order they were added; the observer's method for the selector is
// called through the run time with the notification as its one argument.
// Observers removed while a notification is being delivered are not called
// any more; observers added meanwhile get the next one. An exception thrown
// by an observer reaches the poster.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSNotification.h>
#include <Runtime/XClass.h>

#include <memory>

class X_EXPORT NSNotificationCenter : public NSObject {
    X_OBJECT(NSNotificationCenter, NSObject)
  public:
    // The process's center (never freed).
    static NSNotificationCenter *defaultCenter();

    // A nil observer or selector adds nothing. Adding the same registration
    // twice makes the observer called twice.
    void addObserver(id observer, SEL selector, NSString *name, id object);
    // Every registration of the observer.
    void removeObserver(id observer);
    // The registrations of the observer for that name (nil: all names) and
    // object (nil: all objects).
    void removeObserver(id observer, NSString *name, id object);

    virtual void postNotification(NSNotification *notification);
    void postNotificationName(NSString *name, id object);
    void postNotificationName(NSString *name, id object, NSDictionary *userInfo);

    NSNotificationCenter();

  protected:
    ~NSNotificationCenter() override; // where Table is complete
    // Calls the matching observers of the notification.
    void deliver(NSNotification *notification);
    void addRegistration(id observer, SEL selector, NSString *name, id object, bool byValue);

  private:
    struct Table;
    std::unique_ptr<Table> table_;
};
