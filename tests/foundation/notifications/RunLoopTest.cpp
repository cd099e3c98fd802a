// Run loops and timers: nested runs and stops, results of a run, timer
// ownership and firing, a window that keeps answering, secondary threads.
#include <TestSupport/Peer.h>

#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>
#include <Runtime/NSException.h>
#include <Runtime/NSInvocation.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// Counts its calls and runs an optional action on each.
class Ticker : public NSObject {
    X_OBJECT(Ticker, NSObject)
  public:
    int ticks = 0;
    NSTimer *lastTimer = nullptr;
    std::function<void()> onTick;
    void tick(NSTimer *timer) {
        lastTimer = timer;
        plainTick();
    }
    void plainTick() {
        ++ticks;
        if (onTick) onTick();
    }
    void explode(NSTimer *) {
        ++ticks;
        NSException::raise(NSGenericException, "tick %d", ticks);
    }
};

// A one-time or repeating CF timer that runs a function; the function is
// the timer's info, freed through the context's release callback.
CFRunLoopTimerRef scheduleCF(double after, double interval, std::function<void()> fn) {
    CFRunLoopTimerContext context = {0, new std::function<void()>(std::move(fn)), nullptr,
                                     [](const void *info) { delete static_cast<const std::function<void()> *>(info); },
                                     nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + after, interval, 0, 0,
        [](CFRunLoopTimerRef, void *info) { (*static_cast<std::function<void()> *>(info))(); }, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    CFRelease(timer); // the run loop keeps it until it is invalidated
    return timer;
}

NSInvocation *invocationOf(NSObject *target, const char *selector) {
    NSInvocation *inv =
        NSInvocation::invocationWithMethodSignature(target->methodSignatureForSelector(X_SEL(selector)));
    inv->setTarget(target);
    inv->setSelector(X_SEL(selector));
    return inv;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class RunLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(XRunLoopEnsureApplication()); }
    rt::AutoreleasePool pool;
};

} // namespace

X_IMPLEMENT_CLASS(Ticker, NSObject, X_METHOD("tick:", &Ticker::tick), X_METHOD("plainTick", &Ticker::plainTick),
                  X_METHOD("explode:", &Ticker::explode))

// With AppKit in the process, the application the run loop makes is the
// one windows need.
TEST_F(RunLoopTest, MadeApplicationIsTheWidgetApplicationWhenAppKitIsLoaded) {
    EXPECT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(CFRunLoopGetCurrent(), CFRunLoopGetMain());
    EXPECT_EQ(CFGetTypeID(CFRunLoopGetMain()), CFRunLoopGetTypeID());
}

namespace {
class CountingWidget : public QWidget {
  public:
    int userEvents = 0;
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User) {
            ++userEvents;
            return true;
        }
        return QWidget::event(e);
    }
};
} // namespace

