// FSCatalogInfo read and written under bitmaps.
#include "Support.h"

#include <Carbon/XForkStore.h>

#include <cstddef>
#include <cstring>
#include <sys/xattr.h>

using namespace carbontest;

// Pins the memory layout of FSCatalogInfo at compile time, then checks reading and writing its
// fields as chosen by a bitmap. Files are made in a scratch folder, and results are compared with
// what stat and getxattr report, so that a getter and setter sharing one mistake would still be
// noticed. A read zeroes the fields not asked for, and a write leaves alone what the bitmap does
// not name. Several tests therefore fill a field, leave its bit out and check that nothing
// changed.
static_assert(sizeof(FSCatalogInfo) == 144);
static_assert(offsetof(FSCatalogInfo, parentDirID) == 4);
static_assert(offsetof(FSCatalogInfo, sharingFlags) == 12);
static_assert(offsetof(FSCatalogInfo, createDate) == 16);
// Four 8-byte dates fill the space from 16 on: 16 + 4 * 8 = 48. This needs UTCDateTime packed to 8
// bytes; with natural alignment its 2, 4 and 2 byte fields would take 12.
static_assert(offsetof(FSCatalogInfo, backupDate) == 48);
static_assert(offsetof(FSCatalogInfo, permissions) == 56);
static_assert(offsetof(FSCatalogInfo, finderInfo) == 72);
static_assert(offsetof(FSCatalogInfo, extFinderInfo) == 88);
static_assert(offsetof(FSCatalogInfo, dataLogicalSize) == 104);
// The fourth of the 8-byte sizes that begin at 104: 104 + 3 * 8 = 128.
static_assert(offsetof(FSCatalogInfo, rsrcPhysicalSize) == 128);
static_assert(offsetof(FSCatalogInfo, valence) == 136);
static_assert(offsetof(FSCatalogInfo, textEncodingHint) == 140);
// HFSUniStr255 is a 2-byte length and 255 units of 2 bytes: 2 + 510 = 512.
static_assert(sizeof(FSRef) == 80 && sizeof(HFSUniStr255) == 512 && sizeof(UTCDateTime) == 8);

namespace {

class CatalogInfoTest : public ::testing::Test {
  protected:
    ScratchFolder dir;

    // The buffer is filled with 0x5A first, so a field the call fails to write shows up as garbage
    // and not as a plausible zero. A failed call is recorded but does not stop the test, since a
    // gtest ASSERT cannot be used in a function that returns a value.
    FSCatalogInfo get(const FSRef &ref, FSCatalogInfoBitmap which) {
        FSCatalogInfo info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(FSGetCatalogInfo(&ref, which, &info, nullptr, nullptr, nullptr), noErr);
        return info;
    }
};

// Splits the seconds into the upper 16 and lower 32 bits. The dates used here lie below 2^32, so
// their highSeconds is 0. The fraction counts in 1/65536 of a second, which makes 0x8000 half a
// second.
UTCDateTime date(uint64_t seconds1904, UInt16 fraction) {
    UTCDateTime d;
    d.highSeconds = UInt16(seconds1904 >> 32);
    d.lowSeconds = UInt32(seconds1904);
    d.fraction = fraction;
    return d;
}

// Exact down to the fraction: a date rounded to whole seconds counts as different.
bool sameDate(const UTCDateTime &a, const UTCDateTime &b) {
    return a.highSeconds == b.highSeconds && a.lowSeconds == b.lowSeconds && a.fraction == b.fraction;
}

TEST_F(CatalogInfoTest, FieldsComeFromTheFileSystem) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    writeFile(dir / "folder/one", "12345");
    writeFile(dir / "folder/two");
    FSRef folder = refOf(dir / "folder"), file = refOf(dir / "folder/one");
    struct stat fst, dst;
    ASSERT_EQ(stat((dir / "folder/one").c_str(), &fst), 0);
    ASSERT_EQ(stat((dir / "folder").c_str(), &dst), 0);

    FSCatalogInfo info = get(file, kFSCatInfoGettableInfo);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    // The structure has 32 bits for an ID, so the inode number is compared after the same cut.
    EXPECT_EQ(info.nodeID, UInt32(fst.st_ino));
    EXPECT_EQ(info.parentDirID, UInt32(dst.st_ino));
    EXPECT_LE(info.volume, -100);
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_EQ(info.rsrcLogicalSize, 0u);
    EXPECT_EQ(info.valence, 0u);
    FSPermissionInfo permissions;
    // permissions is a raw byte field in the structure, so it is copied out and back with memcpy
    // and not accessed through a cast.
    std::memcpy(&permissions, info.permissions, sizeof permissions);
    EXPECT_EQ(permissions.userID, fst.st_uid);
    EXPECT_EQ(permissions.groupID, fst.st_gid);
    // The mode includes the file type bits and not just the permissions.
    EXPECT_EQ(permissions.mode, UInt16(fst.st_mode));
    SInt64 seconds;
    XUTCDateTimeToUnix(&info.contentModDate, &seconds, nullptr);
    EXPECT_EQ(seconds, fst.st_mtime);

