// The client's wait for Pagora's answer: the end notification and a 1.0 s
// check that the Pagora application still runs.
#pragma once

#include <Foundation/NSNotification.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>
#include <Runtime/XClass.h>

class NotificationObserver : public NSObject {
    X_OBJECT(NotificationObserver, NSObject)
  public:
    // Registers for the end notification and schedules the liveness check on
    // the current run loop; nil on failure.
    NotificationObserver *init();

    BOOL isContinue() const { return _isContinue; }
    void setIsContinue(BOOL flag) { _isContinue = flag; }
    void setApplicationPath(NSString *path) { _applicationPath.assign(path); }
    NSString *applicationPath() const { return _applicationPath.get(); }
    // The exchange this wait belongs to: an answer for another is ignored.
    void setExchange(NSString *exchange) { _exchange.assign(exchange); }
    // The process the answer must come from (0: not known yet).
    void setApplicationProcess(pid_t pid) { _applicationProcess = pid; }
    // True once the wait has ended (answer taken or Pagora gone).
    BOOL isDone() const { return _done; }

    // Stores the answer and stops the current run loop.
    void terminateObserving(BOOL isContinue);
    // The timer's target: ends the wait with NO when Pagora no longer runs.
    void checkApplicationRunning();
    // The end notification's target.
    void pagoraDidEndDisplay(NSNotification *notification);
    // Unregisters and invalidates the timer (also when the wait never began).
    void stopWatching();

  protected:
    ~NotificationObserver() override;

  private:
    BOOL _isContinue = NO;
    BOOL _done = NO;
    rt::Owned<NSString *> _applicationPath;
    rt::Owned<NSString *> _exchange;
    pid_t _applicationProcess = 0;
    rt::Owned<NSTimer *> _applicationRunningCheckTimer;
    bool _registered = false;
};
