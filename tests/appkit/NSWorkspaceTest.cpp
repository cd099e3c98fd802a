// Opening files with the application that claims them.
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <AppKit/NSWorkspace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace xtest;

namespace {

// Runs NSWorkspace against throwaway application bundles that write what they are asked to open
// into a record file. The fixture points the environment variables used in the search at folders
// below a temporary directory, and ScopedEnv undoes this afterwards. Tests place bundles in those
// folders, ask the shared workspace to find, open or launch, and then read the record. The
// applications run as separate processes, so a true answer from openFile does not mean the record
// is written yet, and recorded() waits for it.
NSString *S(const std::string &s) { return NSString::stringWithUTF8(s); }

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    void set(const std::string &name, const char *value) {
        // Saves a value the first time a name is set and not again. SetUp unsets DISPLAY and a
        // test may then set it to ":99"; the destructor must still bring back the value from
        // before SetUp.
        if (!saved_.count(name)) {
            const char *old = std::getenv(name.c_str());
            // An empty optional means the variable was not set, which differs from being set to an
            // empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // setenv copies its arguments, so callers may pass c_str() of a temporary.
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        for (const auto &[name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class WorkspaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        apps = tmp / "apps";
        makeFolder(apps);
        makeFolder(tmp / "home");
        makeFolder(tmp / "system");
        makeFolder(tmp / "emptybin");
        // Set before any lookup, so that applications installed on the machine cannot answer for
        // the test's own.
        env.set("X_APPLICATION_PATH", apps.c_str());
        env.set("HOME", (tmp / "home").c_str());
        env.set("X_SYSTEM_APPLICATIONS", (tmp / "system").c_str());
        // Nothing else may open what no test application claims.
        env.set("PATH", (tmp / "emptybin").c_str());
        env.set("DISPLAY", nullptr);
        env.set("WAYLAND_DISPLAY", nullptr);
        ws = NSWorkspace::sharedWorkspace();
    }
    // Waits until the record holds at least atLeast newlines, then splits it into lines: "a\nb\n"
    // gives {"a", "b"}. If the wait runs out, the lines found so far come back and the caller's
    // comparison fails.
    std::vector<std::string> recorded(const std::string &record, size_t atLeast) {
        waitFor([&] { return countOf(readFile(record), "\n") >= atLeast; });
        std::vector<std::string> lines;
        std::string text = readFile(record);
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            lines.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        return lines;
    }
    rt::AutoreleasePool pool;
    TempDir tmp;
    // Declared after tmp and so destroyed before it: the variables stop naming the temporary
    // folders while those still exist.
    ScopedEnv env;
    std::string apps;
    NSWorkspace *ws = nullptr;
};

TEST_F(WorkspaceTest, TheClaimingApplicationOpensTheFile) {
    std::string record = tmp / "record";
    // The claim is spelled "FaTest" and the files end in "fatest" and "FATEST", so the match has
    // to ignore case.
    makeRecorderApp(apps + "/Recorder.app", {"FaTest"}, record);
    writeFile(tmp / "one.fatest", "1");
    writeFile(tmp / "Two Words.FATEST", "2");
    EXPECT_TRUE(ws->openFile(S(tmp / "one.fatest")));
    EXPECT_TRUE(ws->openFile(S(tmp / "Two Words.FATEST")));
    auto lines = recorded(record, 2);
    // The two openings may be recorded in either order. After sorting, "Two Words" comes first
    // because upper case letters sort before lower case ones.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{tmp / "Two Words.FATEST", tmp / "one.fatest"}));
}

TEST_F(WorkspaceTest, ClaimsAndSearchOrder) {
    // "*" claims everything but loses to a claim of the extension itself;
    // an entry with the role "None" claims nothing; earlier folders win.
    makeRecorderApp(apps + "/AAA Any.app", {"*"}, tmp / "any");
    makeRecorderApp(apps + "/Specific.app", {"fatest"}, tmp / "specific");
    makeRecorderApp(apps + "/Mute.app", {"mute"}, tmp / "mute", "None");
    makeFolder(tmp / "home/Applications");
    // Also claims "fatest", yet x.fatest must go to Specific.app, whose folder is searched
    // earlier.
    makeRecorderApp(tmp / "home/Applications/Later.app", {"fatest", "later"}, tmp / "later");
    makeRecorderApp(tmp / "system/System.app", {"system"}, tmp / "system-record");
    struct Case {
        const char *file;
        std::string app; // empty: nothing claims it
    };
    for (const Case &c : {Case{"x.fatest", apps + "/Specific.app"}, Case{"x.other", apps + "/AAA Any.app"},
                          Case{"x.mute", apps + "/AAA Any.app"}, Case{"x.later", tmp / "home/Applications/Later.app"},
                          Case{"x.system", tmp / "system/System.app"}}) {
        // None of these files is created: the answer depends on the name alone.
        NSString *app = ws->applicationForFile(S(tmp / c.file));
        EXPECT_EQ(app ? app->utf8() : std::string(), c.app) << c.file;
    }
    std::vector<std::string> folders;
    for (id f : *ws->applicationFolders())
        folders.push_back(XCast<NSString>(f)->utf8());
    EXPECT_EQ(folders, (std::vector<std::string>{apps, tmp / "home/Applications", tmp / "system"}));
}

TEST_F(WorkspaceTest, NothingToOpenWithAnswersNo) {
    writeFile(tmp / "x.unclaimed", "x");
    EXPECT_FALSE(ws->openFile(S(tmp / "x.unclaimed")));
    EXPECT_FALSE(ws->openFile(S(tmp / "missing.fatest")));
    EXPECT_FALSE(ws->openFile(nullptr));
    // An application whose executable is missing cannot open anything.
    makeRecorderApp(apps + "/Broken.app", {"broken"}, tmp / "broken");
    ::unlink((apps + "/Broken.app/Contents/MacOS/Broken").c_str());
    // The file exists and its extension is claimed, so the missing executable is what makes
    // openFile answer no.
    writeFile(tmp / "x.broken", "x");
    EXPECT_FALSE(ws->openFile(S(tmp / "x.broken")));
}

TEST_F(WorkspaceTest, TheDesktopOpenerTakesWhatNoApplicationClaims) {
    std::string record = tmp / "opener-record";
    // Stands in for the desktop's opener and appends its first argument to the record. PATH names
    // just this folder, so the script relies on /bin/sh by its full path and on the shell's own
    // printf.
    writeFile(tmp / "emptybin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n", 0755);
    writeFile(tmp / "x.unclaimed", "x");
    EXPECT_FALSE(ws->openFile(S(tmp / "x.unclaimed"))); // no display
    env.set("DISPLAY", ":99");
    EXPECT_TRUE(ws->openFile(S(tmp / "x.unclaimed")));
    EXPECT_EQ(recorded(record, 1), (std::vector<std::string>{tmp / "x.unclaimed"}));
}

TEST_F(WorkspaceTest, NamedApplicationsAndLaunching) {
    std::string record = tmp / "record";
    makeRecorderApp(apps + "/Recorder.app", {"fatest"}, record);
    ASSERT_TRUE(ws->fullPathForApplication(S("Recorder")));
    EXPECT_EQ(ws->fullPathForApplication(S("Recorder"))->utf8(), apps + "/Recorder.app");
    EXPECT_EQ(ws->fullPathForApplication(S("recorder.app"))->utf8(), apps + "/Recorder.app");
    EXPECT_FALSE(ws->fullPathForApplication(S("Nobody")));
    writeFile(tmp / "plain.txt", "x");
    // Recorder claims "fatest" and not "txt": naming the application bypasses the claims.
    EXPECT_TRUE(ws->openFile(S(tmp / "plain.txt"), S("Recorder")));
    EXPECT_EQ(recorded(record, 1), (std::vector<std::string>{tmp / "plain.txt"}));
    EXPECT_TRUE(ws->launchApplication(S("Recorder")));
    // A launch without a file is recorded as "(launched)", the second line after the path of
    // plain.txt.
    EXPECT_EQ(recorded(record, 2).back(), "(launched)");
    // Opening an application bundle launches it.
    EXPECT_TRUE(ws->openFile(S(apps + "/Recorder.app")));
    EXPECT_EQ(recorded(record, 3).back(), "(launched)");
    EXPECT_FALSE(ws->launchApplication(S("Nobody")));
}

} // namespace
