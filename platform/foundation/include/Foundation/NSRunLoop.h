// NSRunLoop: one per thread, over Qt's event loop; the object behind
// CFRunLoopRef (see CoreFoundation/CFRunLoop.h for how runs, stops and modes
// behave).
//
// The Qt application. A run, a scheduled timer or an observer of the
// distributed notification center needs a Qt application object; when the
// process has none yet, the first of them makes it on the main thread:
//   - when the AppKit library is loaded in the process, through
//     NSApplicationLoad, which makes a QApplication when a display can be
//     reached (what NSApplication's sharedApplication would make);
//   - otherwise, or when AppKit made nothing (no display), a QCoreApplication.
// A Qt application made by the host beforehand is used as it is. Secondary
// threads never make one.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDate.h>
#include <Runtime/XClass.h>

#include <memory>

class NSString;
class NSTimer;

X_EXPORT extern NSString *const NSDefaultRunLoopMode; // "kCFRunLoopDefaultMode"
X_EXPORT extern NSString *const NSRunLoopCommonModes; // "kCFRunLoopCommonModes"

class X_EXPORT NSRunLoop : public NSObject {
    X_OBJECT_NOALLOC(NSRunLoop, NSObject)
  public:
    // Not owned by the caller: a thread's run loop lives as long as the
    // thread, the main one for the life of the process.
    static NSRunLoop *currentRunLoop();
    static NSRunLoop *mainRunLoop();

    CFRunLoopRef getCFRunLoop() const { return XToCF<CFRunLoopRef>(this); }
    // The mode of the innermost run (autoreleased), or nil when not running.
    NSString *currentMode() const;

    // The run loop keeps a reference on the timer until it is invalidated.
    // A timer belongs to one run loop; adding it to another does nothing.
    void addTimer(NSTimer *timer, NSString *mode);

    // Runs again and again until the run loop cannot run any more;
    // CFRunLoopStop ends one pass only.
    void run();
    // Runs passes until the date has passed.
    void runUntilDate(NSDate *limitDate);
    // One pass: until a source was handled, a stop or the date. NO when
    // the run loop cannot run.
    BOOL runMode(NSString *mode, NSDate *limitDate);

    // What CFRunLoopRunInMode, CFRunLoopStop and CFRunLoopWakeUp do. A run
    // loop runs only on its own thread (elsewhere: kCFRunLoopRunFinished).
    SInt32 runInMode(NSString *mode, NSTimeInterval seconds, bool returnAfterSourceHandled);
    void stop();
    void wakeUp();
    bool isRunning() const;

    struct Impl;
    Impl *impl() const { return d_.get(); }

  protected:
    NSRunLoop();
    ~NSRunLoop() override;

  private:
    friend struct RunLoopMaker;
    std::unique_ptr<Impl> d_;
};

extern "C" {
// Makes the Qt application as described above when there is none and the
// caller is on the main thread; true when one exists afterwards.
X_EXPORT Boolean XRunLoopEnsureApplication(void);
}

namespace xrunloop {
// Tells the current thread's innermost run that a source was handled (it
// returns kCFRunLoopRunHandledSource when it was asked to).
X_EXPORT void noteSourceHandled();
} // namespace xrunloop
