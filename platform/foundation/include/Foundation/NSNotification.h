// NSNotification: a name, the object that posts it and a userInfo
// dictionary.
#pragma once

#include <Runtime/XClass.h>

class NSDictionary;
class NSString;

class NSNotification : public NSObject {
    X_OBJECT_NOALLOC(NSNotification, NSObject)
  public:
    // Autoreleased. The name is copied; the object and userInfo are retained.
    static NSNotification *notificationWithName(NSString *name, id object, NSDictionary *userInfo = nullptr);
    // Owned.
    NSNotification(NSString *name, id object, NSDictionary *userInfo);

    NSString *name() const { return name_; }
    id object() const { return object_; }
    NSDictionary *userInfo() const { return userInfo_; }
    NSString *description() const override;

  protected:
    ~NSNotification() override;

  private:
    NSString *name_;
    id object_;
    NSDictionary *userInfo_;
};
