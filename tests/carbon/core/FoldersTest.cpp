// FSFindFolder against a scratch home folder and system root.
#include "Support.h"

#include <Carbon/Folders.h>

using namespace carbontest;

namespace {

// Each test gets its own scratch folder with home, root and run folders in it, and the environment
// points the lookup there rather than at the user's real folders. env is declared after scratch
// and so is destroyed first, while the scratch object still exists.
class FoldersTest : public ::testing::Test {
  protected:
    // The run folder is made 0700 because a runtime folder open to others is passed over. With
    // XDG_CONFIG_HOME and XDG_DATA_HOME unset, the results depend on HOME alone, which is why the
    // Trash and font rows expect paths under home's .local/share. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_EQ(mkdir((scratch / "home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((scratch / "root").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((scratch / "run").c_str(), 0700), 0);
        env.set("HOME", home());
        env.set("X_SYSTEM_ROOT", scratch / "root");
        env.set("XDG_RUNTIME_DIR", scratch / "run");
        env.unset("XDG_CONFIG_HOME");
        env.unset("XDG_DATA_HOME");
    }

    std::string home() const { return scratch / "home"; }

    // The folder's path, or the error as text.
    std::string find(SInt16 where, OSType type, bool create) {
        FSRef ref;
        // Path and error share one string, so a single EXPECT_EQ covers both outcomes and a
        // mismatch prints the error number. ref is read only after noErr.
        OSErr err = FSFindFolder(where, type, create, &ref);
        return err == noErr ? pathOf(ref) : "error " + std::to_string(err);
    }

    ScratchFolder scratch;
    EnvironmentGuard env;
};

// All rows share one home and root and ask for creation, so a later row may find a folder that an
// earlier one made: the second "pref" row gets the folder of the first.
TEST_F(FoldersTest, TableOfFolders) {
    struct Row {
        SInt16 where;
        const char *type;
        std::string expected;
    };
    const std::string h = home(), r = scratch / "root";
    const Row rows[] = {
        {kUserDomain, "root", h},
        {kUserDomain, "cusr", h},
        {kOnSystemDisk, "cusr", h},
        {kUserDomain, "desk", h + "/Desktop"},
        {kUserDomain, "docs", h + "/Documents"},
        {kUserDomain, "down", h + "/Downloads"},
        {kUserDomain, "dlib", h + "/Library"},
        {kUserDomain, "pref", h + "/Library/Preferences"},
        {kOnAppropriateDisk, "pref", h + "/Library/Preferences"},
        {kUserDomain, "asup", h + "/Library/Application Support"},
        {kUserDomain, "cach", h + "/Library/Caches"},
        {kUserDomain, "apps", h + "/Applications"},
        {kUserDomain, "trsh", h + "/.local/share/Trash/files"},
        {kUserDomain, "font", h + "/.local/share/fonts"},
        {kLocalDomain, "apps", r + "/Applications"},
        {kOnSystemDisk, "apps", r + "/Applications"},
        {kLocalDomain, "dlib", r + "/Library"},
        {kLocalDomain, "asup", r + "/Library/Application Support"},
        {kLocalDomain, "pref", r + "/Library/Preferences"},
        {kSystemDomain, "macs", r},
        {kOnSystemDisk, "root", r},
        {kUserDomain, "temp", scratch / "run/TemporaryItems"},
        {kUserDomain, "utmp", scratch / "run/TemporaryItems"},
        {kLocalDomain, "temp", scratch / "run/TemporaryItems"},
    };
    for (const Row &row : rows) {
        // XFourCC takes a character array, as it does for a literal, so the pointer is cast back
        // to an array of five: four characters and the terminator. Each type in the table must
        // therefore have exactly four characters.
        OSType type = XFourCC(*reinterpret_cast<const char(*)[5]>(row.type));
        EXPECT_EQ(find(row.where, type, true), row.expected) << row.type << " in " << row.where;
        struct stat st;
        // The returned path alone would not show that the folder was made, so the disk is asked
        // too.
        EXPECT_EQ(stat(row.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

TEST_F(FoldersTest, MissingFoldersAreMadeOnlyWhenAsked) {
    const std::string prefs = home() + "/Library/Preferences";
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType, false), "error " + std::to_string(fnfErr));
    struct stat st;
    // The refused lookup must not leave a parent behind either: Library is still missing, not only
    // Preferences.
    EXPECT_NE(stat((home() + "/Library").c_str(), &st), 0);
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType, true), prefs);
    ASSERT_EQ(stat(prefs.c_str(), &st), 0);
    // Only the owner's bits are compared, since the umask may take bits from group and others.
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    EXPECT_EQ(find(kUserDomain, kPreferencesFolderType, false), prefs);

    // The home folder exists: 'root' in the user domain finds it without making anything.
    EXPECT_EQ(find(kUserDomain, kRootFolderType, false), home());
}

