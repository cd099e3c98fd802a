// FileActions through the real bundle in an installer: phases, placeholders,
// permissions, replacing, opening, and the faults of a copy.
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace xtest;

namespace {

// Copies a whole test installer into a temporary folder, writes preferences into the FileActions
// bundle inside that copy, runs the installer with a script of FileActions steps and checks the
// files and the log it leaves. Copy describes an entry, setPreferences writes the entries and
// runSteps makes a step of each refCon; preferences have to be written before the run, because a
// separate process reads them. The fault tests add small or read-only file systems and a file
// lease, to see that an old destination outlives a copy that fails.
const std::string kInstallerName = "FileActionsTestInstaller";
// Starts the bundle's own messages. The line "FileManager called." comes without it, so a test can
// show that a phase was called and yet reported nothing.
const std::string kName = "FileActions.bundle: ";

// One "FileCopy" entry: Copy(source, destination).replacing(true).permissions("644", 1).
struct Copy {
    Copy(std::vector<std::string> from, std::vector<std::string> to)
        : source(std::move(from)), destination(std::move(to)) {}
    Copy &replacing(bool r) {
        replace = r;
        return *this;
    }
    // A missing value or type still writes the permissions dictionary, only without that key, so
    // an incomplete entry can be told from one with no permissions at all.
    Copy &withPermissions(std::optional<std::string> v, std::optional<int> t) {
        permissions = true;
        value = std::move(v);
        type = t;
        return *this;
    }

    std::vector<std::string> source, destination;
    // Left unset, the key is not written, which is a case of its own beside an explicit false.
    std::optional<bool> replace;
    bool permissions = false;
    std::optional<std::string> value;
    std::optional<int> type;

    std::string plist() const {
        std::vector<std::pair<std::string, std::string>> e = {{"source", plStrings(source)},
                                                              {"destination", plStrings(destination)}};
        if (replace) e.emplace_back("replace", plBool(*replace));
        if (permissions) {
            std::vector<std::pair<std::string, std::string>> p;
            if (value) p.emplace_back("value", plString(*value));
            if (type) p.emplace_back("type", plInteger(*type));
            e.emplace_back("permissions", plDict(p));
        }
        return plDict(e);
    }
};

// Components of an absolute path: "/", then each name.
std::vector<std::string> componentsOf(const std::string &path, std::vector<std::string> more = {}) {
    std::vector<std::string> c = {"/"};
    // The first character is taken to be the slash and is skipped unread. "/a/b" gives "/", "a",
    // "b"; a slash at the end adds nothing, because at has then reached the size, but a doubled
    // slash would give an empty name.
    for (size_t at = 1; at < path.size();) {
        size_t slash = path.find('/', at);
        c.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    c.insert(c.end(), more.begin(), more.end());
    return c;
}

class FileActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        disk = tmp / "Disk";
        makeFolder(disk);
        makeFolder(tmp / "home");
        makeFolder(tmp / "apps");
        makeFolder(tmp / "bin");
        // The app lies directly in disk, so __APPDIR__ in an entry comes out as disk in the paths
        // the tests check.
        app = disk + "/" + kInstallerName + ".app";
        // Each test gets its own installer, so rewriting or deleting its preferences does not
        // touch the built one. The -a keeps modes and links as they were built.
        RunResult copied = run({"/bin/cp", "-a", X_TEST_INSTALLER, app});
        ASSERT_EQ(copied.status, 0) << copied.output;
        prefs = app + "/Contents/PlugIns/FileActions.bundle/Contents/Resources/Preferences.plist";
    }

    // Replaces the whole file, so nothing of an earlier call stays in force. A list that is not
    // given is written as an empty array or dictionary, not left out; a test that wants no
    // preferences has to delete the file.
    void setPreferences(const std::vector<Copy> &copies, const std::vector<std::vector<std::string>> &opens = {},
                        const std::vector<std::pair<std::string, std::string>> &languages = {}) {
        std::vector<std::string> c, o;
        for (const auto &copy : copies)
            c.push_back(copy.plist());
        for (const auto &open : opens)
            o.push_back(plStrings(open));
        std::vector<std::pair<std::string, std::string>> lang;
        for (const auto &[code, folder] : languages)
            lang.emplace_back(code, plString(folder));
        writePlist(prefs, plDict({{"FileCopy", plArray(c)}, {"FileOpen", plArray(o)}, {"LANG-LPROJ", plDict(lang)}}));
    }

