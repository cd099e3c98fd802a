// NSTimer: the object behind CFRunLoopTimerRef. A timer fires on the run
// loop it was added to, through Qt's timers of that run loop's thread, in
// every run of that loop, nested runs included.
//
// Ownership: the run loop keeps a reference on a scheduled timer until the
// timer is invalidated; a timer that does not repeat is invalidated after it
// fired. Until it is invalidated the timer keeps a reference on its target
// (target/selector form), its invocation (invocation form) and its userInfo.
// The invocation's own target is held or not as the invocation holds it
// (retainArguments): the owner of a timer built on an invocation invalidates
// the timer before the invocation's target goes away.
//
// An interval of 0 or less is 0.1 ms (1 ms for Qt's timers). A fire that
// comes too late (the thread was busy) is not repeated: the next fire keeps
// the timer's rhythm. An exception thrown by a timer's method is logged and
// goes no further.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDate.h>
#include <Runtime/XClass.h>

class NSInvocation;
class NSRunLoop;

class X_EXPORT NSTimer : public NSObject {
    X_OBJECT(NSTimer, NSObject)
  public:
    // Autoreleased and scheduled on the current run loop (default mode).
    static NSTimer *scheduledTimerWithTimeInterval(NSTimeInterval seconds, NSInvocation *invocation, BOOL repeats);
    // The selector takes the timer as its one argument, or no argument.
    static NSTimer *scheduledTimerWithTimeInterval(NSTimeInterval seconds, id target, SEL selector, id userInfo,
                                                   BOOL repeats);
    // Autoreleased, not scheduled: add them with NSRunLoop's addTimer.
    static NSTimer *timerWithTimeInterval(NSTimeInterval seconds, NSInvocation *invocation, BOOL repeats);
    static NSTimer *timerWithTimeInterval(NSTimeInterval seconds, id target, SEL selector, id userInfo, BOOL repeats);
    // Owned; first fire at the date.
    NSTimer *initWithFireDate(NSDate *date, NSTimeInterval seconds, id target, SEL selector, id userInfo, BOOL repeats);

    // Fires now, whatever the schedule; a timer that does not repeat is
    // invalidated afterwards. An invalid timer does nothing.
    void fire();
    // Stops the timer for good and lets go of what it holds.
    void invalidate();
    BOOL isValid() const;
    // Not retained for the caller; nil after invalidation.
    id userInfo() const { return userInfo_.get(); }
    NSTimeInterval timeInterval() const { return repeats_ ? interval_ : 0; }
    // Autoreleased.
    NSDate *fireDate() const;
    void setFireDate(NSDate *date);

    // The CFRunLoopTimer form.
    static NSTimer *createWithCallback(CFAbsoluteTime fireDate, CFTimeInterval interval, CFRunLoopTimerCallBack callout,
                                       const CFRunLoopTimerContext *context);
    const CFRunLoopTimerContext &callbackContext() const { return context_; }
    CFAbsoluteTime fireTime() const { return fireAt_; }
    bool repeats() const { return repeats_; }
    // The run loop the timer was added to (not retained), or nil.
    NSRunLoop *runLoop() const { return runLoop_; }

  protected:
    NSTimer() = default;
    // Lets go of the callback context's info.
    ~NSTimer() override;

  private:
    friend struct TimerFiring;
    static NSTimer *newTimer(NSTimeInterval seconds, BOOL repeats);
    void callOut();

    NSTimeInterval interval_ = 0;
    bool repeats_ = false;
    CFAbsoluteTime fireAt_ = 0;
    bool valid_ = true;
    NSRunLoop *runLoop_ = nullptr; // not retained; set once
    rt::Owned<NSInvocation *> invocation_;
    rt::Owned<id> target_;
    SEL selector_ = nullptr;
    rt::Owned<id> userInfo_;
    CFRunLoopTimerCallBack callout_ = nullptr;
    CFRunLoopTimerContext context_ = {0, nullptr, nullptr, nullptr, nullptr};
};
