// Run loops over Qt's event loop: a run is a nested QEventLoop of the
// thread; timers are Qt timers of a per-run-loop object that lives in the
// run loop's thread.
#include "RunLoopInternal.h"

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

NSString *const NSDefaultRunLoopMode = XSTR("kCFRunLoopDefaultMode");
NSString *const NSRunLoopCommonModes = XSTR("kCFRunLoopCommonModes");
const CFStringRef kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFStringRef kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

namespace {
constexpr CFTypeID kTypeRunLoop = 70;
}

X_IMPLEMENT_CLASS(NSRunLoop, NSObject, X_TYPE_ID(kTypeRunLoop))

namespace {

// Runs longer than this have no time limit (Qt's timers take an int of ms).
constexpr NSTimeInterval kForever = 2.0e6;

// One run under way.
struct Frame {
    QEventLoop *loop = nullptr;
    rt::Owned<NSString *> mode;
    bool returnAfterSource = false;
    SInt32 result = 0;
};

class RunLoopContext;

} // namespace

struct NSRunLoop::Impl {
    NSRunLoop *owner = nullptr;
    QThread *thread = nullptr;
    RunLoopContext *context = nullptr; // lives in `thread`
    mutable std::mutex mutex;          // guards frames
    std::vector<Frame *> frames;
    // Only touched on `thread`.
    std::map<int, rt::Owned<NSTimer *>> armed; // Qt timer id → timer
    std::map<NSTimer *, int> ids;
};

namespace {

class RunLoopContext final : public QObject {
  public:
    explicit RunLoopContext(NSRunLoop::Impl *d) : d_(d) {}

  protected:
    void timerEvent(QTimerEvent *event) override {
        const int id = event->timerId();
        killTimer(id);
        auto it = d_->armed.find(id);
        if (it == d_->armed.end()) return;
        NSTimer *timer = it->second.take(); // handed on to due()
        d_->armed.erase(it);
        d_->ids.erase(timer);
        TimerFiring::due(d_->owner, timer);
    }

  private:
    NSRunLoop::Impl *d_;
};

bool isMainThreadId() { return gettid() == getpid(); }

NSRunLoop *gMain = nullptr;
std::mutex gMainMutex;

// A secondary thread's run loop is released when the thread ends.
struct ThreadRunLoop {
    rt::Owned<NSRunLoop *> loop;
};
thread_local ThreadRunLoop tRunLoop;

bool ownThread(const NSRunLoop::Impl *d) { return d->thread == QThread::currentThread(); }

// Secondary threads get Qt's event dispatcher when a QEventLoop is made.
void ensureDispatcher() {
    if (!QAbstractEventDispatcher::instance() && QCoreApplication::instance()) QEventLoop made;
}

void armHere(NSRunLoop::Impl *d, NSTimer *timer, CFAbsoluteTime at) {
    rt::Owned<NSTimer *> handed(timer); // the caller handed over one reference
    auto existing = d->ids.find(timer);
    if (existing != d->ids.end()) {
        d->context->killTimer(existing->second);
        rt::Owned<NSTimer *> old = std::move(d->armed[existing->second]);
        d->armed.erase(existing->second);
        d->ids.erase(existing);
    }
    ensureDispatcher();
    const double delay = std::max(0.0, at - CFAbsoluteTimeGetCurrent());
    const double ms = std::min(std::ceil(delay * 1000.0), double(INT_MAX));
    const int id = QAbstractEventDispatcher::instance()
                       ? d->context->startTimer(std::chrono::milliseconds(qint64(ms)), Qt::PreciseTimer)
                       : 0;
    if (!id) return;
    d->armed[id] = std::move(handed);
    d->ids[timer] = id;
}

void disarmHere(NSRunLoop::Impl *d, NSTimer *timer) {
    auto it = d->ids.find(timer);
    if (it == d->ids.end()) return;
    d->context->killTimer(it->second);
    rt::Owned<NSTimer *> held = std::move(d->armed[it->second]); // released once the tables are consistent
    d->armed.erase(it->second);
    d->ids.erase(it);
}

Frame *innermost(NSRunLoop::Impl *d) { return d->frames.empty() ? nullptr : d->frames.back(); }

// Ends a frame: at once on its own thread, through its loop's queue from
// elsewhere (a loop that is already gone drops the call).
void endFrame(NSRunLoop::Impl *d, Frame *f, SInt32 result) {
    if (!f->result) f->result = result;
    if (ownThread(d))
        f->loop->exit();
    else
        QMetaObject::invokeMethod(
            f->loop, [l = f->loop] { l->exit(); }, Qt::QueuedConnection);
}

} // namespace

