// Timers: NSTimer and the CFRunLoopTimer functions over it. The run loop
// arms them (Qt timers of its thread) and hands them back here when due.
#include "RunLoopInternal.h"

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>
#include <Runtime/NSInvocation.h>
#include <Runtime/Owned.h>

#include <cmath>
#include <utility>

namespace {
constexpr CFTypeID kTypeRunLoopTimer = 71;
}

X_IMPLEMENT_CLASS(NSTimer, NSObject, X_METHOD("fire", &NSTimer::fire), X_METHOD("invalidate", &NSTimer::invalidate),
                  X_METHOD("isValid", &NSTimer::isValid), X_TYPE_ID(kTypeRunLoopTimer))

namespace {
// Replaces zero, negative and NaN intervals for timers made from a target or an invocation, so
// that due() never divides by zero for a repeating one.
constexpr NSTimeInterval kShortestInterval = 0.0001;
} // namespace

// The context's info is released here and not in invalidate(), so a callout that invalidates its
// own timer can go on using info until it returns.
NSTimer::~NSTimer() {
    if (context_.release && context_.info) context_.release(context_.info);
}

// Returns an owned timer that is not yet on a run loop. Its first firing is one interval from now.
NSTimer *NSTimer::newTimer(NSTimeInterval seconds, BOOL repeats) {
    auto *t = new NSTimer();
    t->interval_ = seconds > 0 ? seconds : kShortestInterval;
    t->repeats_ = repeats;
    t->fireAt_ = CFAbsoluteTimeGetCurrent() + t->interval_;
    return t;
}

NSTimer *NSTimer::timerWithTimeInterval(NSTimeInterval seconds, NSInvocation *invocation, BOOL repeats) {
    NSTimer *t = newTimer(seconds, repeats);
    t->invocation_.assign(invocation);
    return XAutorelease(t);
}

NSTimer *NSTimer::timerWithTimeInterval(NSTimeInterval seconds, id target, SEL selector, id userInfo, BOOL repeats) {
    NSTimer *t = newTimer(seconds, repeats);
    t->target_.assign(target);
    t->selector_ = selector;
    t->userInfo_.assign(userInfo);
    return XAutorelease(t);
}

// The run loop's reference keeps the timer alive once it is armed, so the autoreleased result can
// be ignored by the caller.
NSTimer *NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval seconds, NSInvocation *invocation, BOOL repeats) {
    NSTimer *t = timerWithTimeInterval(seconds, invocation, repeats);
    NSRunLoop::currentRunLoop()->addTimer(t, NSDefaultRunLoopMode);
    return t;
}

NSTimer *NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval seconds, id target, SEL selector, id userInfo,
                                                 BOOL repeats) {
    NSTimer *t = timerWithTimeInterval(seconds, target, selector, userInfo, repeats);
    NSRunLoop::currentRunLoop()->addTimer(t, NSDefaultRunLoopMode);
    return t;
}

// Unlike newTimer, the first firing comes from the given date and is independent of the interval;
// without a date the timer is due at once.
NSTimer *NSTimer::initWithFireDate(NSDate *date, NSTimeInterval seconds, id target, SEL selector, id userInfo,
                                   BOOL repeats) {
    interval_ = seconds > 0 ? seconds : kShortestInterval;
    repeats_ = repeats;
    fireAt_ = date ? date->timeIntervalSinceReferenceDate() : CFAbsoluteTimeGetCurrent();
    target_.assign(target);
    selector_ = selector;
    userInfo_.assign(userInfo);
    return this;
}

// An interval of zero or less means a timer that fires once. newTimer would store the shortest
// interval for it, so the field is set again to 0, which is what CFRunLoopTimerGetInterval then
// reports. The result is owned by the caller.
NSTimer *NSTimer::createWithCallback(CFAbsoluteTime fireDate, CFTimeInterval interval, CFRunLoopTimerCallBack callout,
                                     const CFRunLoopTimerContext *context) {
    NSTimer *t = newTimer(interval, interval > 0);
    t->interval_ = interval > 0 ? interval : 0;
    t->fireAt_ = fireDate;
    t->callout_ = callout;
    if (context) {
        // The structure is copied, so the caller's own need not outlive this call. When there is a
        // retain callback, what it returns replaces info and is later passed to the callout and to
        // release.
        t->context_ = *context;
        if (t->context_.retain && t->context_.info)
            t->context_.info = const_cast<void *>(t->context_.retain(t->context_.info));
    }
    return t;
}

BOOL NSTimer::isValid() const { return valid_ ? YES : NO; }

NSDate *NSTimer::fireDate() const { return NSDate::dateWithTimeIntervalSinceReferenceDate(fireAt_); }

void NSTimer::setFireDate(NSDate *date) {
    if (!date) return;
    fireAt_ = date->timeIntervalSinceReferenceDate();
    // A timer not yet on a run loop just stores the date; TimerFiring::add arms it later.
    if (valid_ && runLoop_) xrunloop::arm(runLoop_, this, fireAt_);
}

