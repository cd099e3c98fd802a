// Alias records: making, resolving after moves and replacements, relative
// resolution, the strict reader, and alias files.
#include <Carbon/Aliases.h>
#include <Carbon/MacMemory.h>
#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns one alias handle and disposes of it at the end of its scope. Copying is disabled because
// two owners would dispose of the same handle; moving leaves the source empty.
class Alias {
  public:
    Alias() = default;
    explicit Alias(AliasHandle h) : h_(h) {}
    Alias(const Alias &) = delete;
    Alias &operator=(const Alias &) = delete;
    ~Alias() {
        if (h_) DisposeHandle(reinterpret_cast<Handle>(h_));
    }
    AliasHandle get() const { return h_; }
    // Lets a Carbon call store a new handle directly in the object. Use it on an empty Alias,
    // because a handle already held would be overwritten without being disposed of.
    AliasHandle *out() { return &h_; }
    // Copies the record out, so the bytes outlive the handle. The handle must not be null, as it
    // is dereferenced here.
    std::vector<uint8_t> bytes() const {
        auto *p = reinterpret_cast<const uint8_t *>(*h_);
        return {p, p + GetHandleSize(reinterpret_cast<Handle>(h_))};
    }
    // Puts arbitrary bytes into a new handle without checking them, which is how the tests feed
    // malformed records to the resolver.
    static Alias of(const std::vector<uint8_t> &bytes) {
        Handle h = nullptr;
        EXPECT_EQ(PtrToHand(bytes.data(), &h, long(bytes.size())), noErr);
        return Alias(reinterpret_cast<AliasHandle>(h));
    }
    Alias(Alias &&o) noexcept : h_(std::exchange(o.h_, nullptr)) {}

  private:
    AliasHandle h_ = nullptr;
};

class AliasesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/aliases-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The canonical form matters because resolved paths are compared as strings; if /tmp were
        // a symbolic link, the plain pattern would not match them.
        root = fs::canonical(pattern).string();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string at(const std::string &name) const { return root + "/" + name; }
    static void write(const std::string &path, const std::string &text = "x") { std::ofstream(path) << text; }
    // With follow false the reference is to a symbolic link itself rather than to what it points
    // to. The alias file tests need that, as the link would otherwise be resolved before the call
    // under test sees it.
    static FSRef ref(const std::string &path, bool follow = true) {
        FSRef r;
        EXPECT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8 *>(path.c_str()),
                                           follow ? OptionBits(0) : OptionBits(kFSPathMakeRefDoNotFollowLeafSymlink),
                                           &r, nullptr),
                  noErr)
            << path;
        return r;
    }
    // An FSRef that cannot be turned into a path gives "", which no expected path equals.
    static std::string pathOf(const FSRef &r) {
        UInt8 buffer[4096];
        if (FSRefMakePath(&r, buffer, sizeof buffer) != noErr) return "";
        return reinterpret_cast<char *>(buffer);
    }
    // The target must exist, since ref() needs a file to refer to. Passing from also lets the
    // record be resolved relative to that file.
    static Alias make(const std::string &path, const FSRef *from = nullptr) {
        FSRef target = ref(path);
        Alias a;
        EXPECT_EQ(FSNewAlias(from, &target, a.out()), noErr);
        return a;
    }
    // The resolved path, or "" with the error in err.
    static std::string resolve(const Alias &a, Boolean &changed, OSErr &err, const FSRef *from = nullptr) {
        FSRef target;
        // Neither true nor false as the API writes them: if the call left it alone, the
        // EXPECT_FALSE checks on it would fail.
        changed = 2;
        err = FSResolveAlias(from, a.get(), &target, &changed);
        return err == noErr ? pathOf(target) : "";
    }

    std::string root;
};

