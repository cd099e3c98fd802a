// FileActions through the real bundle in an installer: phases, placeholders,
// permissions, replacing, opening, and the faults of a copy.
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

using namespace xtest;

namespace {

const std::string kInstallerName = "FileActionsTestInstaller";
const std::string kName = "FileActions.bundle: ";

// One "FileCopy" entry: Copy(source, destination).replacing(true).permissions("644", 1).
struct Copy {
    Copy(std::vector<std::string> from, std::vector<std::string> to)
        : source(std::move(from)), destination(std::move(to)) {}
    Copy &replacing(bool r) {
        replace = r;
        return *this;
    }
    Copy &withPermissions(std::optional<std::string> v, std::optional<int> t) {
        permissions = true;
        value = std::move(v);
        type = t;
        return *this;
    }

    std::vector<std::string> source, destination;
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
        app = disk + "/" + kInstallerName + ".app";
        RunResult copied = run({"/bin/cp", "-a", X_TEST_INSTALLER, app});
        ASSERT_EQ(copied.status, 0) << copied.output;
        prefs = app + "/Contents/PlugIns/FileActions.bundle/Contents/Resources/Preferences.plist";
    }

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
    EXPECT_EQ(countOf(r.output, "FileManager called. (refCon="), 6u);
    EXPECT_EQ(countOf(r.output, "FileManager was enabled."), 1u);
    EXPECT_EQ(countOf(r.output, "FileManager execute copy."), 3u);
    EXPECT_EQ(countOf(r.output, "FileManager execute open."), 3u);
    EXPECT_LT(r.output.find("FileManager was enabled."), r.output.find("FileManager execute copy."));
    EXPECT_LT(r.output.find("FileManager execute copy."), r.output.find("FileManager execute open."));
    EXPECT_EQ(readFile(disk + "/copy.txt"), "new");
    EXPECT_EQ(countOf(r.output, "failed"), 0u) << r.output;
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
    for (const Case &c :
         {Case{"ja", "ja", "ja", {}, {noLanguage, noFolder}}, Case{"", "EN", "en", {noLanguage}, {noFolder}},
          Case{"fr", "fr", "no folder", {noFolder}, {noLanguage}}}) {
        SCOPED_TRACE(std::string("Zv_language=") + c.language);
        removeAll(disk + "/out");
        removeAll(disk + "/out2");
        removeAll(tmp / "home/home.txt");
        makeFolder(disk + "/out");
        makeFolder(disk + "/out2");
        RunResult r = runSteps({0}, {{"Zv_language", c.language}});
        EXPECT_EQ(readFile(disk + "/out/" + c.file), c.contents);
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
    for (Expect e :
         {Expect{"type1", 0644}, Expect{"type2", 0664}, Expect{"type0", 0600}, Expect{"novalue", 0},
          Expect{"notoctal", 0}, Expect{"notype", 0600}, Expect{"tree", 0750}, Expect{"tree/a", 0750},
          Expect{"tree/sub", 0750}, Expect{"tree/sub/b", 0750}, Expect{"nopermissions", 0600}, Expect{"setuid", 04755}})
        EXPECT_EQ(modeOf(disk + "/out/" + e.item), e.mode) << e.item;
    // The link is copied as a link; what it points at keeps its mode.
    EXPECT_EQ(modeOf(disk + "/src/f600"), 0600u);
    struct stat st;
    ASSERT_EQ(::lstat((disk + "/out/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const char *line : {"set permissions: value=0644 type=1", "set permissions: value=020 type=2",
                             "set permissions: value=0777 type=0", "set permissions: value=00 type=1",
                             "set permissions: value=0750 type=1", "set permissions: value=04755 type=1"})
        EXPECT_NE(r.output.find(kName + line), std::string::npos) << line;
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
    writeFile(disk + "/" + longName, "old long");
    setPreferences({Copy({"__APPDIR__", "new"}, {"__APPDIR__", "keep-false"}).replacing(false),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "keep-absent"}),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "replaced"}).replacing(true).withPermissions("700", 1),
                    Copy({"__APPDIR__", "single"}, {"__APPDIR__", "replaced-file"}).replacing(true),
                    Copy({"__APPDIR__", "single"}, {"__APPDIR__", longName}).replacing(true).withPermissions("640", 1),
                    Copy({"__APPDIR__", "missing"}, {"__APPDIR__", "skipped"}).replacing(true),
                    Copy({"__APPDIR__", "new"}, {"__APPDIR__", "no-folder", "skipped"}).replacing(true),
                    Copy({"__APPDIR__", "new"}, {}).replacing(true)});
    std::vector<std::string> before = namesIn(disk);
    RunResult r = runSteps({0});
    for (const char *d : {"keep-false", "keep-absent"}) {
        EXPECT_EQ(namesIn(disk + "/" + d), std::vector<std::string>{"old"}) << d;
        EXPECT_NE(r.output.find(kName + "failed to copy '" + disk + "/new' to '" + disk + "/" + d + "'."),
                  std::string::npos)
            << r.output;
    }
    EXPECT_EQ(namesIn(disk + "/replaced"), std::vector<std::string>{"file"});
    EXPECT_EQ(modeOf(disk + "/replaced"), 0700u);
    EXPECT_EQ(modeOf(disk + "/replaced/file"), 0700u);
    EXPECT_EQ(readFile(disk + "/replaced-file"), "new single");
    EXPECT_EQ(readFile(disk + "/" + longName), "new single");
    // Nothing is left beside the destinations; skipped entries make nothing and log nothing.
    EXPECT_EQ(namesIn(disk), before);
    EXPECT_EQ(modeOf(disk + "/" + longName), 0640u);
    EXPECT_EQ(countOf(r.output, "failed"), 2u) << r.output;
}