TEST_F(FoldersTest, UnknownTypesAndDomains) {
    const std::string fnf = "error " + std::to_string(fnfErr);
    EXPECT_EQ(find(kUserDomain, XFourCC("zzzz"), true), fnf);
    // The desktop type is known, but not in the system domain. Asking for creation does not help:
    // the answer is fnfErr, as for an unknown type.
    EXPECT_EQ(find(kSystemDomain, kDesktopFolderType, true), fnf);
    EXPECT_EQ(find(kNetworkDomain, kApplicationsFolderType, true), fnf);
    // 5 is no domain at all, which is reported as nsvErr and so differs from a domain that lacks
    // the folder.
    EXPECT_EQ(find(5, kApplicationsFolderType, true), "error " + std::to_string(nsvErr));
    // Called directly because find() always passes a reference to fill.
    EXPECT_EQ(FSFindFolder(kUserDomain, kCurrentUserFolderType, false, nullptr), paramErr);
}

TEST_F(FoldersTest, UserDirsFileMovesTheUsualFolders) {
    ASSERT_EQ(mkdir((scratch / "config").c_str(), 0755), 0);
    // One entry is relative to $HOME and one is an absolute path, to cover both forms. Downloads
    // has no entry, so it has to keep its default place under home.
    writeFile(scratch / "config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"" +
                  scratch.path() + "/docs\"\n");
    env.set("XDG_CONFIG_HOME", scratch / "config");
    EXPECT_EQ(find(kUserDomain, kDesktopFolderType, true), home() + "/Schreibtisch");
    EXPECT_EQ(find(kUserDomain, kDocumentsFolderType, true), scratch / "docs");
    EXPECT_EQ(find(kUserDomain, kDownloadsFolderType, true), home() + "/Downloads");
}

TEST_F(FoldersTest, TemporaryFolderIsPrivate) {
    const std::string temp = scratch / "run/TemporaryItems";
    EXPECT_EQ(find(kUserDomain, kTemporaryFolderType, false), "error " + std::to_string(fnfErr));
    ASSERT_EQ(find(kUserDomain, kTemporaryFolderType, true), temp);
    struct stat st;
    // lstat looks at the item itself, so a link to a private folder would not pass for the folder.
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(find(kUserDomain, kTemporaryFolderType, false), temp);

    // Opened up to others: refused.
    ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
    // An existing folder with wrong permissions is an error even with create set; it is not
    // quietly put right.
    EXPECT_EQ(find(kUserDomain, kTemporaryFolderType, true), "error " + std::to_string(permErr));
    ASSERT_EQ(rmdir(temp.c_str()), 0);

    // Someone else's folder in its place: refused.
    ASSERT_EQ(mkdir((scratch / "elsewhere").c_str(), 0700), 0);
    // The link's target belongs to this user and is 0700, so it would pass the owner and mode
    // checks. Only the link itself can be the reason for the refusal.
    ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), temp.c_str()), 0);
    EXPECT_EQ(find(kUserDomain, kTemporaryFolderType, true), "error " + std::to_string(permErr));
    ASSERT_EQ(unlink(temp.c_str()), 0);
    // Giving a folder to another user takes root, so this case runs only then. The mode is 0700,
    // which leaves the owner as the only thing wrong.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
        ASSERT_EQ(chown(temp.c_str(), 65534, 65534), 0);
        EXPECT_EQ(find(kUserDomain, kTemporaryFolderType, true), "error " + std::to_string(permErr));
    }
}

TEST_F(FoldersTest, RuntimeFolderOpenToOthersIsNotUsed) {
    // Mode 0755 lets others read the runtime folder, so the lookup falls back to /tmp. The user ID
    // in the name keeps users apart there: for user 1000 it is /tmp/TemporaryItems-1000.
    ASSERT_EQ(chmod((scratch / "run").c_str(), 0755), 0);
    std::string expected = "/tmp/TemporaryItems-" + std::to_string(geteuid());
    std::string found = find(kUserDomain, kUserTemporaryItemsFolderType, true);
    EXPECT_EQ(found, expected);
}

} // namespace
