// What the run loop, its timers and the notification centers share inside
// Foundation.
#pragma once

#include <Foundation/NSRunLoop.h>

#include <exception>

namespace xrunloop {
// Whether the caller runs on the process's main thread.
bool onMainThread();
// Arms the timer to come due at that time on the run loop's thread; the run
// loop holds one reference on an armed timer. Arming an armed timer moves it.
void arm(NSRunLoop *runLoop, NSTimer *timer, CFAbsoluteTime at);
// Disarms the timer and drops the run loop's reference, if it was armed.
void disarm(NSRunLoop *runLoop, NSTimer *timer);
bool isArmed(NSRunLoop *runLoop, NSTimer *timer);
// Logs an exception that a timer or an observer let out, so that it does not
// cross Qt's event loop.
void logEscapedException(const char *where, const std::exception &e);
} // namespace xrunloop

// Called on the run loop's thread when an armed timer comes due; it receives
// the reference the run loop held (the timer is no longer armed).
struct TimerFiring {
    static void due(NSRunLoop *runLoop, NSTimer *timer);
    // Binds the timer to the run loop and arms it at its fire date.
    static void add(NSRunLoop *runLoop, NSTimer *timer);
};
