// The application object: loading with and without a display, the run
// loop, and the own quit request that ends it.
#include <TestSupport/ModalLoops.h>
#include <TestSupport/Process.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Dialogs.h>
#include <Carbon/MacWindows.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A delegate that answers applicationShouldTerminate: as told and notes
// applicationWillTerminate:.
class TerminateDelegate : public NSObject {
    X_OBJECT(TerminateDelegate, NSObject)
  public:
    NSApplicationTerminateReply reply = NSTerminateNow;
    int asked = 0;
    int told = 0;
    NSApplicationTerminateReply applicationShouldTerminate(NSApplication *) {
        ++asked;
        return reply;
    }
    void applicationWillTerminate(NSObject *) {
        ++told;
        printf("will-terminate\n");
        // Flushed at once: the process may end before stdio would write out a piped stdout, and
        // EnvironmentDecides looks for this line.
        fflush(stdout);
    }
};

} // namespace

// The two methods override nothing; the names listed here are what tie them to the messages the
// application sends.
X_IMPLEMENT_CLASS(TerminateDelegate, NSObject,
                  X_METHOD("applicationShouldTerminate:", &TerminateDelegate::applicationShouldTerminate),
                  X_METHOD("applicationWillTerminate:", &TerminateDelegate::applicationWillTerminate))

namespace {

// The quit request as the plug-in frame sends it to its own process.
OSErr sendQuitToSelf() {
    ProcessSerialNumber psn;
    OSErr err = GetCurrentProcess(&psn);
    if (err) return err;
    AEAddressDesc target;
    AEInitializeDesc(&target);
    err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
    if (err) return err;
    AppleEvent event, reply;
    // Both are emptied first so that disposing of them is harmless even when creating the event
    // failed. With kAENoReply, reply stays empty anyway.
    AEInitializeDesc(&event);
    AEInitializeDesc(&reply);
    err = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID, kAnyTransactionID,
                             &event);
    if (!err) err = AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    AEDisposeDesc(&target);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return err;
}

} // namespace

TEST(Application, LoadMakesTheSharedApplicationOnce) {
    ASSERT_EQ(NSApplicationLoad(), YES);
    ASSERT_NE(NSApp, nullptr);
    EXPECT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    QCoreApplication *app = QCoreApplication::instance();
    EXPECT_EQ(NSApplicationLoad(), YES);
    EXPECT_EQ(NSApplication::sharedApplication(), NSApp);
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_FALSE(NSApp->isRunning());
}

TEST(Application, StopEndsRun) {
    ASSERT_EQ(NSApplicationLoad(), YES);
    bool runningInside = false;
    // Queued before run() because run() holds this thread until stop(). Capturing by reference
    // works as the locals outlive the loop.
    xtest::later([&] {
        runningInside = NSApp->isRunning();
        NSApp->stop(nullptr);
    });
    NSApp->run();
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(NSApp->isRunning());
    // A later loop runs normally: the stop request is spent.
    bool ran = false;
    xtest::later([&] {
        ran = true;
        NSApp->stop(nullptr);
    });
    NSApp->run();
    EXPECT_TRUE(ran);
}

TEST(Application, DelegateCanCancelOrDeferTermination) {
    ASSERT_EQ(NSApplicationLoad(), YES);
    auto *delegate = TerminateDelegate::alloc();
    NSApp->setDelegate(delegate);
    delegate->reply = NSTerminateCancel;
    NSApp->terminate(nullptr); // returns: the delegate said no
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(delegate->told, 0);
    delegate->reply = NSTerminateLater;
    NSApp->terminate(nullptr);
    EXPECT_EQ(delegate->asked, 2);
    // NO withdraws the deferred request; YES would carry on and end the whole test program.
    NSApp->replyToApplicationShouldTerminate(NO);
    EXPECT_EQ(delegate->told, 0);
    // The shared application outlives this test and does not retain its delegate, so it must let
    // go before the release.
    NSApp->setDelegate(nullptr);
    delegate->release();
}

