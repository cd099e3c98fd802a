// Pagora's intake of display requests: registered from main on, it hands
// each request's userInfo to the application delegate.
#pragma once

#include <Foundation/NSNotification.h>
#include <Runtime/Owned.h>
#include <Runtime/XClass.h>

class NotificationObserver : public NSObject {
    X_OBJECT(NotificationObserver, NSObject)
  public:
    // Registers for the request notification; nil on failure.
    NotificationObserver *init();
    void pagoraRequestDisplay(NSNotification *notification);

  protected:
    ~NotificationObserver() override;

  private:
    bool registered_ = false;
};

// Made in main before the application runs, let go when it terminates.
extern rt::Owned<NotificationObserver *> appNotificationObserver;
