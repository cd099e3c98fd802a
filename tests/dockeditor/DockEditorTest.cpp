// DockEditor through the real bundle in an installer: matching tiles by
// alias, the editing order, the tile record, readiness, the permission
// repair, and restarting the real Dock under its supervisor.
#include "DockTestSupport.h"
#include <TestSupport/Files.h>
#include <TestSupport/Peer.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <CoreFoundation/CFNumber.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace xtest;
using namespace docktest;

namespace {

// Runs an installer with DockEditor steps on a home folder of its own and judges the result from
// outside: from the preferences file, from the debug output and, for the restart, from a running
// Dock. The fixture copies the installer for each test, so a test can write its targets into the
// bundle. setDock and setTargets have to come before runStep, which starts the installer as a
// separate process; labels and tileAt then work on the list read back from disk.
const std::string kInstallerName = "DockEditorTestInstaller";
// A debug message is expected as the function, " : " and the call it reports. The tests append the
// call to these names and count the matches, so the text has to agree to the letter.
const std::string kCore = "Boolean DockController::DockArrayControlCore(Boolean, Boolean)";
const std::string kRestart = "OSStatus DockController::RestartDock()";
const std::string kStep = "void XCodMain(ExternParmBlock*)";

class DockEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = tmp / "home";
        apps = tmp / "Applications";
        makeFolder(home);
        makeFolder(home + "/Library");
        makeFolder(home + "/Library/Preferences");
        makeFolder(apps);
        writeFile(home + "/_DEBUG", ""); // debug output on
        prefs = home + "/Library/Preferences/com.apple.dock.plist";
        makeFolder(tmp / "Disk");
        app = tmp / "Disk/" + kInstallerName + ".app";
        // cp -a keeps modes and links, so the copied bundle still runs.
        RunResult copied = run({"/bin/cp", "-a", X_TEST_INSTALLER, app});
        ASSERT_EQ(copied.status, 0) << copied.output;
        makeFolder(app + "/Contents/Resources/Configuration");
        // Real folders, as the aliases in the tiles are made from what is on disk.
        for (const char *name : {"A", "B", "C", "D", "Target", "New"})
            makeApp(name);
    }

    // A folder with Contents is all the tests need of an application. An empty extension gives a
    // plain folder name such as "Plain Tool".
    std::string makeApp(const std::string &name, const std::string &extension = ".app") {
        std::string path = apps + "/" + name + extension;
        makeFolder(path);
        makeFolder(path + "/Contents");
        return path;
    }
    std::string appPath(const std::string &name) const { return apps + "/" + name + ".app"; }
    std::string tile(const std::string &name) const { return tileText(name, appPath(name), aliasOf(appPath(name))); }

    // An empty list still writes the file: a configuration without targets and a missing
    // configuration are different cases.
    void setTargets(const std::vector<std::string> &targets) {
        writePlist(app + "/Contents/Resources/Configuration/DockController.plist",
                   plDict({{"Target", plStrings(targets)}}));
    }
    // With others false the file lacks "persistent-others", and DockEditor is expected to report
    // that it is not ready.
    void setDock(const std::vector<std::string> &tiles, bool others = true) {
        writePlist(prefs, dockPreferences(tiles, others));
    }

    // Runs the installer with one DockEditor step per count.
    RunResult runStep(int count = 1, std::map<std::string, std::string> env = {}) {
        // The steps are equal, so count says how often DockEditor works on the list within one
        // run.
        std::vector<std::string> steps(size_t(count),
                                       plDict({{"PlugIn", plString("DockEditor")}, {"RefCon", plInteger(0)}}));
        std::string script = tmp / "script.plist";
        writePlist(script, plDict({{"Name", plString("DockEditor test")}, {"Steps", plArray(steps)}}));
        // HOME points the installer at the test's home, and the empty display names keep it off
        // the desktop the test runs on.
        std::map<std::string, std::string> all = {
            {"QT_QPA_PLATFORM", "offscreen"}, {"HOME", home}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        // The caller's values are put in last and win over the defaults.
        for (const auto &[k, v] : env)
            all[k] = v;
        RunResult r = run({app + "/Contents/MacOS/" + kInstallerName, "--no-window", "--script", script}, all);
        EXPECT_EQ(r.status, 0) << r.output;
        if (std::getenv("X_TEST_VERBOSE")) std::fputs(r.output.c_str(), stdout);
        return r;
    }

    // The labels of "persistent-apps", and the whole list.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        auto list = readPlist(prefs);
        auto apps = static_cast<CFArrayRef>(valueAt(list.get(), "persistent-apps"));
        for (CFIndex i = 0; apps && i < CFArrayGetCount(apps); ++i)
            out.push_back(stringOf(valueAt(valueAt(CFArrayGetValueAtIndex(apps, i), "tile-data"), "file-label")));
        return out;
    }
    // The returned tile is borrowed from list, so list has to live as long as the tile is used. An
    // index past the end gives null.
    CFTypeRef tileAt(const rt::Owned<CFPropertyListRef> &list, CFIndex i) {
        auto apps = static_cast<CFArrayRef>(valueAt(list.get(), "persistent-apps"));
        return apps && i < CFArrayGetCount(apps) ? CFArrayGetValueAtIndex(apps, i) : nullptr;
    }

    TempDir tmp;
    std::string home, apps, prefs, app;
};

