// CFRunLoop: the C interface of the thread's run loop (an NSRunLoop, see
// Foundation/NSRunLoop.h) and of run-loop timers (an NSTimer, see
// Foundation/NSTimer.h).
//
// The run loop is Qt's event loop: a run is a nested QEventLoop of the
// calling thread, so everything Qt serves (windows, sockets, D-Bus, posted
// events) goes on being served inside it. These functions live in the
// Foundation library, which links Qt; the header sits with CoreFoundation's
// so that CoreFoundation/CoreFoundation.h finds it.
//
// Qt's loop has no modes: a timer or source added in any mode is served by
// every run, whatever mode the run names.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

typedef struct __CFRunLoop *CFRunLoopRef;
typedef struct __CFRunLoopTimer *CFRunLoopTimerRef;
typedef CFStringRef CFRunLoopMode;

enum : SInt32 {
    kCFRunLoopRunFinished = 1,      // the run loop cannot run (no event loop, or the application is quitting)
    kCFRunLoopRunStopped = 2,       // CFRunLoopStop ended the run
    kCFRunLoopRunTimedOut = 3,      // the time given has passed
    kCFRunLoopRunHandledSource = 4, // a source was handled and the run was asked to return then
};

struct X_EXPORT CFRunLoopTimerContext {
    CFIndex version;
    void *info;
    const void *(*retain)(const void *info);
    void (*release)(const void *info);
    CFStringRef (*copyDescription)(const void *info);
};
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void *info);

CF_EXTERN_C_BEGIN
CF_EXPORT extern const CFStringRef kCFRunLoopDefaultMode;
CF_EXPORT extern const CFStringRef kCFRunLoopCommonModes;

CF_EXPORT CFTypeID CFRunLoopGetTypeID(void);
// The calling thread's run loop, made on first use; never null.
CF_EXPORT CFRunLoopRef CFRunLoopGetCurrent(void);
// The main thread's run loop.
CF_EXPORT CFRunLoopRef CFRunLoopGetMain(void);

// Runs the current thread's run loop in the default mode until CFRunLoopStop
// ends it (or it cannot run any more).
CF_EXPORT void CFRunLoopRun(void);
// One run of the current thread's run loop. seconds <= 0 handles what is
// ready and returns. Timers firing are not sources; distributed
// notifications and Apple events from other processes are.
CF_EXPORT SInt32 CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);
// Ends the innermost run of that run loop; runs further out go on. A run
// loop that does not run is not affected. Any thread may call it.
CF_EXPORT void CFRunLoopStop(CFRunLoopRef rl);
CF_EXPORT void CFRunLoopWakeUp(CFRunLoopRef rl);
// True while a run of that run loop is under way.
CF_EXPORT Boolean CFRunLoopIsRunning(CFRunLoopRef rl);
// The mode of the innermost run (owned), or null when it does not run.
CF_EXPORT CFStringRef CFRunLoopCopyCurrentMode(CFRunLoopRef rl);

// Timers. interval 0 makes a timer that fires once. The timer keeps a
// reference to the context's info (through its retain callback) until it is
// freed. A run loop holds a reference on each timer it has until the timer
// is invalidated (a timer that fires once is invalidated after firing).
CF_EXPORT CFTypeID CFRunLoopTimerGetTypeID(void);
CF_EXPORT CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                                 CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                                 CFRunLoopTimerCallBack callout, CFRunLoopTimerContext *context);
CF_EXPORT void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
// Invalidates the timer when the run loop has it.
CF_EXPORT void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
CF_EXPORT Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
CF_EXPORT void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
CF_EXPORT Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
CF_EXPORT Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer);
CF_EXPORT CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
CF_EXPORT CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
CF_EXPORT void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CF_EXPORT void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext *context);
CF_EXTERN_C_END