    FSCatalogInfo finfo = get(folder, kFSCatInfoNodeFlags | kFSCatInfoValence | kFSCatInfoVolume);
    EXPECT_EQ(finfo.nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    EXPECT_EQ(finfo.valence, 2u);
    EXPECT_EQ(finfo.volume, info.volume);
    // The fields not asked for are zero, not what the buffer held before.
    FSCatalogInfo asked{};
    asked.nodeFlags = finfo.nodeFlags;
    asked.valence = finfo.valence;
    asked.volume = finfo.volume;
    // Compares the whole structure, so a single leftover 0x5A byte in any field would fail.
    EXPECT_EQ(std::memcmp(&finfo, &asked, sizeof asked), 0);

    // Only the fields asked for are filled; the rest is zero.
    FSCatalogInfo none = get(file, kFSCatInfoNone);
    FSCatalogInfo zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
}

TEST_F(CatalogInfoTest, NameAndParent) {
    writeFile(dir / "\xC3\xA9t\xC3\xA9");
    FSRef file = refOf(dir / "\xC3\xA9t\xC3\xA9"), folder = refOf(dir.path());
    HFSUniStr255 name;
    FSRef parent;
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, &name, nullptr, &parent), noErr);
    // The name has five bytes on disk, two for each accented letter, but comes back as three
    // UTF-16 units.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name.unicode), name.length), u"\u00e9t\u00e9");
    EXPECT_EQ(FSCompareFSRefs(&parent, &folder), noErr);

    FSRef root = refOf("/");
    FSCatalogInfo info;
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoParentDirID, &info, nullptr, nullptr, &parent), noErr);
    // The root has no parent: the ID is then 1 and the parent reference is all zero, replacing the
    // folder left in it by the call above.
    EXPECT_EQ(info.parentDirID, 1u);
    FSRef zero{};
    EXPECT_EQ(std::memcmp(&parent, &zero, sizeof zero), 0);

    FSSpec spec;
    // Asking for an FSSpec makes the whole call fail, even though the file exists.
    EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), unimpErr);
    EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(CatalogInfoTest, PermissionsRoundTrip) {
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    // Read first so that the owner and group are written back unchanged; only the mode is meant to
    // differ.
    FSCatalogInfo info = get(ref, kFSCatInfoPermissions);
    FSPermissionInfo permissions;
    std::memcpy(&permissions, info.permissions, sizeof permissions);
    permissions.mode = UInt16(S_IFREG | 0640);
    std::memcpy(info.permissions, &permissions, sizeof permissions);
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoPermissions, &info), noErr);
    struct stat st;
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    // The mask drops the file type bits that S_IFREG added to the mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    FSCatalogInfo back = get(ref, kFSCatInfoPermissions);
    std::memcpy(&permissions, back.permissions, sizeof permissions);
    EXPECT_EQ(permissions.mode & 07777, 0640);

    // Not in the bitmap: not written.
    permissions.mode = 0777;
    std::memcpy(info.permissions, &permissions, sizeof permissions);
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), noErr);
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CatalogInfoTest, FinderInfoIsStoredBigEndianBesideTheFile) {
    writeFile(dir / "doc");
    FSRef ref = refOf(dir / "doc");
    FSCatalogInfo info{};
    XFinderInfoSetFileType(info.finderInfo, XFourCC("TEXT"));
    XFinderInfoSetCreator(info.finderInfo, XFourCC("ttxt"));
    // kIsInvisible is 0x4000, so the flags are 0x400C. Stored big-endian they give the bytes 0x40
    // and 0x0C at offsets 8 and 9, after the type and creator of four bytes each.
    XFinderInfoSetFlags(info.finderInfo, kIsInvisible | 0x000C);
    info.extFinderInfo[0] = 0x77;
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), noErr);

    FSCatalogInfo back = get(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo);
    EXPECT_EQ(std::memcmp(back.finderInfo, info.finderInfo, 16), 0);
    EXPECT_EQ(XFinderInfoFileType(back.finderInfo), XFourCC("TEXT"));
    EXPECT_EQ(back.finderInfo[9] & 0x0E, 0x0C); // the label colour's place
    EXPECT_EQ(back.extFinderInfo[0], 0);        // the extended part was not in the bitmap

    UInt8 raw[32];
    // Both halves share one attribute of 16 + 16 = 32 bytes, the extended part being zero so far.
    ASSERT_EQ(getxattr((dir / "doc").c_str(), "user.com.apple.FinderInfo", raw, sizeof raw), 32);
    EXPECT_EQ(std::memcmp(raw, "TEXTttxt\x40\x0C", 10), 0);

    // Writing one half must keep the other, so the creator stored earlier is still expected below.
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderXInfo, &info), noErr);
    back = get(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo);
    EXPECT_EQ(back.extFinderInfo[0], 0x77);
    EXPECT_EQ(XFinderInfoCreator(back.finderInfo), XFourCC("ttxt"));

    // All zero: nothing stored any more.
    FSCatalogInfo cleared{};
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo, &cleared), noErr);
    // The attribute is gone, not stored as 32 zero bytes.
    EXPECT_LT(getxattr((dir / "doc").c_str(), "user.com.apple.FinderInfo", raw, sizeof raw), 0);
}