std::string join(const std::vector<std::string> &v) {
    std::string s;
    for (const auto &x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

// For each case: write the list and the targets, keep the list as it was, run the step and
// compare. A matched tile is rebuilt where it stands; a target without a tile goes to the end,
// wherever it comes among the targets.
TEST_F(DockEditorTest, EditsTheListInPlaceOrAtTheEnd) {
    struct Case {
        const char *what;
        std::vector<std::string> dock, targets;
        std::string after;
        std::vector<int> untouched; // indexes whose tile must come back unchanged
    };
    // No case moves an old tile, so an index in untouched means the same place before and after.
    // With A B C Target D, index 3 is rebuilt and 0, 1, 2 and 4 are compared.
    const Case cases[] = {
        {"a tile at position 3 is replaced in place",
         {"A", "B", "C", "Target", "D"},
         {"Target"},
         "A B C Target D",
         {0, 1, 2, 4}},
        {"a tile at position 0 is replaced first", {"Target", "A", "B"}, {"Target"}, "Target A B", {1, 2}},
        {"a new target is appended", {"A", "B"}, {"New"}, "A B New", {0, 1}},
        {"of two tiles for a target only the later is replaced",
         {"Target", "A", "Target"},
         {"Target"},
         "Target A Target",
         {0, 1}},
        {"a new target after a found one goes to the end",
         {"A", "Target", "B"},
         {"Target", "New"},
         "A Target B New",
         {0, 2}},
        {"a new target before a found one goes to the end",
         {"A", "Target", "B"},
         {"New", "Target"},
         "A Target B New",
         {0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tiles;
        for (const auto &name : c.dock)
            tiles.push_back(tile(name));
        setDock(tiles);
        std::vector<std::string> targets;
        for (const auto &name : c.targets)
            targets.push_back(appPath(name));
        setTargets(targets);
        auto before = readPlist(prefs);
        RunResult r = runStep();
        EXPECT_EQ(join(labels()), c.after);
        auto after = readPlist(prefs);
        // CFEqual compares contents through all levels, the alias bytes included.
        for (int i : c.untouched)
            EXPECT_TRUE(CFEqual(tileAt(before, i), tileAt(after, i))) << "tile " << i;
        // No Dock runs: the list is written all the same, and nothing is sent.
        EXPECT_EQ(countOf(r.output, kRestart + " : GetNextProcess()"), 1u) << r.output;
        // The search that found no Dock is reported again further up, once by the core function
        // and once by the step.
        EXPECT_EQ(countOf(r.output, kCore + " : RestartDock()"), 1u);
        EXPECT_EQ(countOf(r.output, kStep + " : DockController::AppendTargetsToAppsArray()"), 1u);
        EXPECT_EQ(countOf(r.output, "AESend()"), 0u);
        EXPECT_EQ(countOf(r.output, "AECreateDesc()"), 0u);
    }
}

// Looks up each expected key and also counts the entries, 2, 2 and 3, so an additional key fails
// as well as a missing one.
TEST_F(DockEditorTest, TheTileRecordHasExactlyItsKeysAndTypes) {
    std::string plain = makeApp("Plain Tool", "");
    struct Case {
        std::string configured, path, label;
    };
    // The slash at the end of a configured path is not stored, and a name without an extension is
    // its own label.
    const Case cases[] = {
        {appPath("Target"), appPath("Target"), "Target"},
        {appPath("Target") + "/", appPath("Target"), "Target"},
        {plain, plain, "Plain Tool"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured);
        setDock({});
        setTargets({c.configured});
        runStep();
        auto list = readPlist(prefs);
        CFTypeRef t = tileAt(list, 0);
        ASSERT_NE(t, nullptr);
        CFTypeRef tileData = valueAt(t, "tile-data");
        CFTypeRef fileData = valueAt(tileData, "file-data");
        ASSERT_NE(fileData, nullptr);
        EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(t)), 2);
        EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(tileData)), 2);
        EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(fileData)), 3);
        EXPECT_EQ(stringOf(valueAt(t, "tile-type")), "file-tile");
        EXPECT_EQ(stringOf(valueAt(tileData, "file-label")), c.label);
        EXPECT_EQ(stringOf(valueAt(fileData, "_CFURLString")), c.path);
        CFTypeRef type = valueAt(fileData, "_CFURLStringType");
        ASSERT_TRUE(type && CFGetTypeID(type) == CFNumberGetTypeID());
        // Starts at -1, so a failed read cannot pass for the expected 0.
        SInt32 value = -1;
        CFNumberGetValue(static_cast<CFNumberRef>(type), kCFNumberSInt32Type, &value);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(resolvedPathOf(valueAt(fileData, "_CFURLAliasData")), c.path);
    }
}

