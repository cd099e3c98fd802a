// The stand-in Dock under its supervisor: its tiles, the quit event, the
// preferences it never writes on quit, and the supervisor's back-off.
#include "BackOff.h"
#include "DockTestSupport.h"
#include <TestSupport/Files.h>
#include <TestSupport/Peer.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace xtest;
using namespace docktest;

namespace {

// Checks the supervisor's delays as plain arithmetic, then with real processes. The fixture gives
// each test a home folder of its own; RunningDock starts the supervised Dock on it, and the tests
// follow it through its log and the text it returns as its state. waitForStartAfter returns a
// number for the start it saw, 0 if none came, and that number is passed back in to wait for a
// later start, so that the state read next is not that of the Dock that quit. The last test runs
// the supervisor on a program that fails at once.
TEST(DockBackOff, QuickExitsDoubleTheDelayAndASteadyRunResetsIt) {
    dock::BackOff b;
    struct Step {
        double ran, delay;
    };
    // The steps share one BackOff, so their order matters: after 16 the next doubling is held at
    // 30, a run of 1.0 s clears the delay while 0.9 s still doubles it, and the next short run
    // begins again at 0.25.
    const Step steps[] = {{5, 0},  {0.1, 0.25}, {0.1, 0.5}, {0.9, 1}, {0, 2},      {0, 4}, {0, 8},
                          {0, 16}, {0, 30},     {0, 30},    {1.0, 0}, {0.2, 0.25}, {60, 0}};
    for (const Step &s : steps)
        EXPECT_DOUBLE_EQ(b.afterExit(s.ran), s.delay) << "after a run of " << s.ran << " s";
}

class DockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        X_REQUIRE_SESSION_BUS();
        home = tmp / "home";
        makeFolder(home);
        makeFolder(home + "/Library");
        makeFolder(home + "/Library/Preferences");
        prefs = home + "/Library/Preferences/com.apple.dock.plist";
    }
    static pid_t pidOf(const std::string &state) {
        // Skips the four characters of "pid " and gives 0 when the text has none.
        size_t at = state.find("pid ");
        return at == std::string::npos ? 0 : pid_t(std::atoi(state.c_str() + at + 4));
    }
    static OSErr sendQuit(pid_t pid) {
        ProcessSerialNumber psn;
        if (OSStatus err = GetProcessForPID(pid, &psn); err != noErr) return OSErr(err);
        AEAddressDesc address;
        // No reply is asked for, so this must start as a null descriptor to be disposed of below.
        AppleEvent event, reply = kXAEDescNull;
        AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &address);
        AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID, kAnyTransactionID,
                           &event);
        OSErr err = AESend(&event, &reply, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout,
                           nullptr, nullptr);
        AEDisposeDesc(&address);
        AEDisposeDesc(&event);
        AEDisposeDesc(&reply);
        return err;
    }
    TempDir tmp;
    std::string home, prefs;
};

TEST_F(DockTest, ShowsItsTilesAndComesBackAfterQuitWithoutWritingThem) {
    makeFolder(tmp / "Viewer.app");
    makeFolder(tmp / "Gone.app");
    // The alias is taken while the folder exists, so the tile later refers to something gone.
    std::vector<uint8_t> gone = aliasOf(tmp / "Gone.app");
    removeAll(tmp / "Gone.app");
    // Expected below: a missing item keeps its tile, marked 0, and an empty label is replaced by
    // the file name, Viewer.app.
    writePlist(prefs, dockPreferences({tileText("Viewer", tmp / "Viewer.app", aliasOf(tmp / "Viewer.app")),
                                       tileText("Gone", tmp / "Gone.app", gone),
                                       tileText("", tmp / "Viewer.app", aliasOf(tmp / "Viewer.app"))}));
    const std::string before = readFile(prefs);

    RunningDock dock(home, tmp / "supervisor.log", {{"QT_QPA_PLATFORM", "offscreen"}});
    const int first = dock.waitForStartAfter(0);
    ASSERT_NE(first, 0) << dock.log();
    std::string state = RunningDock::state();
    EXPECT_NE(state.find("window 1\n"), std::string::npos) << state;
    EXPECT_EQ(tilesOf(state),
              (std::vector<std::string>{"tile 1\tViewer\t" + tmp / "Viewer.app", "tile 0\tGone\t" + tmp / "Gone.app",
                                        "tile 1\tViewer.app\t" + tmp / "Viewer.app"}));

    // Quit on the core event; the supervisor starts it again; the file was not touched.
    ASSERT_EQ(sendQuit(pidOf(state)), noErr);
    ASSERT_NE(dock.waitForStartAfter(first), 0) << dock.log();
    EXPECT_NE(pidOf(RunningDock::state()), pidOf(state));
    EXPECT_EQ(countOf(dock.log(), ": status 0 after"), 1u) << dock.log();
    EXPECT_EQ(readFile(prefs), before);
}

TEST_F(DockTest, AFirstStartWritesEmptyListsOnce) {
    RunningDock dock(home, tmp / "supervisor.log", {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_NE(dock.waitForStartAfter(0), 0) << dock.log();
    auto list = readPlist(prefs);
    CFTypeRef apps = valueAt(list.get(), "persistent-apps");
    CFTypeRef others = valueAt(list.get(), "persistent-others");
    // The type is checked before the cast, which would take any object.
    ASSERT_TRUE(apps && CFGetTypeID(apps) == CFArrayGetTypeID());
    ASSERT_TRUE(others && CFGetTypeID(others) == CFArrayGetTypeID());
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(apps)), 0);
    EXPECT_TRUE(tilesOf(RunningDock::state()).empty());
}

TEST(DockSupervisor, BacksOffAProgramThatEndsAtOnceAndStopsOnRequest) {
    TempDir tmp;
    const std::string log = tmp / "log";
    pid_t supervisor = fork();
    if (supervisor == 0) {
        execl(X_DOCK_SUPERVISOR, X_DOCK_SUPERVISOR, "--log", log.c_str(), "/bin/false", static_cast<char *>(nullptr));
        // Reached if exec fails: the child must not go on running the tests.
        _exit(127);
    }
    ASSERT_GT(supervisor, 0);
    // Three quick ends in a row: growing delays, not a tight loop. The log
    // is read up to the third delay: the supervisor goes on starting the
    // program while the test looks.
    const std::string third = "waiting 1.00 s";
    EXPECT_TRUE(waitFor([&] { return countOf(readFile(log), third) >= 1; })) << readFile(log);
    std::string text = readFile(log);
    // Cut off here, the text holds three starts however far the supervisor has got since.
    if (const size_t at = text.find(third); at != std::string::npos) text.resize(at + third.size());
    // If either shorter delay is missing, find gives npos, the largest value, and one of these two
    // checks fails.
    EXPECT_LT(text.find("waiting 0.25 s"), text.find("waiting 0.50 s"));
    EXPECT_LT(text.find("waiting 0.50 s"), text.find("waiting 1.00 s"));
    EXPECT_EQ(countOf(text, "start "), 3u) << text;
    EXPECT_EQ(countOf(text, "status 1 after"), 3u) << text;

    kill(supervisor, SIGTERM);
    int status = -1;
    // Waiting for the end first means the log is complete when it is read.
    ASSERT_EQ(waitpid(supervisor, &status, 0), supervisor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(countOf(readFile(log), "stopped"), 1u);
}

} // namespace