TEST_F(CatalogInfoTest, DatesRoundTrip) {
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    const uint64_t kJan2001 = 3061152000ull; // 2001-01-01 in seconds since 1904
    FSCatalogInfo info{};
    // Every date gets its own offset, so two fields mixed up with each other could not pass.
    info.contentModDate = date(kJan2001 + 10, 0x8000);
    info.accessDate = date(kJan2001 + 20, 0x0001);
    info.createDate = date(kJan2001 + 30, 0);
    info.backupDate = date(kJan2001 + 40, 0);
    info.attributeModDate = date(5, 0); // cannot be set: ignored
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoAllDates, &info), noErr);

    FSCatalogInfo back = get(ref, kFSCatInfoAllDates);
    EXPECT_TRUE(sameDate(back.contentModDate, info.contentModDate));
    EXPECT_TRUE(sameDate(back.accessDate, info.accessDate));
    EXPECT_TRUE(sameDate(back.createDate, info.createDate));
    EXPECT_TRUE(sameDate(back.backupDate, info.backupDate));
    // What comes back is the time the file system recorded, not five seconds after the start of
    // 1904.
    EXPECT_FALSE(sameDate(back.attributeModDate, info.attributeModDate));
    struct stat st;
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    // 2082844800 seconds lie between 1904 and 1970, so the expected value is 3061152010 -
    // 2082844800 = 978307210.
    EXPECT_EQ(st.st_mtime, time_t(kJan2001 + 10 - 2082844800));

    // Only the content date in the bitmap.
    FSCatalogInfo later{};
    later.contentModDate = date(kJan2001 + 99, 0);
    // Filled in but left out of the bitmap, so the creation date has to stay at kJan2001 + 30.
    later.createDate = date(kJan2001 + 77, 0);
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoContentMod, &later), noErr);
    back = get(ref, kFSCatInfoAllDates);
    EXPECT_TRUE(sameDate(back.contentModDate, later.contentModDate));
    EXPECT_TRUE(sameDate(back.createDate, info.createDate));

    // A backup date of zero means never backed up.
    FSCatalogInfo never{};
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoBackupDate, &never), noErr);
    back = get(ref, kFSCatInfoBackupDate);
    EXPECT_TRUE(sameDate(back.backupDate, never.backupDate));
}

TEST_F(CatalogInfoTest, LockedFlagIsTheImmutableAttribute) {
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    FSCatalogInfo info{};
    info.nodeFlags = kFSNodeLockedMask;
    OSErr err = FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info);
    if (err == permErr) GTEST_SKIP() << "locking needs a privilege this process lacks";
    ASSERT_EQ(err, noErr);
    EXPECT_EQ(get(ref, kFSCatInfoNodeFlags).nodeFlags & kFSNodeLockedMask, kFSNodeLockedMask);
    // An immutable file cannot be unlinked, even by a process with the right to write in its
    // folder.
    EXPECT_NE(unlink((dir / "f").c_str()), 0);
    // The lock has to come off before the test ends, or the file could not be removed from the
    // scratch folder.
    info.nodeFlags = 0;
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info), noErr);
    EXPECT_EQ(get(ref, kFSCatInfoNodeFlags).nodeFlags & kFSNodeLockedMask, 0);
}

TEST_F(CatalogInfoTest, ResourceForkSizeComesFromTheStore) {
    writeFile(dir / "f", "data");
    ASSERT_EQ(XResourceForkWrite((dir / "f").c_str(), std::vector<UInt8>(10, 7)), noErr);
    FSCatalogInfo info = get(refOf(dir / "f"), kFSCatInfoDataSizes | kFSCatInfoRsrcSizes);
    EXPECT_EQ(info.dataLogicalSize, 4u);
    EXPECT_EQ(info.rsrcLogicalSize, 10u);
    // The physical size may be rounded up to whole blocks, so only a lower bound is certain.
    EXPECT_GE(info.rsrcPhysicalSize, 10u);
}

TEST_F(CatalogInfoTest, MissingObjectFails) {
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    ASSERT_EQ(unlink((dir / "f").c_str()), 0);
    FSCatalogInfo info;
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoGettableInfo, &info, nullptr, nullptr, nullptr), fnfErr);
    EXPECT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), fnfErr);
    // The file is missing here as well, so paramErr shows that the arguments are checked before
    // the object is looked up.
    EXPECT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, nullptr), paramErr);
}

} // namespace