TEST_F(DockEditorTest, AMovedApplicationIsStillMatchedAndAGoneOneIsLeftAlone) {
    makeFolder(apps + "/Old");
    makeFolder(apps + "/Old/Viewer.app");
    // Both aliases are taken before the folders are moved or removed.
    std::string viewerTile = tileText("Viewer", apps + "/Old/Viewer.app", aliasOf(apps + "/Old/Viewer.app"));
    std::string goneTile = tileText("Gone", appPath("D"), aliasOf(appPath("D")));
    removeAll(appPath("D"));
    setDock({tile("A"), viewerTile, goneTile, tile("B")});
    makeFolder(apps + "/New Place");
    // From here on the path in the tile is out of date, and its alias has to lead to the folder.
    ASSERT_EQ(::rename((apps + "/Old/Viewer.app").c_str(), (apps + "/New Place/Viewer.app").c_str()), 0);
    setTargets({apps + "/New Place/Viewer.app", appPath("D")});

    RunResult r = runStep();
    // Viewer keeps position 1, and the tile of the missing application stays without being
    // replaced or doubled.
    EXPECT_EQ(join(labels()), "A Viewer Gone B");
    auto list = readPlist(prefs);
    EXPECT_EQ(stringOf(valueAt(valueAt(valueAt(tileAt(list, 1), "tile-data"), "file-data"), "_CFURLString")),
              apps + "/New Place/Viewer.app");
    EXPECT_NE(
        countOf(r.output, "Boolean DockController::ArrayValidation(const __CFString*, CFIndex*) : FSResolveAlias()"),
        0u);
    // The missing target makes no tile.
    EXPECT_EQ(
        countOf(r.output, "Boolean DockController::ArrayValidation(const __CFString*, CFIndex*) : CFURLGetFSRef()"),
        1u);
    EXPECT_EQ(countOf(r.output, "Boolean DockController::AppendNewTileToDockArray(const __CFString*, CFIndex) : "
                                "CFURLGetFSRef()"),
              1u);
    EXPECT_EQ(countOf(r.output, kCore + " : AppendNewTileToDockArray()"), 1u);
}