// The host runs its own Qt loop with a window that receives input; a
// plug-in called from it runs CFRunLoopRun with a repeating timer. The
// window is served throughout, and the timer's stop returns to the host.
TEST_F(RunLoopTest, TimerFiresInNestedRunWhileWindowAnswers) {
    CountingWidget window;
    window.resize(200, 100);
    window.show();

    QTimer input; // the user keeps typing into the host's window
    QObject::connect(&input, &QTimer::timeout, &window,
                     [&] { QCoreApplication::postEvent(&window, new QEvent(QEvent::User)); });
    input.start(5);

    Ticker *ticker = Ticker::make().autorelease();
    int eventsDuringNestedRun = -1, stoppedAt = 0;
    QEventLoop host;
    QTimer::singleShot(0, &host, [&] {
        // The plug-in: it stops once it has ticked five times and the
        // window has taken input meanwhile, however slowly either comes.
        const int before = window.userEvents;
        ticker->onTick = [&] {
            if (ticker->ticks >= 5 && window.userEvents - before >= 2 && !stoppedAt) {
                stoppedAt = ticker->ticks;
                CFRunLoopStop(CFRunLoopGetCurrent());
            }
        };
        NSTimer *timer = NSTimer::scheduledTimerWithTimeInterval(0.03, invocationOf(ticker, "plainTick"), YES);
        CFRunLoopRun();
        timer->invalidate();
        eventsDuringNestedRun = window.userEvents - before;
        host.quit();
    });
    host.exec();

    EXPECT_GE(eventsDuringNestedRun, 2);
    EXPECT_GE(stoppedAt, 5);
    EXPECT_EQ(ticker->ticks, stoppedAt) << "the stop returned to the host at once";
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    std::vector<std::string> order;
    int outerTicks = 0, ticksDuringInner = 0, ticksAfterInner = 0;
    bool inInner = false, innerDone = false;
    // The repeating timer goes on firing in the nested run and ends it there
    // after three ticks; three ticks after that it ends the outer run.
    CFRunLoopTimerRef repeating = scheduleCF(0.01, 0.01, [&] {
        ++outerTicks;
        if (inInner && ++ticksDuringInner == 3) CFRunLoopStop(CFRunLoopGetCurrent());
        if (innerDone && ++ticksAfterInner == 3) {
            order.push_back("outer stop");
            CFRunLoopStop(CFRunLoopGetCurrent());
        }
    });
    scheduleCF(0.02, 0, [&] {
        order.push_back("inner start");
        inInner = true;
        CFRunLoopRun();
        inInner = false;
        innerDone = true;
        order.push_back("inner end");
    });
    CFRunLoopTimerRef net = scheduleCF(xtest::kPatienceSeconds, 0, [&] { CFRunLoopStop(CFRunLoopGetCurrent()); });

    CFRunLoopRun();
    order.push_back("outer end");
    CFRunLoopTimerInvalidate(repeating);
    CFRunLoopTimerInvalidate(net);

    EXPECT_EQ(order, (std::vector<std::string>{"inner start", "inner end", "outer stop", "outer end"}));
    EXPECT_EQ(ticksDuringInner, 3) << "the repeating timer goes on firing in the nested run";
    EXPECT_EQ(ticksAfterInner, 3);
}

TEST_F(RunLoopTest, RunInModeResults) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false), kCFRunLoopRunTimedOut);
    EXPECT_GE(secondsSince(start), 0.045);

    // A run of no time does not wait for what comes later (a hang here ends
    // in ctest's limit).
    CFRunLoopTimerRef later = scheduleCF(3600, 0, [] { CFRunLoopStop(CFRunLoopGetCurrent()); });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut);
    CFRunLoopTimerInvalidate(later);

    // The runs below end by what they wait for, long before their limit.
    scheduleCF(0.01, 0, [] { CFRunLoopStop(CFRunLoopGetCurrent()); });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, xtest::kPatienceSeconds, false), kCFRunLoopRunStopped);

    // A stop while nothing runs does not end the next run.
    CFRunLoopStop(CFRunLoopGetMain());
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false), kCFRunLoopRunTimedOut);

    // A timer is no source: it does not end a run that returns after one.
    // Short runs, until the timer has fired in some of them.
    int fired = 0;
    CFRunLoopTimerRef t = scheduleCF(0.01, 0.01, [&] { ++fired; });
    std::vector<SInt32> results;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(xtest::kPatienceSeconds);
    while (fired < 3 && std::chrono::steady_clock::now() < until)
        results.push_back(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true));
    ASSERT_GE(fired, 3);
    EXPECT_EQ(results, std::vector<SInt32>(results.size(), kCFRunLoopRunTimedOut));
    CFRunLoopTimerInvalidate(t);

    scheduleCF(0.01, 0, [] { xrunloop::noteSourceHandled(); });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, xtest::kPatienceSeconds, true), kCFRunLoopRunHandledSource);

    // The mode of the run is visible inside it, and none outside.
    CFStringRef seen = nullptr;
    scheduleCF(0, 0, [&] {
        seen = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
        CFRunLoopStop(CFRunLoopGetCurrent());
    });
    CFRunLoopRunInMode(CFSTR("XTestMode"), xtest::kPatienceSeconds, false);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(CFEqual(seen, CFSTR("XTestMode")));
    CFRelease(seen);
    EXPECT_EQ(CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent()), nullptr);
    EXPECT_FALSE(CFRunLoopIsRunning(CFRunLoopGetCurrent()));
}