    // Runs the installer with one FileActions step per refCon.
    RunResult runSteps(const std::vector<int> &refCons, std::map<std::string, std::string> env = {},
                       const std::function<void()> &whileRunning = {}) {
        std::vector<std::string> steps;
        for (int r : refCons)
            steps.push_back(plDict({{"PlugIn", plString("FileActions")}, {"RefCon", plInteger(r)}}));
        std::string script = tmp / "script.plist";
        writePlist(script, plDict({{"Name", plString("FileActions test")}, {"Steps", plArray(steps)}}));
        // These are defaults, and env is laid over them afterwards. The offscreen platform and the
        // empty display variables keep a run off a real screen, PATH names a folder that the
        // fixture leaves empty so that programs are not found by name, and HOME and the
        // application folders stay under tmp.
        std::map<std::string, std::string> all = {{"QT_QPA_PLATFORM", "offscreen"},
                                                  {"HOME", tmp / "home"},
                                                  {"X_APPLICATION_PATH", tmp / "apps"},
                                                  {"X_SYSTEM_APPLICATIONS", tmp / "apps"},
                                                  {"PATH", tmp / "bin"},
                                                  {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"Zv_language", ""}};
        for (const auto &[k, v] : env)
            all[k] = v;
        RunResult r =
            run({app + "/Contents/MacOS/" + kInstallerName, "--no-window", "--script", script}, all, 120, whileRunning);
        // A run has to end with status 0 even when copies in it fail, so faults are looked for in
        // the log and the files. This is EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(r.status, 0) << r.output;
        if (std::getenv("X_TEST_VERBOSE")) std::fputs(r.output.c_str(), stdout);
        return r;
    }

    TempDir tmp;
    std::string disk, app, prefs;
};

TEST_F(FileActionsTest, ArmedInOnePhaseAndRunInALaterOne) {
    writeFile(disk + "/source.txt", "new");
    writeFile(disk + "/doc.fatest", "doc");
    // The recorder claims the extension fatest and adds the path of each document it is given to
    // opened, one per line.
    makeRecorderApp(tmp / "apps/Recorder.app", {"fatest"}, tmp / "opened");
    setPreferences({Copy({"__APPDIR__", "source.txt"}, {"__APPDIR__", "copy.txt"}).replacing(true)},
                   {{"__APPDIR__", "doc.fatest"}});

    // 2 before any 1: only the call itself is logged.
    RunResult early = runSteps({2});
    EXPECT_EQ(countOf(early.output, "FileManager called. (refCon=2)"), 1u);
    EXPECT_EQ(countOf(early.output, "FileManager execute"), 0u);
    EXPECT_EQ(countOf(early.output, kName), 0u);
    EXPECT_FALSE(exists(disk + "/copy.txt"));

    // 2, 1, 2, 2, 3, 0: armed by 1, every later 2 works, 3 does nothing, 0 works at once.
    RunResult r = runSteps({2, 1, 2, 2, 3, 0});
    // Six steps give six call lines, but only the two 2s after the 1 and the final 0 do work,
    // hence three copies and three opens below. The first 2 comes too early and the 3 has no work.
    EXPECT_EQ(countOf(r.output, "FileManager called. (refCon="), 6u);
    EXPECT_EQ(countOf(r.output, "FileManager was enabled."), 1u);
    EXPECT_EQ(countOf(r.output, "FileManager execute copy."), 3u);
    EXPECT_EQ(countOf(r.output, "FileManager execute open."), 3u);
    // find gives the first place of a text, so these two lines compare the first arming, the first
    // copy and the first open, in that order.
    EXPECT_LT(r.output.find("FileManager was enabled."), r.output.find("FileManager execute copy."));
    EXPECT_LT(r.output.find("FileManager execute copy."), r.output.find("FileManager execute open."));
    EXPECT_EQ(readFile(disk + "/copy.txt"), "new");
    EXPECT_EQ(countOf(r.output, "failed"), 0u) << r.output;
    // The recorder is a process of its own and may write after the installer has ended, so the
    // number of lines is waited for before the contents are compared.
    EXPECT_TRUE(waitFor([&] { return countOf(readFile(tmp / "opened"), "\n") == 3; })) << readFile(tmp / "opened");
    EXPECT_EQ(readFile(tmp / "opened"), disk + "/doc.fatest\n" + disk + "/doc.fatest\n" + disk + "/doc.fatest\n");
}