TEST_F(FileActionsTest, OpeningAndMissingPreferences) {
    writeFile(disk + "/x.unclaimed", "x");
    setPreferences({}, {{"__APPDIR__", "x.unclaimed"}, {"__APPDIR__", "missing.unclaimed"}});
    RunResult r = runSteps({0});
    EXPECT_NE(r.output.find(kName + "failed to open '" + disk + "/x.unclaimed'."), std::string::npos) << r.output;
    EXPECT_EQ(countOf(r.output, "failed to open"), 1u);

    ::unlink(prefs.c_str());
    RunResult none = runSteps({0, 1, 2});
    EXPECT_EQ(countOf(none.output, kName + "failed to load 'Preferences.plist'."), 4u) << none.output;
}

// The faults of a copy: the old destination stays whenever the new copy is
// not complete, and nothing is left beside it.
class FileActionsFaultTest : public FileActionsTest {
  protected:
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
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
    if (isRoot()) {
        if (!mountSmall(ro, "1m")) GTEST_SKIP() << "cannot mount a file system here";
        makeOld(ro);
        ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        makeFolder(ro);
        makeOld(ro);
        ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    }
    setPreferences(
        {Copy({"__APPDIR__", "src"}, componentsOf(ro, {"dest"})).replacing(true).withPermissions("644", 0),
         Copy({"__APPDIR__", "src"}, componentsOf(ro, {"fresh"})).replacing(false).withPermissions("644", 0)});
    RunResult r = runSteps({0});
    expectOldKept(ro, r);
    // The destination that cannot be removed is reported, and then the copy
    // onto it; only the fresh copy reaches the handler's error report.
    size_t removeFailed = r.output.find(kName + "failed to remove '" + ro + "/dest'.");
    EXPECT_NE(removeFailed, std::string::npos) << r.output;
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
    int lease = ::open((disk + "/src/a-first.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(lease, 0);
    ::signal(SIGIO, SIG_IGN);
    if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
        ::close(lease);
        GTEST_SKIP() << "file leases are not offered here";
    }
    bool removed = false;
    RunResult r = runSteps({0}, {}, [&] {
        if (!removed && ::fcntl(lease, F_GETLEASE) != F_WRLCK) {
            removeAll(disk + "/src/z-later");
            removed = true;
            ::fcntl(lease, F_SETLEASE, F_UNLCK);
        }
    });
    ::close(lease);
    EXPECT_TRUE(removed);
    expectOldKept(target, r);
    EXPECT_NE(r.output.find(kName + "file process error:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("z-later"), std::string::npos);
}

} // namespace