// Whatever stops the work, the preferences file must stay the same byte for byte and no restart
// may be tried. The step gives its own message in all three cases, even where an empty target list
// causes none from the setup.
TEST_F(DockEditorTest, NothingHappensWhenNotReadyOrWithNoTargets) {
    struct Case {
        const char *what;
        bool config, others;
        std::vector<std::string> targets;
        std::string message;
    };
    const Case cases[] = {
        {"no persistent-others",
         true,
         false,
         {"Target"},
         "Boolean DockController::SetupInstance() : CFPreferencesCopyValue()"},
        {"no configuration",
         false,
         true,
         {"Target"},
         "Boolean DockController::SetupInstance() : CFBundleCopyResourceURL()"},
        {"empty targets", true, true, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setDock({tile("A")}, c.others);
        std::vector<std::string> targets;
        for (const auto &name : c.targets)
            targets.push_back(appPath(name));
        std::string config = app + "/Contents/Resources/Configuration/DockController.plist";
        // The cases share one bundle, so a file written by the case before has to be removed when
        // none is wanted.
        if (c.config)
            setTargets(targets);
        else
            removeAll(config);
        // Taken after the setup has written the file, so a difference later can come from the step
        // alone.
        std::string before = readFile(prefs);
        RunResult r = runStep();
        EXPECT_EQ(readFile(prefs), before);
        if (!c.message.empty()) {
            EXPECT_EQ(countOf(r.output, c.message), 1u) << r.output;
            EXPECT_EQ(countOf(r.output, "DockController::DockController() : SetupInstance()"), 1u);
        }
        EXPECT_EQ(countOf(r.output, "RestartDock"), 0u) << r.output;
        EXPECT_EQ(countOf(r.output, kStep + " : DockController::AppendTargetsToAppsArray()"), 1u);
    }
}

TEST_F(DockEditorTest, DebugOutputIsOffWithoutAMarker) {
    removeAll(home + "/_DEBUG");
    setDock({tile("A")});
    setTargets({appPath("Target")});
    RunResult r = runStep();
    EXPECT_EQ(join(labels()), "A Target");
    EXPECT_EQ(countOf(r.output, "DockController::"), 0u) << r.output;
}

// The Dock runs under its supervisor, quits on DockEditor's request and comes
// back showing the new tile; a second run leaves one tile per target.
TEST_F(DockEditorTest, RestartsTheDockWhichShowsTheNewTile) {
    X_REQUIRE_SESSION_BUS();
    setDock({tile("A"), tile("Target"), tile("B")});
    setTargets({appPath("Target"), appPath("New")});
    const char *display = std::getenv("DISPLAY");
    // With a display the Dock is shown on it for the picture below; otherwise it runs offscreen.
    const bool onDisplay = display && *display;
    std::map<std::string, std::string> dockEnv = {{"QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen"}};
    RunningDock dock(home, tmp / "supervisor.log", dockEnv);
    const int first = dock.waitForStartAfter(0);
    ASSERT_NE(first, 0) << dock.log();
    EXPECT_EQ(tilesOf(RunningDock::state()).size(), 3u);

    RunResult r = runStep();
    // No message naming RestartDock means that none of its calls reported an error.
    EXPECT_EQ(countOf(r.output, "RestartDock"), 0u) << r.output;
    // Restarted once: the Dock quit once on request (a Dock that could not
    // reach the display at start is not counted) and a later one answers.
    const int second = dock.waitForStartAfter(first);
    ASSERT_NE(second, 0) << dock.log() << r.output;
    EXPECT_EQ(countOf(dock.log(), ": status 0 after"), 1u) << dock.log();
    std::vector<std::string> tiles = tilesOf(RunningDock::state());
    // Target replaces its old tile at index 1, and New follows the three old ones at index 3.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[1], "tile 1\tTarget\t" + appPath("Target"));
    EXPECT_EQ(tiles[3], "tile 1\tNew\t" + appPath("New"));

    if (onDisplay) {
        ::mkdir(X_TEST_ARTIFACTS, 0755);
        std::string shot = std::string(X_TEST_ARTIFACTS) + "/dock.png";
        RunResult s = run({"/usr/bin/import", "-window", "root", shot});
        EXPECT_EQ(s.status, 0) << s.output;
        EXPECT_TRUE(exists(shot));
    }

    // Once more: the tiles it made are replaced, one tile per target.
    runStep();
    ASSERT_NE(dock.waitForStartAfter(second), 0) << dock.log();
    // The log covers both runs, hence 2.
    EXPECT_EQ(countOf(dock.log(), ": status 0 after"), 2u) << dock.log();
    EXPECT_EQ(join(labels()), "A Target B New");
    EXPECT_EQ(tilesOf(RunningDock::state()).size(), 4u);
}

// The repair of the preferences file's owner runs as root on a home that its
// user controls: links planted there are never followed.
TEST_F(DockEditorTest, PrivilegesAreRepairedOnlyOnTheUsersOwnFile) {
    // Changing owners needs root, and the files the test writes start out as root's.
    if (!isRoot()) GTEST_SKIP() << "the owner repair is tested as root";
    passwd *user = getpwnam("daemon");
    group *grp = getgrnam("daemon");
    if (!user || !grp) GTEST_SKIP() << "no user and group \"daemon\" on this system";
    const uid_t uid = user->pw_uid;
    const gid_t gid = grp->gr_gid;
    setTargets({appPath("Target")});
    std::string outside = tmp / "outside";

    struct Case {
        const char *what;
        std::function<void()> plant;
        bool homeOwned;
        std::string checked; // the file whose owner and mode are looked at
        bool repaired;
    };
    // Starts each case from plain folders, removing a link the last case put in their place.
    auto reset = [&] {
        removeAll(home + "/Library");
        removeAll(outside);
        makeFolder(home + "/Library");
        makeFolder(home + "/Library/Preferences");
        makeFolder(outside);
    };
    const std::string pref = "/Library/Preferences/com.apple.dock.plist";
    const Case cases[] = {
        {"the user's own file", [&] { setDock({tile("A")}); }, true, home + pref, true},
        {"a home that belongs to another user", [&] { setDock({tile("A")}); }, false, home + pref, false},
        {"Library/Preferences is a link out of the home",
         [&] {
             removeAll(home + "/Library/Preferences");
             // A failed assertion in here leaves the lambda alone; the loop goes on.
             ASSERT_EQ(symlink(outside.c_str(), (home + "/Library/Preferences").c_str()), 0);
             // Written through the link, so the file lies in outside.
             setDock({tile("A")});
         },
         true, outside + "/com.apple.dock.plist", false},
        {"Library is a link out of the home",
         [&] {
             removeAll(home + "/Library");
             // Made first, so that Library/Preferences still exists when reached through the link.
             makeFolder(outside + "/Preferences");
             ASSERT_EQ(symlink(outside.c_str(), (home + "/Library").c_str()), 0);
             setDock({tile("A")});
         },
         true, outside + "/Preferences/com.apple.dock.plist", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.plant();
        // The file starts as 0644 and owned by root, so a repair shows in both mode and owner.
        ASSERT_EQ(chmod(c.checked.c_str(), 0644), 0);
        // In the first two cases the file is set up alike and the owner of the home alone decides
        // whether the repair is expected.
        ASSERT_EQ(chown(home.c_str(), c.homeOwned ? uid : 0, c.homeOwned ? gid : 0), 0);
        runStep(1, {{"USER", "daemon"}});
        // The list is edited in each case; what differs is the repair alone.
        EXPECT_EQ(join(labels()), "A Target");
        struct stat st;
        // lstat does not follow links, so a link in the file's place would fail the next check.
        ASSERT_EQ(lstat(c.checked.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (c.repaired) {
            EXPECT_EQ(st.st_uid, uid);
            EXPECT_EQ(st.st_gid, gid);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        } else {
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
    }

    // A link planted as the file itself: the file outside stays as it was.
    reset();
    ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
    // The list is written to the target first, and the link then takes the name of the preferences
    // file.
    writePlist(outside + "/target.plist", dockPreferences({tile("A")}));
    ASSERT_EQ(chmod((outside + "/target.plist").c_str(), 0644), 0);
    ASSERT_EQ(symlink((outside + "/target.plist").c_str(), prefs.c_str()), 0);
    runStep(1, {{"USER", "daemon"}});
    struct stat st;
    // Looks at the target by its own path, whatever has become of the link.
    ASSERT_EQ(stat((outside + "/target.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace
