// EC_Debug's three checks, through a copy of the probe installer made for
// each case: its information property list, the folder beside it and the
// home folder are the case's own.
#include "Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace probe;
namespace fs = std::filesystem;

namespace {

// A copy of the probe installer in a folder of its own.
class InstallerCopy {
  public:
    // Builds the smallest bundle the cases need. The information property list is a real copy
    // because cases edit or delete it; the executable and the plug-ins may be shared with the
    // source, so no case should change them.
    InstallerCopy() {
        const fs::path source = fs::path(X_PROBE_APP) / "Contents";
        const fs::path contents = fs::path(app()) / "Contents";
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "Resources");
        fs::copy_file(source / "Info.plist", contents / "Info.plist");
        const fs::path exe = source / "MacOS/ProbeInstaller";
        std::error_code ec;
        // A hard link has no target path to follow, so the program is found inside this copy and
        // its neighbours are this case's own. Linking fails across file systems; the error code
        // form then reports instead of throwing, and the file is copied.
        fs::create_hard_link(exe, contents / "MacOS/ProbeInstaller", ec);
        if (ec) fs::copy_file(exe, contents / "MacOS/ProbeInstaller");
        fs::create_directory_symlink(source / "PlugIns", contents / "PlugIns");
        fs::create_directories(home());
    }
    std::string app() const { return dir_.file("Installer.app"); }
    std::string home() const { return dir_.file("home"); }
    // The application lies directly in dir_, so a name in dir_ is its neighbour. Only the path is
    // formed.
    std::string beside(const std::string &name) const { return dir_.file(name); }
    void addInfoKey(const std::string &keyAndValue) {
        const std::string info = app() + "/Contents/Info.plist";
        std::string plist = readFile(info);
        // The last closing tag is that of the outermost dictionary, as nested ones close earlier.
        // The text goes in unescaped and must be a complete key and value. Without such a tag the
        // insert throws.
        plist.insert(plist.rfind("</dict>"), keyAndValue + "\n");
        writeFile(info, plist);
    }
    void removeInfo() { fs::remove(app() + "/Contents/Info.plist"); }

    // The home folder is passed in, not taken from home(), so that a case can name one that does
    // not exist.
    RunResult run(const Flavor &flavor, const std::string &home, int refCon = 4,
                  std::map<std::string, std::string> env = {}) {
        const std::string scriptPath = dir_.file("script.plist");
        writeFile(scriptPath, script({{flavor.bundle, refCon}}));
        // Set after the caller's entries arrive, so these two values win over any given in env.
        env["HOME"] = home;
        env["X_PROBE_LOG"] = "";
        RunResult r =
            probe::run(app() + "/Contents/MacOS/ProbeInstaller", {"--no-window", "--script", scriptPath}, env);
        // An EXPECT, since the fatal form cannot be used in a function that returns a value. The
        // result still goes back, and the caller's own checks run too.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }

  private:
    TempDir dir_;
};

} // namespace

TEST(DebugOutput, AnyOfTheThreeMarkersTurnsItOn) {
    enum Marker { None, InfoFalse, InfoTrue, BesideApp, BesideAppFolder, InHome };
    struct Case {
        const char *what;
        Marker marker;
        bool on;
    } cases[] = {
        {"no marker", None, false},
        {"_DEBUG false in the Info dictionary", InfoFalse, true},
        {"_DEBUG true in the Info dictionary", InfoTrue, true},
        {"_DEBUG file beside the installer", BesideApp, true},
        {"_DEBUG folder beside the installer", BesideAppFolder, true},
        {"_DEBUG in the home folder", InHome, true},
    };
    // Six cases for each of two flavors give twelve runs; both must decide alike, though their
    // printed prefixes differ.
    for (const Flavor *flavor : {&kProductGate, &kDockEditor}) {
        const std::string printed = flavor == &kProductGate
                                        ? "probe debug output from XPluginStep\n"
                                        : "probe debug output from void XPluginStep(ExternParmBlock*)\n";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(flavor->name) + ": " + c.what);
            // A fresh copy for each case, so a marker from one cannot turn on the next.
            InstallerCopy copy;
            switch (c.marker) {
            case None:
                break;
            case InfoFalse:
                // The value is false, yet the table expects on: the key's presence decides, not
                // what it holds.
                copy.addInfoKey("<key>_DEBUG</key><false/>");
                break;
            case InfoTrue:
                copy.addInfoKey("<key>_DEBUG</key><true/>");
                break;
            case BesideApp:
                writeFile(copy.beside("_DEBUG"), "");
                break;
            case BesideAppFolder:
                // A folder of that name counts just as a file does.
                fs::create_directory(copy.beside("_DEBUG"));
                break;
            case InHome:
                writeFile(copy.home() + "/_DEBUG", "");
                break;
            }
            RunResult r = copy.run(*flavor, copy.home());
            // Output is checked on both streams: the reported flag here, and below whether debug
            // text was really printed, once or not at all.
            EXPECT_EQ(countOf(r.out, c.on ? "debug on=1" : "debug on=0"), 1u) << r.out;
            EXPECT_EQ(countOf(r.err, printed), c.on ? 1u : 0u) << r.err;
            // No check failed, so none wrote a message.
            EXPECT_EQ(countOf(r.err, " : "), 0u) << r.err;
        }
    }
}