// Made on the thread it belongs to (the main run loop: on the main thread,
// or moved there when the Qt application already exists).
struct RunLoopMaker {
    static NSRunLoop *make(QThread *thread) {
        auto *rl = new NSRunLoop();
        rl->d_->thread = thread;
        rl->d_->context = new RunLoopContext(rl->d_.get());
        if (thread != QThread::currentThread()) rl->d_->context->moveToThread(thread);
        return rl;
    }
};

NSRunLoop::NSRunLoop() : d_(std::make_unique<Impl>()) { d_->owner = this; }

// The context is a Qt object of the run loop's thread; the armed timers go with d_.
NSRunLoop::~NSRunLoop() { delete d_->context; }

NSRunLoop *NSRunLoop::mainRunLoop() {
    std::lock_guard<std::mutex> lock(gMainMutex);
    if (!gMain) {
        QThread *thread = QThread::currentThread();
        if (!isMainThreadId() && QCoreApplication::instance()) thread = QCoreApplication::instance()->thread();
        gMain = RunLoopMaker::make(thread);
        gMain->makeImmortal();
    }
    return gMain;
}

NSRunLoop *NSRunLoop::currentRunLoop() {
    if (xrunloop::onMainThread()) return mainRunLoop();
    if (!tRunLoop.loop) tRunLoop.loop.reset(RunLoopMaker::make(QThread::currentThread()));
    return tRunLoop.loop.get();
}

NSString *NSRunLoop::currentMode() const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    Frame *f = innermost(d_.get());
    return f ? XAutorelease(XRetain(f->mode.get())) : nullptr;
}

bool NSRunLoop::isRunning() const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    return !d_->frames.empty();
}

void NSRunLoop::addTimer(NSTimer *timer, NSString *) {
    if (!timer || !timer->isValid()) return;
    if (timer->runLoop() && timer->runLoop() != this) return;
    if (xrunloop::isArmed(this, timer)) return;
    // Through CFRunLoopAddTimer, which binds the timer to this run loop.
    CFRunLoopAddTimer(getCFRunLoop(), XToCF<CFRunLoopTimerRef>(timer), kCFRunLoopDefaultMode);
}

SInt32 NSRunLoop::runInMode(NSString *mode, NSTimeInterval seconds, bool returnAfterSourceHandled) {
    if (!ownThread(d_.get())) return kCFRunLoopRunFinished;
    if (!XRunLoopEnsureApplication()) return kCFRunLoopRunFinished;
    // A secondary thread with nothing to wait for would wait for ever.
    if (!xrunloop::onMainThread() && d_->armed.empty()) return kCFRunLoopRunFinished;

    QEventLoop loop;
    Frame frame;
    frame.loop = &loop;
    frame.mode.assign(mode ? mode : NSDefaultRunLoopMode);
    frame.returnAfterSource = returnAfterSourceHandled;
    struct Scope {
        NSRunLoop::Impl *d;
        Frame *f;
        Scope(NSRunLoop::Impl *d_, Frame *f_) : d(d_), f(f_) {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->frames.push_back(f);
        }
        ~Scope() {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->frames.erase(std::find(d->frames.begin(), d->frames.end(), f));
        }
    } scope(d_.get(), &frame);

    if (seconds <= 0) {
        loop.processEvents(QEventLoop::AllEvents);
        std::lock_guard<std::mutex> lock(d_->mutex);
        if (!frame.result) frame.result = kCFRunLoopRunTimedOut;
        return frame.result;
    }
    QTimer limit;
    if (seconds < kForever) {
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, [this, &frame] {
            std::lock_guard<std::mutex> lock(d_->mutex);
            endFrame(d_.get(), &frame, kCFRunLoopRunTimedOut);
        });
        limit.start(std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0))));
    }
    loop.exec();
    std::lock_guard<std::mutex> lock(d_->mutex);
    // Ended by nobody of ours: the application is quitting.
    if (!frame.result) frame.result = kCFRunLoopRunFinished;
    return frame.result;
}

void NSRunLoop::run() {
    while (runInMode(NSDefaultRunLoopMode, kForever * 10, false) != kCFRunLoopRunFinished) {
    }
}

void NSRunLoop::runUntilDate(NSDate *limitDate) {
    if (!limitDate) return;
    for (;;) {
        const NSTimeInterval left = limitDate->timeIntervalSinceNow();
        if (left <= 0 || runInMode(NSDefaultRunLoopMode, left, false) == kCFRunLoopRunFinished) return;
    }
}