TEST_F(FileActionsTest, PlaceholdersBecomePaths) {
    makeFolder(disk + "/data");
    makeFolder(disk + "/data/Japanese.lproj");
    makeFolder(disk + "/data/English.lproj");
    writeFile(disk + "/data/Japanese.lproj/file.txt", "ja");
    writeFile(disk + "/data/English.lproj/file.txt", "en");
    writeFile(disk + "/data/file.txt", "no folder");
    writeFile(disk + "/data/plain.txt", "plain");
    const std::vector<std::pair<std::string, std::string>> languages = {{"ja", "Japanese.lproj"},
                                                                        {"EN", "English.lproj"}};
    setPreferences({Copy({"__APPDIR__", "data", "__LPROJ__", "file.txt"}, {"__APPDIR__", "out", "__LANG__"}),
                    Copy({"__APPDIR__", "data", "plain.txt"}, {"__APPDIR__", "out", "__LANG__.txt"}),
                    Copy({"__APPDIR__", "data", "plain.txt"}, {"__APPDIR__", "out", "..", "out2", "up.txt"}),
                    Copy({"__APPDIR__", "data", "plain.txt"}, {"~", "home.txt"}),
                    Copy(componentsOf(disk, {"data", "plain.txt"}), componentsOf(disk, {"out", "abs.txt"}))},
                   {}, languages);
    struct Case {
        const char *language; // "" = not set
        std::string file, contents;
        std::vector<std::string> logged, notLogged;
    };
    const std::string noLanguage = kName + "failed to get KVX language. [(NULL)] (use \"EN\")";
    const std::string noFolder = kName + "failed to convert KVX language to resource name.";
    // With no language set, EN takes its place, so English.lproj is the source and out/EN the
    // copy. With fr the language is known but has no entry in the table: __LPROJ__ becomes empty,
    // the source comes down to data/file.txt, and the copy is still named fr. The two log lines
    // tell these cases apart, so each case also lists the line that must not appear.
    for (const Case &c :
         {Case{"ja", "ja", "ja", {}, {noLanguage, noFolder}}, Case{"", "EN", "en", {noLanguage}, {noFolder}},
          Case{"fr", "fr", "no folder", {noFolder}, {noLanguage}}}) {
        SCOPED_TRACE(std::string("Zv_language=") + c.language);
        // The entries do not ask for replacing, so a copy left by the case before would make the
        // next one fail.
        removeAll(disk + "/out");
        removeAll(disk + "/out2");
        removeAll(tmp / "home/home.txt");
        makeFolder(disk + "/out");
        makeFolder(disk + "/out2");
        RunResult r = runSteps({0}, {{"Zv_language", c.language}});
        EXPECT_EQ(readFile(disk + "/out/" + c.file), c.contents);
        // A placeholder counts only as a whole component; as part of a longer name it stays as
        // written.
        EXPECT_EQ(readFile(disk + "/out/__LANG__.txt"), "plain");
        EXPECT_EQ(readFile(disk + "/out2/up.txt"), "plain");
        EXPECT_EQ(readFile(tmp / "home/home.txt"), "plain");
        EXPECT_EQ(readFile(disk + "/out/abs.txt"), "plain");
        for (const auto &line : c.logged)
            EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
        for (const auto &line : c.notLogged)
            EXPECT_EQ(r.output.find(line), std::string::npos) << line;
    }
}

