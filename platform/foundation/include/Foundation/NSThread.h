// Threads: what callers need of the calling thread.
#pragma once

#include <Foundation/NSDate.h>

class X_EXPORT NSThread : public NSObject {
    X_OBJECT_NOALLOC(NSThread, NSObject)
  public:
    // Sleeps for the interval (nothing for zero or less). Interrupted sleeps
    // go on until the time is reached.
    static void sleepForTimeInterval(NSTimeInterval seconds);
    // Sleeps until the date (nothing for a date in the past or nil).
    static void sleepUntilDate(const NSDate *date);
    static BOOL isMainThread();
};