BOOL NSRunLoop::runMode(NSString *mode, NSDate *limitDate) {
    const NSTimeInterval left = limitDate ? limitDate->timeIntervalSinceNow() : 0;
    return runInMode(mode, left, true) == kCFRunLoopRunFinished ? NO : YES;
}

void NSRunLoop::stop() {
    std::lock_guard<std::mutex> lock(d_->mutex);
    if (Frame *f = innermost(d_.get())) endFrame(d_.get(), f, kCFRunLoopRunStopped);
}

void NSRunLoop::wakeUp() {
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(d_->thread)) dispatcher->wakeUp();
}

namespace xrunloop {

bool onMainThread() {
    if (QCoreApplication *app = QCoreApplication::instance()) return app->thread() == QThread::currentThread();
    return isMainThreadId();
}

void arm(NSRunLoop *runLoop, NSTimer *timer, CFAbsoluteTime at) {
    NSRunLoop::Impl *d = runLoop->impl();
    timer->retain();
    if (ownThread(d)) {
        if (d->owner == gMain) XRunLoopEnsureApplication();
        armHere(d, timer, at);
    } else {
        QMetaObject::invokeMethod(
            d->context, [d, timer, at] { armHere(d, timer, at); }, Qt::QueuedConnection);
    }
}

void disarm(NSRunLoop *runLoop, NSTimer *timer) {
    NSRunLoop::Impl *d = runLoop->impl();
    if (ownThread(d)) {
        disarmHere(d, timer);
    } else {
        QMetaObject::invokeMethod(
            d->context, [d, held = rt::retained(timer)] { disarmHere(d, held.get()); }, Qt::QueuedConnection);
    }
}

bool isArmed(NSRunLoop *runLoop, NSTimer *timer) {
    NSRunLoop::Impl *d = runLoop->impl();
    return ownThread(d) && d->ids.count(timer) != 0;
}

void logEscapedException(const char *where, const std::exception &e) {
    NSLog("uncaught exception in a %s: %s", where, e.what());
}

void noteSourceHandled() {
    NSRunLoop *rl = xrunloop::onMainThread() ? gMain : tRunLoop.loop.get();
    if (!rl) return;
    NSRunLoop::Impl *d = rl->impl();
    std::lock_guard<std::mutex> lock(d->mutex);
    Frame *f = innermost(d);
    if (f && f->returnAfterSource) endFrame(d, f, kCFRunLoopRunHandledSource);
}

} // namespace xrunloop

extern "C" {

Boolean XRunLoopEnsureApplication(void) {
    if (QCoreApplication::instance()) return true;
    if (!isMainThreadId()) return false;
    // AppKit, when present, makes the application it needs for windows.
    using Load = BOOL (*)();
    void *load = dlsym(RTLD_DEFAULT, "NSApplicationLoad");
    if (!load) {
        if (void *appkit = dlopen("libAppKit.so", RTLD_LAZY | RTLD_NOLOAD)) {
            load = dlsym(appkit, "NSApplicationLoad");
            dlclose(appkit); // the library stays loaded by whoever loaded it
        }
    }
    if (load) reinterpret_cast<Load>(load)();
    if (!QCoreApplication::instance()) {
        // Made once, for the life of the process.
        static int argc = 1;
        static char *argv[] = {program_invocation_name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return true;
}

CFTypeID CFRunLoopGetTypeID(void) { return kTypeRunLoop; }

CFRunLoopRef CFRunLoopGetCurrent(void) { return NSRunLoop::currentRunLoop()->getCFRunLoop(); }

CFRunLoopRef CFRunLoopGetMain(void) { return NSRunLoop::mainRunLoop()->getCFRunLoop(); }

void CFRunLoopRun(void) {
    NSRunLoop *rl = NSRunLoop::currentRunLoop();
    SInt32 result;
    do
        result = rl->runInMode(NSDefaultRunLoopMode, kForever * 10, false);
    while (result != kCFRunLoopRunStopped && result != kCFRunLoopRunFinished);
}

SInt32 CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
    return NSRunLoop::currentRunLoop()->runInMode(XBridge<NSString>(mode), seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef rl) {
    if (rl) XBridge<NSRunLoop>(rl)->stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (rl) XBridge<NSRunLoop>(rl)->wakeUp();
}

Boolean CFRunLoopIsRunning(CFRunLoopRef rl) { return rl && XBridge<NSRunLoop>(rl)->isRunning(); }

CFStringRef CFRunLoopCopyCurrentMode(CFRunLoopRef rl) {
    if (!rl) return nullptr;
    return XToCF<CFStringRef>(XRetain(XBridge<NSRunLoop>(rl)->currentMode()));
}

} // extern "C"