// The host quitting ends a run inside it: a plug-in's wait does not keep
// the application alive.
TEST_F(RunLoopTest, ApplicationQuittingEndsTheRunsInside) {
    scheduleCF(0.01, 0, [] { QCoreApplication::exit(0); });
    bool netFired = false;
    CFRunLoopTimerRef net = scheduleCF(xtest::kPatienceSeconds, 0, [&] {
        netFired = true;
        CFRunLoopStop(CFRunLoopGetCurrent());
    });
    CFRunLoopRun();
    EXPECT_FALSE(netFired) << "the run was ended by the quit";
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false), kCFRunLoopRunFinished)
        << "no run starts while the application quits";
    CFRunLoopTimerInvalidate(net);
    // The application's own loop starting again clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false), kCFRunLoopRunTimedOut);
}

TEST_F(RunLoopTest, TimerThatDoesNotRepeatFiresOnceAndLetsGo) {
    Ticker *target = Ticker::make().autorelease();
    NSDictionary *info = NSDictionary::dictionaryWithObject(XSTR("v"), XSTR("k"));
    const NSUInteger targetRefs = target->retainCount(), infoRefs = info->retainCount();

    NSTimer *timer = NSTimer::scheduledTimerWithTimeInterval(0.01, target, X_SEL("tick:"), info, NO);
    rt::Owned<NSTimer *> held = rt::retained(timer);
    EXPECT_EQ(target->retainCount(), targetRefs + 1);
    EXPECT_EQ(info->retainCount(), infoRefs + 1);
    EXPECT_EQ(timer->userInfo(), static_cast<id>(info));

    ASSERT_TRUE(xtest::runUntil([&] { return target->ticks > 0; }));
    xtest::runFor(0.05);
    EXPECT_EQ(target->ticks, 1);
    EXPECT_EQ(target->lastTimer, timer) << "the timer is the method's argument";
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(timer->userInfo(), nullptr);
    EXPECT_EQ(target->retainCount(), targetRefs);
    EXPECT_EQ(info->retainCount(), infoRefs);
    pool.drain();
    EXPECT_EQ(timer->retainCount(), 1u) << "the run loop let go of the timer";
}

TEST_F(RunLoopTest, RepeatingTimerFiresUntilInvalidatedInItsOwnCall) {
    Ticker *target = Ticker::make().autorelease();
    const NSUInteger refs = target->retainCount();
    NSTimer *timer = NSTimer::scheduledTimerWithTimeInterval(0.01, target, X_SEL("tick:"), nullptr, YES);
    target->onTick = [&] {
        if (target->ticks == 3) target->lastTimer->invalidate();
    };
    EXPECT_EQ(target->retainCount(), refs + 1);
    ASSERT_TRUE(xtest::runUntil([&] { return !timer->isValid(); }));
    xtest::runFor(0.05);
    EXPECT_EQ(target->ticks, 3);
    EXPECT_EQ(target->retainCount(), refs);
}

TEST_F(RunLoopTest, FireByHandAndNewFireDate) {
    Ticker *target = Ticker::make().autorelease();
    NSTimer *once = NSTimer::scheduledTimerWithTimeInterval(10, target, X_SEL("plainTick"), nullptr, NO);
    once->fire();
    EXPECT_EQ(target->ticks, 1);
    EXPECT_FALSE(once->isValid()) << "a timer that does not repeat is spent by fire";
    once->fire();
    EXPECT_EQ(target->ticks, 1);

    NSTimer *repeating = NSTimer::scheduledTimerWithTimeInterval(10, target, X_SEL("plainTick"), nullptr, YES);
    repeating->fire();
    EXPECT_TRUE(repeating->isValid());
    // A fire date far ahead holds the timer back however slow the machine;
    // a near one brings it in.
    repeating->setFireDate(NSDate::dateWithTimeIntervalSinceNow(3600));
    xtest::runFor(0.02);
    EXPECT_EQ(target->ticks, 2);
    repeating->setFireDate(NSDate::dateWithTimeIntervalSinceNow(0.02));
    ASSERT_TRUE(xtest::runUntil([&] { return target->ticks == 3; }));
    repeating->invalidate();

    // Not scheduled: fires only once added to a run loop.
    NSTimer *later = NSTimer::timerWithTimeInterval(0.01, invocationOf(target, "plainTick"), NO);
    xtest::runFor(0.05);
    EXPECT_EQ(target->ticks, 3);
    NSRunLoop::currentRunLoop()->addTimer(later, NSDefaultRunLoopMode);
    EXPECT_TRUE(xtest::runUntil([&] { return target->ticks == 4; }));
}