// Run in a child process by ApplicationLoad.EnvironmentDecides: loads the
// application as the environment allows, sends the quit request to itself
// and runs the loop, which the request must end with exit status 0.
TEST(ApplicationChild, DISABLED_LoadSendQuitAndRun) {
    const bool expectDisplay = getenv("X_EXPECT_DISPLAY") && *getenv("X_EXPECT_DISPLAY") == '1';
    // The two kinds of case also cover both orders: without a display the event is sent before
    // loading, with one after it.
    const bool sendFirst = !expectDisplay;
    if (sendFirst) {
        // No Qt application exists yet: the event waits for a loop.
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        ASSERT_EQ(sendQuitToSelf(), noErr);
    }
    BOOL loaded = NSApplicationLoad();
    printf("load=%d\n", int(loaded));
    ASSERT_EQ(loaded, expectDisplay ? YES : NO);
    if (!expectDisplay) {
        EXPECT_EQ(NSApplicationLoad(), NO); // tried again, still cleanly
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_EQ(FrontWindow(), nullptr);
        DialogRef alert = nullptr;
        EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("a"), CFSTR("b"), nullptr, &alert),
                  errAENoUserInteraction);
        EXPECT_EQ(alert, nullptr);
    }
    // The application object is there even when loading failed, so the rest of the test is the
    // same for both kinds.
    NSApplication *app = NSApplication::sharedApplication();
    auto *delegate = TerminateDelegate::alloc();
    app->setDelegate(delegate);
    if (!sendFirst) {
        ASSERT_EQ(sendQuitToSelf(), noErr);
    }
    // The parent looks for told=0: a quit handled inside AESend would already have raised the
    // count.
    printf("sent told=%d\n", delegate->told); // not handled inside AESend
    fflush(stdout);
    app->run();
    // Reached only if run() returns instead of ending the process; the parent fails on this text.
    printf("returned-from-run\n");
}

struct LoadCase {
    const char *name;
    std::map<std::string, std::optional<std::string>> env;
    // Whether NSApplicationLoad() should succeed, which an offscreen platform allows without any
    // DISPLAY.
    bool display;
};

TEST(ApplicationLoad, EnvironmentDecides) {
    // No value at all, which is not the same as an empty string: it marks variables the child must
    // do without.
    const std::optional<std::string> unset;
    const std::vector<LoadCase> cases = {
        {"offscreen platform", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", unset}}, true},
        {"no display at all",
         {{"QT_QPA_PLATFORM", unset}, {"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"XDG_SESSION_TYPE", unset}},
         false},
        {"display without a server", {{"QT_QPA_PLATFORM", unset}, {"DISPLAY", ":947"}}, false},
        {"xcb asked for, no server", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":947"}}, false},
        {"missing platform plug-in", {{"QT_QPA_PLATFORM", "nosuchplatform"}, {"DISPLAY", unset}}, false},
        {"fallback list", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", unset}}, true},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto env = c.env;
        env["X_EXPECT_DISPLAY"] = c.display ? "1" : "0";
        // Each case needs a process of its own: the application object is made once per process,
        // and the quit request ends the process.
        xtest::RunResult r = xtest::runChildTest("ApplicationChild.DISABLED_LoadSendQuitAndRun", env);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.display ? "load=1" : "load=0"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("sent told=0"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("will-terminate"), std::string::npos) << r.output;
        // Status 0 alone does not prove that the quit worked, since a test that simply returns
        // from run() also exits with 0.
        EXPECT_EQ(r.output.find("returned-from-run"), std::string::npos) << r.output;
        // A failed EXPECT does not stop the child, and the quit then exits with 0, so gtest's own
        // Failure text has to be searched for.
        EXPECT_EQ(r.output.find("Failure"), std::string::npos) << r.output;
    }
}