// Calls the first of these that is set: the C callout, the invocation, or the target with its
// selector. It changes neither the date nor the validity, which is left to fire() and due().
void NSTimer::callOut() {
    rt::AutoreleasePool pool;
    // What is called may invalidate the timer: keep what it calls alive.
    rt::Owned<NSInvocation *> invocation = invocation_;
    rt::Owned<id> target = target_;
    try {
        if (callout_) {
            callout_(XToCF<CFRunLoopTimerRef>(this), context_.info);
        } else if (invocation) {
            invocation->invoke();
        } else if (target && selector_) {
            // The count includes the receiver and the selector, so 3 means a method with one
            // parameter, which receives the timer. Other methods are called without it.
            NSMethodSignature *sig = target->methodSignatureForSelector(selector_);
            if (sig && sig->numberOfArguments() == 3)
                target->performSelector(selector_, this);
            else
                target->performSelector(selector_);
        }
    } catch (const std::exception &e) {
        xrunloop::logEscapedException("timer", e);
    }
}

// Fires by hand without touching the date or the arming, so a repeating timer keeps its schedule.
// A timer that fires once is used up by this.
void NSTimer::fire() {
    if (!valid_) return;
    // The callback may drop the last outside reference, and repeats_ is still read afterwards.
    rt::Owned<NSTimer *> self = rt::retained(this);
    callOut();
    if (!repeats_) invalidate();
}

// Final: nothing here makes a timer valid again, and add() refuses an invalid one. valid_ is
// cleared first so that a nested call returns at once. The timer holds itself because disarm may
// drop the reference that kept it alive.
void NSTimer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    rt::Owned<NSTimer *> self = rt::retained(this);
    if (runLoop_) xrunloop::disarm(runLoop_, this);
    // Released last, off the members: a target's dealloc may come back here.
    rt::Owned<NSInvocation *> invocation = std::move(invocation_);
    rt::Owned<id> target = std::move(target_);
    rt::Owned<id> userInfo = std::move(userInfo_);
}

// A timer belongs to one run loop for life. Adding it again to the same one just arms it again at
// its date, and adding it to another does nothing.
void TimerFiring::add(NSRunLoop *runLoop, NSTimer *timer) {
    if (!runLoop || !timer || !timer->valid_) return;
    if (timer->runLoop_ && timer->runLoop_ != runLoop) return;
    timer->runLoop_ = runLoop;
    xrunloop::arm(runLoop, timer, timer->fireAt_);
}

// Takes over the run loop's reference before any test, so that it is dropped on each way out;
// arming again gives the run loop a new one.
void TimerFiring::due(NSRunLoop *runLoop, NSTimer *timer) {
    rt::Owned<NSTimer *> held(timer); // the run loop's reference
    if (!timer->valid_) return;
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    // Qt's timers take whole milliseconds and at most an int of them.
    if (now + 0.002 < timer->fireAt_) {
        xrunloop::arm(runLoop, timer, timer->fireAt_);
        return;
    }
    // Remembered so that a date set by the callback can be told from the old one.
    const CFAbsoluteTime scheduled = timer->fireAt_;
    timer->callOut();
    if (!timer->valid_) return;
    if (timer->fireAt_ != scheduled) return; // given a new date while firing: armed for it
    if (!timer->repeats_) {
        timer->invalidate();
        return;
    }
    // Read again because the callback may have taken long.
    now = CFAbsoluteTimeGetCurrent();
    CFAbsoluteTime next = scheduled + timer->interval_;
    // Skips missed firings but stays on the original grid. Scheduled at 100 with an interval of 10
    // and now at 135, floor(3.5) + 1 = 4 gives 140. At exactly 120 the result is 130, so the next
    // date lies after now.
    if (next <= now) next = scheduled + (std::floor((now - scheduled) / timer->interval_) + 1) * timer->interval_;
    timer->fireAt_ = next;
    xrunloop::arm(runLoop, timer, next);
}

extern "C" {

CFTypeID CFRunLoopTimerGetTypeID(void) { return kTypeRunLoopTimer; }

// The allocator, flags and order are ignored. The caller owns the result.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext *context) {
    if (!callout) return nullptr;
    return XToCF<CFRunLoopTimerRef>(NSTimer::createWithCallback(fireDate, interval, callout, context));
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef) {
    if (rl && timer) TimerFiring::add(XBridge<NSRunLoop>(rl), XBridge<NSTimer>(timer));
}

// Removal invalidates the timer, so it cannot be added to a run loop again. The mode is ignored,
// and a timer of another run loop is left alone.
void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef) {
    if (rl && timer && XBridge<NSTimer>(timer)->runLoop() == XBridge<NSRunLoop>(rl))
        XBridge<NSTimer>(timer)->invalidate();
}

// True from the moment the timer is added until it is invalidated, whatever the mode; the callback
// sees true while it runs.
Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef) {
    if (!rl || !timer) return false;
    NSTimer *t = XBridge<NSTimer>(timer);
    return t->isValid() && t->runLoop() == XBridge<NSRunLoop>(rl);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
    if (timer) XBridge<NSTimer>(timer)->invalidate();
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) { return timer && XBridge<NSTimer>(timer)->isValid(); }

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer) { return timer && XBridge<NSTimer>(timer)->repeats(); }

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) {
    return timer ? XBridge<NSTimer>(timer)->timeInterval() : 0;
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
    return timer ? XBridge<NSTimer>(timer)->fireTime() : 0;
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
    if (!timer) return;
    // Frees the temporary date at once, as a C caller may have no pool of its own.
    rt::AutoreleasePool pool;
    XBridge<NSTimer>(timer)->setFireDate(NSDate::dateWithTimeIntervalSinceReferenceDate(fireDate));
}

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext *context) {
    if (timer && context) *context = XBridge<NSTimer>(timer)->callbackContext();
}

} // extern "C"