TEST_F(AliasesTest, ResolvesItsTargetUnchangedAndCarriesItsSizeAndUserType) {
    fs::create_directories(at("Apps/Viewer.app"));
    Alias a = make(at("Apps/Viewer.app"));
    ASSERT_NE(a.get(), nullptr);
    // The record's own size field and the handle's size must agree; a mismatch is among the
    // malformed cases further down.
    EXPECT_EQ(GetAliasSize(a.get()), GetHandleSize(reinterpret_cast<Handle>(a.get())));
    EXPECT_EQ(GetAliasUserType(a.get()), 0u);
    SetAliasUserType(a.get(), XFourCC("dock"));
    EXPECT_EQ(GetAliasUserType(a.get()), XFourCC("dock"));

    Boolean changed;
    OSErr err;
    EXPECT_EQ(resolve(a, changed, err), at("Apps/Viewer.app"));
    EXPECT_EQ(err, noErr);
    EXPECT_FALSE(changed);

    HFSUniStr255 name;
    CFStringRef path = nullptr;
    FSAliasInfoBitmap which;
    FSAliasInfo info;
    ASSERT_EQ(FSCopyAliasInfo(a.get(), &name, nullptr, &path, &which, &info), noErr);
    rt::Owned<CFStringRef> ownedPath(path);
    // "Viewer.app" has 10 characters: the name is the last component, not the whole path.
    EXPECT_EQ(name.length, 10);
    rt::Owned<CFStringRef> expected(
        CFStringCreateWithCString(nullptr, at("Apps/Viewer.app").c_str(), kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringCompare(path, expected.get(), 0), kCFCompareEqualTo);
    EXPECT_TRUE(info.isDirectory);

    // The record is self-contained: the same bytes in a new handle resolve alike.
    Alias copy = Alias::of(a.bytes());
    EXPECT_EQ(resolve(copy, changed, err), at("Apps/Viewer.app"));
}

TEST_F(AliasesTest, FollowsAMovedTargetByIdentityAndUpdates) {
    // A folder name long enough that the path does not fit a reference's hint.
    // Moved to a sibling folder of its old one, within the bounded search.
    const std::string top = "Applications folder with a rather long name";
    fs::create_directories(at(top + "/Sub/Viewer.app"));
    Alias a = make(at(top + "/Sub/Viewer.app"));
    fs::create_directories(at(top + "/Moved"));
    // Both the folder and the name change, so the old path leads nowhere. A rename keeps the
    // file's inode, which leaves its identity as the way to find it.
    fs::rename(at(top + "/Sub/Viewer.app"), at(top + "/Moved/Renamed.app"));

    Boolean changed;
    OSErr err;
    EXPECT_EQ(resolve(a, changed, err), at(top + "/Moved/Renamed.app"));
    EXPECT_TRUE(changed);

    FSRef now = ref(at(top + "/Moved/Renamed.app"));
    Boolean updated = false;
    // Before the update the record still holds the old path and resolves with changed set.
    // Afterwards it resolves to the same place with changed clear.
    ASSERT_EQ(FSUpdateAlias(nullptr, &now, a.get(), &updated), noErr);
    EXPECT_TRUE(updated);
    EXPECT_EQ(resolve(a, changed, err), at(top + "/Moved/Renamed.app"));
    EXPECT_FALSE(changed);
    // The record already describes this target, so a second update has nothing to write and
    // reports false.
    ASSERT_EQ(FSUpdateAlias(nullptr, &now, a.get(), &updated), noErr);
    EXPECT_FALSE(updated);
}

TEST_F(AliasesTest, ATargetReplacedAtItsPathIsFoundByPathAndAGoneOneIsNot) {
    write(at("file"), "old");
    Alias a = make(at("file"));
    fs::remove(at("file"));
    write(at("other"), "keeps the old inode number from being reused");
    write(at("file"), "new");

    Boolean changed;
    OSErr err;
    EXPECT_EQ(resolve(a, changed, err), at("file"));
    // The path is the same as before, but the file there is a different one, so changed is set
    // although the returned path is not new.
    EXPECT_TRUE(changed);

    fs::remove(at("file"));
    // With neither the identity nor the path left, the resolver reports fnfErr.
    EXPECT_EQ(resolve(a, changed, err), "");
    EXPECT_EQ(err, fnfErr);
}

TEST_F(AliasesTest, ARelativeRecordFollowsACopiedTree) {
    fs::create_directories(at("Disk/Docs"));
    write(at("Disk/Docs/from.txt"));
    write(at("Disk/target.txt"));
    FSRef from = ref(at("Disk/Docs/from.txt"));
    // Seen from Disk/Docs/from.txt, the target is target.txt one folder up. That relation is what
    // survives the copying.
    Alias a = make(at("Disk/target.txt"), &from);

    // A copy of the tree has new identities; the original is gone.
    fs::copy(at("Disk"), at("Copy"), fs::copy_options::recursive);
    // The original must go, or the record would resolve to it by its absolute path or identity and
    // the relative path would not be tested.
    fs::remove_all(at("Disk"));
    FSRef copiedFrom = ref(at("Copy/Docs/from.txt"));

    Boolean changed;
    OSErr err;
    // Without a starting file the relative path cannot be used, and the absolute one is gone.
    EXPECT_EQ(resolve(a, changed, err), "");
    EXPECT_EQ(err, fnfErr);
    // One folder up from Copy/Docs/from.txt is Copy, so the same relation now gives
    // Copy/target.txt.
    EXPECT_EQ(resolve(a, changed, err, &copiedFrom), at("Copy/target.txt"));
    EXPECT_TRUE(changed);
}

TEST_F(AliasesTest, MalformedRecordsAreRefused) {
    write(at("file"));
    // bytes() copies the record, so it remains after the temporary Alias has disposed of its
    // handle.
    const std::vector<uint8_t> good = make(at("file")).bytes();
    // The cases patch bytes at and beyond offset 84, where the path begins, so the record must be
    // longer than that.
    ASSERT_GT(good.size(), 84u);
    // Overwrites bytes in a copy of the good record without changing its length, so each patched
    // case differs from a valid record at that one spot.
    auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(offset));
        return b;
    };
    // The path length is a big-endian 16-bit number: bytes 0 and 24 mean 24 characters. The name
    // follows the path, so with that length its first byte is at 84 + 24 = 108, which the name
    // case changes to 'X'.
    const size_t pathLength = (size_t(good[10]) << 8) | good[11];
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> tooShort(good.begin(), good.begin() + 40);
    const Case cases[] = {
        {"truncated", truncated},
        {"shorter than the fixed part", tooShort},
        {"another version", with(6, {0, 2})},
        {"unknown flags", with(8, {0x80, 0})},
        {"size larger than the bytes", with(4, {0xFF, 0xFF})},
        {"lengths that do not add up", with(12, {0, 0})},
        {"relative flag without a relative path", with(8, {0, uint8_t(good[9] | 0x08)})},
        {"relative path", with(10, {0, 1})},
        {"NUL in the path", with(84 + 3, {0})},
        {"name other than the last component", with(84 + pathLength, {'X'})},
        {"birth nanoseconds out of range", with(52, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Alias a = Alias::of(c.bytes);
        FSRef target;
        // Starts as a non-zero value so that the check below shows the call clears it even when it
        // refuses the record.
        Boolean changed = 7;
        EXPECT_EQ(FSResolveAlias(nullptr, a.get(), &target, &changed), paramErr);
        EXPECT_FALSE(changed);
        EXPECT_EQ(FSCopyAliasInfo(a.get(), nullptr, nullptr, nullptr, nullptr, nullptr), paramErr);
    }
    FSRef target;
    EXPECT_EQ(FSResolveAlias(nullptr, nullptr, &target, nullptr), paramErr);
    // A handle of no bytes is refused in the same way as a null one.
    Alias empty(reinterpret_cast<AliasHandle>(NewEmptyHandle()));
    EXPECT_EQ(FSResolveAlias(nullptr, empty.get(), &target, nullptr), paramErr);
    // A junk value, not a usable handle: the check at the end shows that a failed FSNewAlias sets
    // its output to null.
    AliasHandle none = reinterpret_cast<AliasHandle>(1);
    // The reference is taken while the file exists, because ref() fails for a missing path.
    // Removing the file afterwards gives an FSRef without a target.
    FSRef missing = ref(at("file"));
    fs::remove(at("file"));
    EXPECT_EQ(FSNewAlias(nullptr, &missing, &none), fnfErr);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AliasesTest, AliasFilesAreLinksAndFlaggedRecordFiles) {
    fs::create_directories(at("Folder"));
    write(at("plain"));
    fs::create_symlink(at("Folder"), at("link"));

    // A record file for the folder, and one for the link to it.
    auto recordFile = [&](const std::string &path, const std::string &target) {
        std::vector<uint8_t> bytes = make(target).bytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        UInt8 info[32] = {};
        // The Finder flags follow the four-byte type and four-byte creator, so their high byte is
        // byte 8.
        info[8] = 0x80; // kIsAlias, big-endian
        ASSERT_EQ(XFinderInfoWrite(path.c_str(), info), noErr);
    };
    recordFile(at("alias"), at("Folder"));
    // The target here is the file "alias" itself: following in ref() covers symbolic links, not
    // record files. That makes a chain of two, alias of alias to alias to Folder.
    recordFile(at("alias of alias"), at("alias"));

    struct Case {
        std::string path;
        bool chains;
        std::string resolved;
        bool aliased, folder;
    };
    // The last two rows differ in chains alone: without it resolving stops after one step at
    // "alias", a plain file, and with it the chain runs on to the folder.
    const Case cases[] = {
        {at("plain"), true, at("plain"), false, false},
        {at("Folder"), true, at("Folder"), false, true},
        {at("link"), true, at("Folder"), true, true},
        {at("alias"), false, at("Folder"), true, true},
        {at("alias of alias"), false, at("alias"), true, false},
        {at("alias of alias"), true, at("Folder"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + (c.chains ? " (chains)" : ""));
        // The reference is updated in place, so each case starts with a fresh one that has not
        // been followed.
        FSRef r = ref(c.path, false);
        Boolean isFolder = 9, aliased = 9;
        ASSERT_EQ(FSResolveAliasFileWithMountFlags(&r, c.chains, &isFolder, &aliased, kResolveAliasFileNoUI), noErr);
        EXPECT_EQ(pathOf(r), c.resolved);
        EXPECT_EQ(bool(aliased), c.aliased);
        EXPECT_EQ(bool(isFolder), c.folder);
        Boolean isAlias, folder;
        // r now points at the resolved target, so asking whether the original is an alias needs a
        // new reference to it.
        FSRef self = ref(c.path, false);
        ASSERT_EQ(FSIsAliasFile(&self, &isAlias, &folder), noErr);
        // For these cases the answer agrees with the aliased result of resolving, links included.
        EXPECT_EQ(bool(isAlias), c.aliased);
    }

    // A loop of alias files ends with an error, not a hang.
    recordFile(at("loop"), at("plain"));
    fs::remove(at("plain"));
    // The record names the path of "plain", and the rename puts the record file at that very path,
    // so resolving it leads back to itself.
    fs::rename(at("loop"), at("plain"));
    FSRef r = ref(at("plain"), false);
    Boolean isFolder, aliased;
    EXPECT_EQ(FSResolveAliasFile(&r, true, &isFolder, &aliased), fnfErr);
    // A dangling link finds nothing.
    fs::create_symlink(at("nowhere"), at("dangling"));
    // Not following is essential here: the link's target does not exist, so a followed reference
    // could not be made.
    FSRef d = ref(at("dangling"), false);
    EXPECT_EQ(FSResolveAliasFile(&d, true, &isFolder, &aliased), fnfErr);
}

} // namespace