TEST_F(FileActionsTest, PermissionsOfEveryCopiedItem) {
    makeFolder(disk + "/src");
    writeFile(disk + "/src/f600", "x", 0600);
    writeFile(disk + "/src/f644", "x", 0644);
    ASSERT_EQ(::symlink((disk + "/src/f600").c_str(), (disk + "/src/link").c_str()), 0);
    // The modes in the tree all differ from the 0750 asked for below, so an item that was passed
    // over would show.
    makeFolder(disk + "/src/tree", 0700);
    writeFile(disk + "/src/tree/a", "a", 0600);
    makeFolder(disk + "/src/tree/sub", 0700);
    writeFile(disk + "/src/tree/sub/b", "b", 0600);
    makeFolder(disk + "/out");
    auto entry = [](const std::string &from, const std::string &to, std::optional<std::string> value,
                    std::optional<int> type, bool permissions = true) {
        Copy c({"__APPDIR__", "src", from}, {"__APPDIR__", "out", to});
        if (permissions) c.withPermissions(value, type);
        return c;
    };
    setPreferences({
        entry("f600", "type1", "644", 1),
        entry("f644", "type2", "20", 2),
        entry("f600", "type0", "777", 0),
        entry("f600", "novalue", std::nullopt, 1),
        entry("f600", "notoctal", "x755", 1),
        entry("f600", "notype", "777", std::nullopt),
        entry("tree", "tree", "750", 1),
        entry("f600", "nopermissions", std::nullopt, std::nullopt, false),
        entry("f644", "setuid", "4755", 1),
        entry("link", "link", "777", 1),
    });
    RunResult r = runSteps({0});
    struct Expect {
        const char *item;
        mode_t mode;
    };
    // Values are read as octal. Type 2 adds to the mode of the source, 0644 with 020 giving 0664,
    // while type 0 or no type keeps it. A value that is missing or not octal counts as 0, which
    // type 1 then sets. One entry for a folder reaches everything below it, and the 4 in 4755 is
    // kept, so all four octal digits are compared.
    for (Expect e :
         {Expect{"type1", 0644}, Expect{"type2", 0664}, Expect{"type0", 0600}, Expect{"novalue", 0},
          Expect{"notoctal", 0}, Expect{"notype", 0600}, Expect{"tree", 0750}, Expect{"tree/a", 0750},
          Expect{"tree/sub", 0750}, Expect{"tree/sub/b", 0750}, Expect{"nopermissions", 0600}, Expect{"setuid", 04755}})
        EXPECT_EQ(modeOf(disk + "/out/" + e.item), e.mode) << e.item;
    // The link is copied as a link; what it points at keeps its mode.
    EXPECT_EQ(modeOf(disk + "/src/f600"), 0600u);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a plain file.
    ASSERT_EQ(::lstat((disk + "/out/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const char *line : {"set permissions: value=0644 type=1", "set permissions: value=020 type=2",
                             "set permissions: value=0777 type=0", "set permissions: value=00 type=1",
                             "set permissions: value=0750 type=1", "set permissions: value=04755 type=1"})
        EXPECT_NE(r.output.find(kName + line), std::string::npos) << line;
    // Ten entries, of which only nopermissions has no permissions dictionary. The line comes once
    // for an entry and not for each item, so tree adds one and not four.
    EXPECT_EQ(countOf(r.output, "set permissions:"), 9u);
    EXPECT_EQ(countOf(r.output, "failed"), 0u) << r.output;
}

TEST_F(FileActionsTest, ExistingDestinationsAndReplacing) {
    makeFolder(disk + "/new");
    writeFile(disk + "/new/file", "new");
    writeFile(disk + "/single", "new single");
    for (const char *d : {"keep-false", "keep-absent", "replaced"}) {
        makeFolder(disk + "/" + d);
        writeFile(disk + "/" + d + "/old", "old");
    }
    writeFile(disk + "/replaced-file", "old file");
    // A name as long as the file system allows is replaced like any other.
    const std::string longName(255, 'n');
    // 255 bytes is the usual Linux limit for one name, so a working name made by adding something
    // to the destination's name would not fit here.
    writeFile(disk + "/" + longName, "old long");
    // The first two entries meet an existing folder without leave to replace it and fail. The next
    // three replace a folder, a file and the long name. The last three lack a source, a
    // destination folder or any destination, and are skipped even though they ask for replacing.
    setPreferences({Copy({"__APPDIR__", "new"}, {"__APPDIR__", "keep-false"}).replacing(false),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "keep-absent"}),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "replaced"}).replacing(true).withPermissions("700", 1),
                    Copy({"__APPDIR__", "single"}, {"__APPDIR__", "replaced-file"}).replacing(true),
                    Copy({"__APPDIR__", "single"}, {"__APPDIR__", longName}).replacing(true).withPermissions("640", 1),
                    Copy({"__APPDIR__", "missing"}, {"__APPDIR__", "skipped"}).replacing(true),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "no-folder", "skipped"}).replacing(true),
                    Copy({"__APPDIR__", "new"}, {}).replacing(true)});
    // Taken once all the old destinations exist, so that comparing the names after the run shows
    // both a working copy left behind and an item made by a skipped entry.
    std::vector<std::string> before = namesIn(disk);
    RunResult r = runSteps({0});
    for (const char *d : {"keep-false", "keep-absent"}) {
        EXPECT_EQ(namesIn(disk + "/" + d), std::vector<std::string>{"old"}) << d;
        EXPECT_NE(r.output.find(kName + "failed to copy '" + disk + "/new' to '" + disk + "/" + d + "'."),
                  std::string::npos)
            << r.output;
    }
    // Replacing puts the new folder in place of the old one and does not merge them, so old has to
    // be gone.
    EXPECT_EQ(namesIn(disk + "/replaced"), std::vector<std::string>{"file"});
    EXPECT_EQ(modeOf(disk + "/replaced"), 0700u);
    EXPECT_EQ(modeOf(disk + "/replaced/file"), 0700u);
    EXPECT_EQ(readFile(disk + "/replaced-file"), "new single");
    EXPECT_EQ(readFile(disk + "/" + longName), "new single");
    // Nothing is left beside the destinations; skipped entries make nothing and log nothing.
    EXPECT_EQ(namesIn(disk), before);
    EXPECT_EQ(modeOf(disk + "/" + longName), 0640u);
    // One for keep-false and one for keep-absent.
    EXPECT_EQ(countOf(r.output, "failed"), 2u) << r.output;
}

TEST_F(FileActionsTest, OpeningAndMissingPreferences) {
    writeFile(disk + "/x.unclaimed", "x");
    // Nothing here claims the extension unclaimed, so opening the first file fails and is logged.
    // The second file does not exist and is passed over without a line, which is why the count
    // below is one.
    setPreferences({}, {{"__APPDIR__", "x.unclaimed"}, {"__APPDIR__", "missing.unclaimed"}});
    RunResult r = runSteps({0});
    EXPECT_NE(r.output.find(kName + "failed to open '" + disk + "/x.unclaimed'."), std::string::npos) << r.output;
    EXPECT_EQ(countOf(r.output, "failed to open"), 1u);

    ::unlink(prefs.c_str());
    RunResult none = runSteps({0, 1, 2});
    // The line is counted by attempts to load and not by steps: three steps log it four times
    // between them.
    EXPECT_EQ(countOf(none.output, kName + "failed to load 'Preferences.plist'."), 4u) << none.output;
}