TEST(DebugOutput, FailedChecksWriteTheirMessagesWhateverTheSetting) {
    struct Case {
        const Flavor *flavor;
        bool noInfo;
        const char *message;
    } cases[] = {
        {&kProductGate, false, "GetDebugFlagFromHomeDirectory : FSFindFolder()\n"},
        {&kDockEditor, false, "Boolean GetDebugFlagFromHomeDirectory() : FSFindFolder()\n"},
        {&kProductGate, true, "GetDebugFlagFromInstallersInfoPlist : CFBundleGetInfoDictionary()\n"},
        {&kDockEditor, true, "Boolean GetDebugFlagFromInstallersInfoPlist() : CFBundleGetInfoDictionary()\n"},
    };
    // The home folder is missing in all four cases, so the two without the property list also fail
    // the home check; only the message named in the table is counted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        InstallerCopy copy;
        if (c.noInfo) copy.removeInfo();
        // The path below home() is never created, which makes the home folder lookup fail.
        RunResult r = copy.run(*c.flavor, copy.home() + "/missing");
        EXPECT_EQ(countOf(r.err, c.message), 1u) << r.err;
        // A check that fails counts as a no, so the setting stays off although messages were
        // written.
        EXPECT_EQ(countOf(r.out, "debug on=0"), 1u) << r.out;
        EXPECT_EQ(countOf(r.err, "probe debug output"), 0u) << r.err;
    }
}

TEST(DebugOutput, ChecksRunInOrderAndStopAtTheFirstThatAnswersTrue) {
    // The home folder is missing in every case: a home check that is made
    // writes its FSFindFolder message.
    struct Case {
        const char *what;
        bool noInfo, infoKey, beside;
        bool infoMessage, homeMessage, on;
    } cases[] = {
        {"Info key: no later check", false, true, false, false, false, true},
        {"marker beside: no home check", false, false, true, false, false, true},
        {"no Info dictionary, marker beside", true, false, true, true, false, true},
        {"nothing: all three made", true, false, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InstallerCopy copy;
        if (c.noInfo) copy.removeInfo();
        // A string this time, neither true nor false, and it still turns the setting on.
        if (c.infoKey) copy.addInfoKey("<key>_DEBUG</key><string>yes</string>");
        if (c.beside) writeFile(copy.beside("_DEBUG"), "");
        RunResult r = copy.run(kProductGate, copy.home() + "/missing");
        // Positions are kept, not counts, because the order of the two messages matters below.
        const size_t info = r.err.find("GetDebugFlagFromInstallersInfoPlist : CFBundleGetInfoDictionary()\n"),
                     home = r.err.find("GetDebugFlagFromHomeDirectory : FSFindFolder()\n");
        EXPECT_EQ(info != std::string::npos, c.infoMessage) << r.err;
        EXPECT_EQ(home != std::string::npos, c.homeMessage) << r.err;
        // Order means something only when both were found, as in the last row; a missing one would
        // be npos, the largest value.
        if (c.infoMessage && c.homeMessage) {
            EXPECT_LT(info, home);
        }
        EXPECT_EQ(countOf(r.out, c.on ? "debug on=1" : "debug on=0"), 1u) << r.out;
    }
}

TEST(DebugOutput, EachObjectDecidesOnceWhenItIsMade) {
    // A marker that appears after the first object was made turns only the
    // second one on.
    for (const Flavor *flavor : {&kProductGate, &kDockEditor}) {
        SCOPED_TRACE(flavor->name);
        InstallerCopy copy;
        // The marker does not exist when the program starts. Its path is handed over in the
        // environment, so that it can appear between the making of the two objects.
        RunResult r = copy.run(*flavor, copy.home(), 6, {{"X_PROBE_MARKER", copy.home() + "/_DEBUG"}});
        EXPECT_EQ(countOf(r.out, "debug first=0 second=1"), 1u) << r.out;
        // Matched without the line end, so that even a partial line from the first object would
        // count. It must stay silent although the marker exists by the end.
        EXPECT_EQ(countOf(r.err, "probe output of the first object"), 0u) << r.err;
        EXPECT_EQ(countOf(r.err, "probe output of the second object\n"), 1u) << r.err;
    }
}