TEST_F(RunLoopTest, CFTimerContextAndRemoval) {
    struct Info {
        int retains = 0, releases = 0, fired = 0;
    } info;
    CFRunLoopTimerContext context = {0, &info,
                                     [](const void *p) -> const void * {
                                         ++static_cast<Info *>(const_cast<void *>(p))->retains;
                                         return p;
                                     },
                                     [](const void *p) { ++static_cast<Info *>(const_cast<void *>(p))->releases; },
                                     nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 0.01, 0.01, 0, 0,
        [](CFRunLoopTimerRef t, void *p) {
            if (++static_cast<Info *>(p)->fired == 2)
                CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), t, kCFRunLoopDefaultMode);
        },
        &context);
    EXPECT_EQ(CFGetTypeID(timer), CFRunLoopTimerGetTypeID());
    EXPECT_TRUE(CFRunLoopTimerDoesRepeat(timer));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
    EXPECT_TRUE(CFRunLoopContainsTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode));
    ASSERT_TRUE(xtest::runUntil([&] { return !CFRunLoopTimerIsValid(timer); }));
    xtest::runFor(0.05);
    EXPECT_EQ(info.fired, 2);
    EXPECT_FALSE(CFRunLoopContainsTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode));
    EXPECT_EQ(info.retains, 1);
    EXPECT_EQ(info.releases, 0) << "the info is let go with the timer";
    CFRelease(timer);
    EXPECT_EQ(info.releases, 1);
}

// A timer's exception stays out of Qt's loop; the run goes on.
TEST_F(RunLoopTest, ExceptionInTimerIsContained) {
    Ticker *target = Ticker::make().autorelease();
    NSTimer *timer = NSTimer::scheduledTimerWithTimeInterval(0.01, target, X_SEL("explode:"), nullptr, YES);
    EXPECT_TRUE(xtest::runUntil([&] { return target->ticks >= 3; }));
    timer->invalidate();
}

TEST_F(RunLoopTest, SecondaryThreadHasItsOwnRunLoopStoppedFromMain) {
    std::atomic<CFRunLoopRef> threadLoop{nullptr};
    std::atomic<int> ticks{0};
    std::atomic<SInt32> emptyResult{0}, result{0};
    std::thread worker([&] {
        rt::AutoreleasePool pool;
        // Nothing to wait for: a secondary thread's run ends at once.
        emptyResult = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5, false);
        Ticker *t = Ticker::make().autorelease();
        t->onTick = [&] { ++ticks; };
        NSTimer *timer = NSTimer::scheduledTimerWithTimeInterval(0.01, t, X_SEL("plainTick"), nullptr, YES);
        threadLoop = CFRunLoopGetCurrent();
        result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2 * xtest::kPatienceSeconds, false);
        timer->invalidate();
    });
    ASSERT_TRUE(
        xtest::runUntil([&] { return threadLoop.load() && CFRunLoopIsRunning(threadLoop.load()) && ticks >= 3; }));
    EXPECT_NE(threadLoop.load(), CFRunLoopGetMain());
    CFRunLoopStop(threadLoop.load());
    worker.join();
    EXPECT_EQ(emptyResult.load(), kCFRunLoopRunFinished);
    EXPECT_EQ(result.load(), kCFRunLoopRunStopped);
}