// The faults of a copy: the old destination stays whenever the new copy is
// not complete, and nothing is left beside it.
class FileActionsFaultTest : public FileActionsTest {
  protected:
    // Runs before tmp is destroyed, so the mounts are gone when the folder is cleared. The newest
    // goes first, in case one lies inside another, and MNT_DETACH takes a mount away even if
    // something still has it open.
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
    // False means that the test is not run as root or that the system refused, and callers then
    // skip. Only a mount that worked is noted for TearDown.
    bool mountSmall(const std::string &at, const char *size) {
        if (!isRoot()) return false;
        makeFolder(at);
        std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("fileactions-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounts.push_back(at);
        return true;
    }
    void makeOld(const std::string &folder) {
        makeFolder(folder + "/dest");
        writeFile(folder + "/dest/old.txt", "old");
    }
    // Fits only tests whose source is disk/src and whose destination is dest in folder, since the
    // log line is matched with both. namesIn lists hidden names too, so a working copy left beside
    // dest fails the first check.
    void expectOldKept(const std::string &folder, const RunResult &r) {
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"dest"});
        EXPECT_EQ(namesIn(folder + "/dest"), std::vector<std::string>{"old.txt"});
        EXPECT_EQ(readFile(folder + "/dest/old.txt"), "old");
        EXPECT_NE(r.output.find(kName + "failed to copy '" + disk + "/src' to '" + folder + "/dest'."),
                  std::string::npos)
            << r.output;
        // The name the copy was made under stays out of the log.
        EXPECT_EQ(r.output.find(".fileactions-"), std::string::npos) << r.output;
    }
    std::vector<std::string> mounts;
};

TEST_F(FileActionsFaultTest, DestinationFolderThatCannotBeWritten) {
    makeFolder(disk + "/src");
    writeFile(disk + "/src/new.txt", "new");
    std::string ro = tmp / "ro";
    // Root is not held back by the mode 0555, so the folder is made unwritable for root by a
    // read-only mount instead.
    if (isRoot()) {
        if (!mountSmall(ro, "1m")) GTEST_SKIP() << "cannot mount a file system here";
        makeOld(ro);
        // Comes after makeOld, because from here on nothing can be created in the folder.
        ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        makeFolder(ro);
        makeOld(ro);
        ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    }
    // Type 0 changes no mode, but the entry still logs its "set permissions:" line, which serves
    // below as a mark for the order of events.
    setPreferences(
        {Copy({"__APPDIR__", "src"}, componentsOf(ro, {"dest"})).replacing(true).withPermissions("644", 0),
         Copy({"__APPDIR__", "src"}, componentsOf(ro, {"fresh"})).replacing(false).withPermissions("644", 0)});
    RunResult r = runSteps({0});
    expectOldKept(ro, r);
    // The destination that cannot be removed is reported, and then the copy
    // onto it; only the fresh copy reaches the handler's error report.
    size_t removeFailed = r.output.find(kName + "failed to remove '" + ro + "/dest'.");
    EXPECT_NE(removeFailed, std::string::npos) << r.output;
    // find gives the first "set permissions:" line of the whole run, so the failed removal has to
    // come before the permissions of either entry.
    EXPECT_LT(removeFailed, r.output.find("set permissions:"));
    EXPECT_EQ(countOf(r.output, "file process error:"), 1u) << r.output;
    EXPECT_LT(r.output.find("'" + ro + "/dest'."), r.output.find("file process error:"));
    EXPECT_NE(r.output.find(kName + "failed to copy '" + disk + "/src' to '" + ro + "/fresh'."), std::string::npos);
    EXPECT_NE(r.output.find("ToPath = " + ro + "/fresh;"), std::string::npos) << r.output;
}

TEST_F(FileActionsFaultTest, FullDisk) {
    std::string full = tmp / "full";
    if (!mountSmall(full, "256k")) GTEST_SKIP() << "needs root to mount a small file system";
    makeFolder(disk + "/src");
    writeFile(disk + "/src/a-small.txt", "small");
    // This is 2 MiB against a file system of 256 KiB, so the copy must run out of space whatever
    // else it has written.
    writeFile(disk + "/src/b-large.bin", std::string(2u << 20, 'x'));
    makeOld(full);
    setPreferences(
        {Copy({"__APPDIR__", "src"}, componentsOf(full, {"dest"})).replacing(true).withPermissions("644", 0)});
    RunResult r = runSteps({0});
    expectOldKept(full, r);
    EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
    // The handler hears of the failed item under its name at the destination.
    EXPECT_NE(r.output.find("ToPath = " + full + "/dest/b-large.bin;"), std::string::npos) << r.output;
}

