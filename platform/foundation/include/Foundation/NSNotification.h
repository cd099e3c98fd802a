// NSNotification: a name, the object that posts it and a userInfo
// dictionary.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/XClass.h>

#include <sys/types.h>

class NSDictionary;
class NSString;

class X_EXPORT NSNotification : public NSObject {
    X_OBJECT_NOALLOC(NSNotification, NSObject)
  public:
    // Autoreleased. The name is copied; the object and userInfo are retained.
    static NSNotification *notificationWithName(NSString *name, id object, NSDictionary *userInfo = nullptr);
    // Owned.
    NSNotification(NSString *name, id object, NSDictionary *userInfo);

    NSString *name() const { return name_.get(); }
    id object() const { return object_.get(); }
    NSDictionary *userInfo() const { return userInfo_.get(); }
    NSString *description() const override;

    // The process that posted a notification that came from another process
    // over the bus (see NSDistributedNotificationCenter.h); 0 for one posted
    // in this process.
    pid_t senderProcessIdentifier() const { return sender_; }
    void setSenderProcessIdentifier(pid_t pid) { sender_ = pid; }

  protected:
    ~NSNotification() override = default;

  private:
    rt::Owned<NSString *> name_;
    rt::Owned<id> object_;
    rt::Owned<NSDictionary *> userInfo_;
    pid_t sender_ = 0;
};