TEST_F(FileActionsFaultTest, SourceThatVanishesDuringTheCopy) {
    // The test holds a lease on the first file of the source: the copy stops
    // when it opens that file until the test has removed the rest of the
    // source, so the folder it listed loses an item while being copied.
    makeFolder(disk + "/src");
    writeFile(disk + "/src/a-first.bin", std::string(1u << 20, 'a'));
    makeFolder(disk + "/src/z-later");
    writeFile(disk + "/src/z-later/inner.txt", "inner");
    std::string target = tmp / "target";
    makeFolder(target);
    makeOld(target);
    setPreferences(
        {Copy({"__APPDIR__", "src"}, componentsOf(target, {"dest"})).replacing(true).withPermissions("644", 0)});
    // A write lease is granted only while nobody else has the file open, so it has to be taken
    // before the installer starts.
    int lease = ::open((disk + "/src/a-first.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(lease, 0);
    ::signal(SIGIO, SIG_IGN);
    // The kernel tells the holder of a lease by SIGIO that another process wants the file, and by
    // default that signal ends the process. It is therefore ignored before the lease is asked for.
    if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
        ::close(lease);
        GTEST_SKIP() << "file leases are not offered here";
    }
    bool removed = false;
    RunResult r = runSteps({0}, {}, [&] {
        // The lease reads as F_WRLCK until another process tries to open the file, so any other
        // answer means that the copy is waiting at a-first.bin. The folder has to be removed
        // before F_UNLCK, which lets the waiting open go on. The flag limits this to one time, as
        // the callback may come again while the installer runs.
        if (!removed && ::fcntl(lease, F_GETLEASE) != F_WRLCK) {
            removeAll(disk + "/src/z-later");
            removed = true;
            ::fcntl(lease, F_SETLEASE, F_UNLCK);
        }
    });
    ::close(lease);
    // Shows that the copy did stop at the lease; without it, the failure checked below could have
    // another cause.
    EXPECT_TRUE(removed);
    expectOldKept(target, r);
    EXPECT_NE(r.output.find(kName + "file process error:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("z-later"), std::string::npos);
}

} // namespace

namespace {

// A chain of depth folders named "level-N" below root, made through
// descriptors (the whole path is longer than the system takes at once), with
// a file "leaf" at the bottom; every item gets mode.
void makeDeepTree(const std::string &root, int depth, mode_t mode) {
    makeFolder(root, mode);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each call gets one short name relative to the open parent, and the parent is closed once its
    // child is open, so at most two descriptors are held at any depth.
    for (int i = 0; i < depth; ++i) {
        const std::string name = "level-" + std::to_string(i);
        // A mode that denies the owner writing or searching would stop a run without root at the
        // next level.
        ASSERT_EQ(::mkdirat(fd, name.c_str(), mode), 0) << i;
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(leaf, 0);
    ::close(leaf);
    ::close(fd);
}

// The modes of every folder of such a chain and of its leaf, top first;
// empty where the chain is not whole.
std::vector<mode_t> deepModes(const std::string &root, int depth) {
    std::vector<mode_t> modes;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    // The mode of root itself is not taken: a depth of 2 gives level-0, level-1 and leaf, three
    // modes.
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        const std::string name = "level-" + std::to_string(i);
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
        modes.push_back(st.st_mode & 07777);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // If the folder could not be opened, fd is negative here, which ends the loop and also
        // skips the leaf and the last close.
        fd = next;
    }
    if (fd >= 0 && ::fstatat(fd, "leaf", &st, AT_SYMLINK_NOFOLLOW) == 0) modes.push_back(st.st_mode & 07777);
    if (fd >= 0) ::close(fd);
    // A chain that breaks off gives fewer than depth + 1 modes. Clearing them makes a comparison
    // with a full list fail outright, where a caller might otherwise look only at the levels that
    // were reached.
    if (modes.size() != size_t(depth) + 1) modes.clear();
    return modes;
}

// Keeps the order of namesIn. The test of leftovers compares the result with a sorted list, so it
// relies on that order being sorted.
std::vector<std::string> hiddenStaging(const std::string &folder) {
    std::vector<std::string> found;
    for (const auto &n : namesIn(folder))
        if (n.rfind(".fileactions-", 0) == 0) found.push_back(n);
    return found;
}

// Leaves the work to rm, because the whole path of the deepest items is too long for one system
// call. The result is not checked.
void removeDeep(const std::string &path) { run({"/bin/rm", "-rf", path}); }

} // namespace

// A placeholder that cannot be filled never makes a path name another item:
// such an entry is skipped with a log line, and what is there stays.
TEST_F(FileActionsTest, UnfilledPlaceholderNeverCollapsesOntoAnotherPath) {
    makeFolder(disk + "/new");
    writeFile(disk + "/new/file", "new");
    makeFolder(tmp / "home/Docs");
    writeFile(tmp / "home/Docs/thesis.txt", "years of work");
    // With an empty __LPROJ__ each of these would come down to ~/Docs itself: the third, for
    // example, becomes ~/Docs/x/.., and the fourth goes up from Docs and back into it. As the
    // entries ask for replacing, the thesis would be lost with the folder.
    const std::vector<std::vector<std::string>> destinations = {
        {"~", "Docs", "__LPROJ__"},
        {"~", "Docs", "__LPROJ__", "."},
        {"~", "Docs", "x", "__LPROJ__", ".."},
        {"~", "Docs", "__LPROJ__", "..", "Docs"},
    };
    std::vector<Copy> copies;
    for (const auto &d : destinations)
        copies.push_back(Copy({"__APPDIR__", "new"}, d).replacing(true));
    // A source that would collapse onto the whole installer folder.
    copies.push_back(Copy({"__APPDIR__", "__LPROJ__"}, {"~", "copied"}).replacing(true));
    // Where the empty component does not collapse, the path stays as it is.
    copies.push_back(Copy({"__APPDIR__", "__LPROJ__", "new"}, {"~", "Docs", "kept"}));
    // The table knows only ja and the run below uses fr, so __LPROJ__ stays unfilled. The entry to
    // open would come down to the installer's folder.
    setPreferences(copies, {{"__APPDIR__", "__LPROJ__"}}, {{"ja", "Japanese.lproj"}});
    RunResult r = runSteps({0}, {{"Zv_language", "fr"}});
    EXPECT_EQ(readFile(tmp / "home/Docs/thesis.txt"), "years of work");
    EXPECT_FALSE(exists(tmp / "home/copied"));
    // Without its empty component the source is disk/new, still the item that was meant, so this
    // entry is carried out.
    EXPECT_EQ(readFile(tmp / "home/Docs/kept/file"), "new");
    // Four destinations, the one source and the one entry to open make six lines; the entry for
    // kept adds none.
    EXPECT_EQ(countOf(r.output, "its placeholder could not be filled."), destinations.size() + 2) << r.output;
    EXPECT_NE(r.output.find(kName + "skipped '~/Docs/__LPROJ__': its placeholder could not be filled."),
              std::string::npos)
        << r.output;
    EXPECT_EQ(countOf(r.output, "failed to open"), 0u) << r.output;
}

// Items whose names are not UTF-8 get the configured permissions like any other.
TEST_F(FileActionsTest, PermissionsOfNamesThatAreNotUTF8) {
    makeFolder(disk + "/keys");
    // A hex escape takes in every hex digit that follows it, so the character after \xE9 must not
    // be one; here the dot ends it.
    writeFile(disk + "/keys/cl\xE9.pem", "secret", 0644);
    makeFolder(disk + "/keys/\xFF", 0755);
    writeFile(disk + "/keys/\xFF/x", "x", 0644);
    makeFolder(disk + "/out");
    // The same source is copied once plainly and once with replacing, to a name that is still
    // free, so both ways meet these names.
    setPreferences(
        {Copy({"__APPDIR__", "keys"}, {"__APPDIR__", "out", "keys"}).withPermissions("700", 1),
         Copy({"__APPDIR__", "keys"}, {"__APPDIR__", "out", "again"}).replacing(true).withPermissions("700", 1)});
    RunResult r = runSteps({0});
    // The empty item stands for the copied folder itself.
    for (const char *copy : {"keys", "again"})
        for (const char *item : {"", "/cl\xE9.pem", "/\xFF", "/\xFF/x"})
            EXPECT_EQ(modeOf(disk + "/out/" + copy + item), 0700u) << copy << item;
    EXPECT_EQ(countOf(r.output, "failed"), 0u) << r.output;
}

// Devices, FIFOs and sockets are not copied: the copy reports the item to
// the handler as an error and fails; nothing of it reaches the destination.
TEST_F(FileActionsTest, DevicesFIFOsAndSocketsAreRefused) {
    struct Case {
        const char *what;
        std::function<bool(const std::string &)> make; // makes the item at the path
        bool inFolder;
    };
    const std::vector<Case> cases = {
        {"a FIFO in a folder", [](const std::string &p) { return ::mkfifo(p.c_str(), 0666) == 0; }, true},
        {"a FIFO as the source", [](const std::string &p) { return ::mkfifo(p.c_str(), 0666) == 0; }, false},
        {"a device in a folder",
         [](const std::string &p) { return isRoot() && ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, true},
        {"a device as the source",
         [](const std::string &p) { return isRoot() && ::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a folder, a FIFO or a device under this name, and a new
        // item cannot be made over it.
        removeAll(disk + "/src");
        removeAll(disk + "/out");
        makeFolder(disk + "/out");
        // For a case in a folder, source moves on to the node inside, while the entry below still
        // copies src as a whole. Otherwise the node is src itself.
        std::string source = disk + "/src";
        if (c.inFolder) {
            makeFolder(source);
            writeFile(source + "/a.txt", "a");
            source += "/node";
        }
        // A case whose item cannot be made is passed over, and the others still run.
        if (!c.make(source)) continue; // devices need root
        setPreferences({Copy({"__APPDIR__", "src"}, {"__APPDIR__", "out", "copy"}).withPermissions("666", 1)});
        RunResult r = runSteps({0});
        EXPECT_NE(r.output.find(kName + "file process error:"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(kName + "failed to copy '" + disk + "/src' to '" + disk + "/out/copy'."),
                  std::string::npos)
            << r.output;
        // A refused source must leave nothing at copy. For a folder only the node is looked for,
        // so what becomes of a.txt and the folder is not laid down here.
        EXPECT_FALSE(exists(disk + "/out/copy" + std::string(c.inFolder ? "/node" : "")));
    }
}

// A tree deeper than PATH_MAX and than the descriptors allow for two per
// level: copied, replaced and given its permissions at every depth, and
// nothing hidden is left beside it.
TEST_F(FileActionsTest, DeepTreesAreCopiedReplacedAndGivenTheirPermissions) {
    // Both limits matter: the path passes the 4,096 bytes of PATH_MAX near level 420, and two
    // descriptors a level pass the 1,024 set below only from level 512 on. A smaller depth would
    // leave one of them untested.
    const int depth = 560; // about 5,400 bytes of path, 1,120 descriptors for two a level
    makeDeepTree(disk + "/deep", depth, 0755);
    makeFolder(disk + "/out");
    makeDeepTree(disk + "/out/replaced", depth, 0755);
    setPreferences(
        {Copy({"__APPDIR__", "deep"}, {"__APPDIR__", "out", "copy"}).withPermissions("700", 1),
         Copy({"__APPDIR__", "deep"}, {"__APPDIR__", "out", "replaced"}).replacing(true).withPermissions("750", 1)});
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit is lowered, so the old one can be put back afterwards, and min keeps a
    // limit that is already lower. The installer inherits it, which is why it is set before the
    // run.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RunResult r = runSteps({0});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(deepModes(disk + "/out/copy", depth), std::vector<mode_t>(depth + 1, 0700));
    // The old tree had 0755 throughout, so 0750 at every level shows that the new tree is in its
    // place.
    EXPECT_EQ(deepModes(disk + "/out/replaced", depth), std::vector<mode_t>(depth + 1, 0750));
    EXPECT_EQ(hiddenStaging(disk + "/out"), std::vector<std::string>{});
    // Messages about this tree may hold very long paths, so only the start of the log is printed.
    EXPECT_EQ(countOf(r.output, "failed"), 0u) << r.output.substr(0, 4000);
    removeDeep(disk + "/deep");
    removeDeep(disk + "/out");
}

// What interrupted replaces left beside a destination is removed by the
// next replace there, and only what it can tell is its own and abandoned.
TEST_F(FileActionsTest, LeftoversOfInterruptedReplacesAreRemoved) {
    std::string boot = readFile("/proc/sys/kernel/random/boot_id").substr(0, 8);
    std::string stat = readFile("/proc/self/stat");
    // The second field is the program's name in brackets, which may itself hold spaces or
    // brackets. Counting therefore starts after the last bracket and the space behind it.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // The first word read is field 3, so twenty reads end at field 22, the time the process
    // started, in clock ticks since the boot.
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    const unsigned long long myStart = std::stoull(field);
    // Builds a name from the boot, the pid, the start time in hex and a fixed last part: a pid of
    // 4194303 with the start 77 ends in "-4194303-4d-1234abcd".
    auto name = [](const std::string &b, long pid, unsigned long long start) {
        char text[96];
        std::snprintf(text, sizeof text, ".fileactions-%s-%ld-%llx-%08x", b.c_str(), pid, start, 0x1234abcdu);
        return std::string(text);
    };
    makeFolder(disk + "/new");
    writeFile(disk + "/new/file", "new");
    makeFolder(disk + "/out");
    makeFolder(disk + "/out/dest");
    // Pids are given out again, so a name counts as in use only when the boot, the pid and the
    // start time all fit a running process. Each of these misses in one of the three ways. Pid 1
    // started before this test, so a start 12345 ticks after the test's own cannot belong to it.
    const std::vector<std::string> abandoned = {
        name(boot, 1, myStart + 12345), // a pid that runs, but another process
        name(boot, 4194303, 77),        // a pid that does not run
        name(boot == "00000000" ? "11111111" : "00000000", long(::getpid()), myStart), // an earlier boot
    };
    // The test itself is the running process of the first name, as it waits while the installer
    // works. The third has the full form with ".txt" behind it, so a check of its beginning alone
    // would wrongly remove it.
    const std::vector<std::string> kept = {
        name(boot, long(::getpid()), myStart), // a replace of a running process
        ".fileactions-1234abcd",               // not a name this plug-in gives
        ".fileactions-" + boot + "-1-0-1234abcd.txt",
    };
    for (const auto &n : abandoned) {
        makeFolder(disk + "/out/" + n);
        writeFile(disk + "/out/" + n + "/old", "old");
    }
    for (const auto &n : kept)
        writeFile(disk + "/out/" + n, "keep");
    setPreferences({Copy({"__APPDIR__", "new"}, {"__APPDIR__", "out", "dest"}).replacing(true)});
    RunResult r = runSteps({0});
    EXPECT_EQ(readFile(disk + "/out/dest/file"), "new");
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hiddenStaging(disk + "/out"), expected);
    // One line for each item removed, three here; the kept names add none.
    EXPECT_EQ(countOf(r.output, "left by an interrupted replace."), abandoned.size()) << r.output;
}
