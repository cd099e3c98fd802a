// Folder iterators, object creation, forks and the Resource Manager.
#include "Support.h"

#include <Carbon/Resources.h>
#include <Carbon/XForkStore.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <ctime>
#include <cstdlib>
#include <climits>
#include <set>
#include <vector>

using carbontest::ScratchFolder;

namespace {

constexpr ResType kTest = 0x54455354; // "TEST"

// Follows a link at the end of the path, so a link to a folder gives the folder. entryRef below
// gives the link itself.
FSRef refOf(const std::string &path) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

// Widens each char by itself, which is right for ASCII only.
std::u16string u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The pointer is good only as long as the string lives, and the calls take the length separately.
const UniChar *units(const std::u16string &s) { return reinterpret_cast<const UniChar *>(s.data()); }

// The temporary stream is closed at the end of the statement, so the content can be read back by
// the next one. An existing file is replaced.
void put(const std::string &path, const std::string &content) { std::ofstream(path, std::ios::binary) << content; }

std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

HFSUniStr255 resourceFork() {
    HFSUniStr255 name;
    FSGetResourceForkName(&name);
    return name;
}

} // namespace

TEST(FolderIterator, ListsEachEntryOnceAndNeverFollowsAFolderLink) {
    ScratchFolder dir;
    mkdir((dir.path() + "/sub").c_str(), 0755);
    put(dir.path() + "/a", "1");
    put(dir.path() + "/sub/inner", "2");
    // The link points to a folder with a file in it: if the iterator followed it or went down into
    // sub, "inner" would turn up in the list.
    symlink((dir.path() + "/sub").c_str(), (dir.path() + "/link").c_str());

    FSRef folder = refOf(dir.path());
    FSIterator it = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
    std::set<std::string> seen;
    ItemCount n = 0;
    FSRef ref;
    HFSUniStr255 name;
    OSErr err;
    // Asked for one entry at a time, each successful call has to deliver exactly one. The end
    // comes as a call of its own, with errFSNoMoreItems and a count of zero.
    while ((err = FSGetCatalogInfoBulk(it, 1, &n, nullptr, kFSCatInfoNone, nullptr, &ref, nullptr, &name)) == noErr) {
        ASSERT_EQ(n, 1u);
        seen.insert(std::string(name.unicode, name.unicode + name.length));
    }
    EXPECT_EQ(err, errFSNoMoreItems);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FSCloseIterator(it), noErr);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "sub", "link"}));

    FSRef link;
    // The reference is made to the link, not to its target. Though the target is a folder, the
    // link is refused like the plain file below.
    ASSERT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8 *>((dir.path() + "/link").c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &link, nullptr),
              noErr);
    EXPECT_EQ(FSOpenIterator(&link, kFSIterateFlat, &it), errFSNotAFolder);
    FSRef file = refOf(dir.path() + "/a");
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &it), errFSNotAFolder);
    // The same folder opened fine with kFSIterateFlat, so it is the subtree mode alone that is
    // refused.
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateSubtree, &it), errFSIteratorNotSupported);
}

namespace {

// The entries of a folder by name, their references as the iterator gives
// them when asked for no catalog fields.
std::map<std::string, FSRef> listed(const std::string &folderPath) {
    std::map<std::string, FSRef> out;
    FSRef folder = refOf(folderPath);
    FSIterator it = nullptr;
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
    if (!it) return out;
    FSRef refs[8];
    HFSUniStr255 names[8];
    ItemCount n = 0;
    // A batch may be shorter than eight: it still comes with noErr, and only the next call reports
    // the end. So n is used for each batch and the loop stops at the first other result.
    while (FSGetCatalogInfoBulk(it, 8, &n, nullptr, kFSCatInfoNone, nullptr, refs, nullptr, names) == noErr)
        for (ItemCount i = 0; i < n; ++i)
            out[std::string(names[i].unicode, names[i].unicode + names[i].length)] = refs[i];
    FSCloseIterator(it);
    return out;
}

// Unlike refOf, does not follow a link at the end of the path. This matches the listing, which
// gives links as entries of their own.
FSRef entryRef(const std::string &path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8 *>(path.c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &ref, nullptr),
              noErr)
        << path;
    return ref;
}

// Gives the error as text in place of a path, so that one comparison can expect either.
std::string pathOf(const FSRef &ref) {
    UInt8 buffer[PATH_MAX];
    OSStatus err = FSRefMakePath(&ref, buffer, sizeof buffer);
    return err == noErr ? std::string(reinterpret_cast<const char *>(buffer)) : "error " + std::to_string(err);
}

// Fields of a reference at the offsets its layout documents.
constexpr size_t kFlagsAt = 4, kBirthSecondsAt = 24;
// With this flag the birth time in a reference is not exact but the latest it can be: an object
// born later is a different one.
constexpr uint16_t kBirthIsBound = 0x0008;

} // namespace

TEST(FolderIterator, ReferencesFromTheListingNameTheObjectsListed) {
    ScratchFolder dir;
    const std::string d = dir.path();
    put(d + "/file", "1");
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink((d + "/sub").c_str(), (d + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0644), 0);
    // A second name for the same file, so the five entries stand for four objects.
    ASSERT_EQ(link((d + "/file").c_str(), (d + "/hard").c_str()), 0);

    std::map<std::string, FSRef> refs = listed(d);
    ASSERT_EQ(refs.size(), 5u);
    for (const auto &[name, ref] : refs) {
        SCOPED_TRACE(name);
        FSRef byPath = entryRef(d + "/" + name);
        EXPECT_EQ(FSCompareFSRefs(&ref, &byPath), noErr);
        // "file" and "hard" compare equal as objects, yet each reference leads back to the name it
        // was listed under.
        EXPECT_EQ(pathOf(ref), d + "/" + name);
        // The link counts as no folder although it points to one.
        EXPECT_EQ(bool(XFSRefIsFolder(&ref)), name == "sub");
    }
    FSRef target = refOf(d + "/sub");
    EXPECT_TRUE(XFSRefIsFolder(&target)); // followed: the folder itself
    EXPECT_EQ(FSCompareFSRefs(&refs["file"], &refs["hard"]), noErr);
    EXPECT_FALSE(XFSRefIsFolder(nullptr));

    // Another file that takes over the listed file's inode number later is
    // another object.
    struct stat old;
    // Keeps the inode number, to see later whether the new file was given the same one.
    ASSERT_EQ(stat((d + "/fifo").c_str(), &old), 0);
    ASSERT_EQ(unlink((d + "/fifo").c_str()), 0);
    // Past the clock tick of the listing, so that the birth time shows it.
    struct timespec listedAt, now;
    clock_gettime(CLOCK_REALTIME, &listedAt);
    // The coarse clock moves on only with the clock tick and runs behind the precise one. Once it
    // has passed a precise time taken after the listing, a file made now is born later than the
    // listing by either clock. Without the wait, both could fall into the same tick and the birth
    // time could not tell the two objects apart.
    do {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < listedAt.tv_sec || (now.tv_sec == listedAt.tv_sec && now.tv_nsec <= listedAt.tv_nsec));
    put(d + "/fifo", "new");
    struct stat fresh;
    ASSERT_EQ(stat((d + "/fifo").c_str(), &fresh), 0);
    // Whether a freed inode number is used again is up to the file system, so this comparison is
    // made only if it happened.
    if (fresh.st_ino == old.st_ino) {
        FSRef freshRef = refOf(d + "/fifo");
        EXPECT_EQ(FSCompareFSRefs(&refs["fifo"], &freshRef), errFSRefsDifferent);
    }
    // Holds with or without the reused number: a file of the same name is there, but it is not the
    // object listed.
    EXPECT_EQ(pathOf(refs["fifo"]), "error " + std::to_string(fnfErr));
}

TEST(FolderIterator, AListedReferenceIsTheObjectBornNoLaterThanItsListing) {
    ScratchFolder dir;
    put(dir.path() + "/f", "1");
    FSRef exact = refOf(dir.path() + "/f");
    uint16_t flags;
    std::memcpy(&flags, exact.hidden + kFlagsAt, sizeof flags);
    // Without a birth time in the reference there is nothing to set a bound against, so the test
    // is skipped.
    if (!(flags & 0x0004)) GTEST_SKIP() << "the file system keeps no birth times";
    int64_t birth;
    std::memcpy(&birth, exact.hidden + kBirthSecondsAt, sizeof birth);
    struct Case {
        int64_t boundSeconds;
        OSErr compared;
    };
    // For a birth in second 1000 the bounds are 1000.999999999, 1001.999999999 and 999.0. The
    // first two are not before the birth, so the object may be the one listed; the last is, so it
    // cannot be.
    for (const Case &c : {Case{birth, noErr}, Case{birth + 1, noErr}, Case{birth - 1, errFSRefsDifferent}}) {
        SCOPED_TRACE(c.boundSeconds - birth);
        FSRef bound = exact;
        // All else is copied from the exact reference, so only the birth time and its flag can
        // decide the result.
        uint16_t boundFlags = flags | kBirthIsBound;
        std::memcpy(bound.hidden + kFlagsAt, &boundFlags, sizeof boundFlags);
        std::memcpy(bound.hidden + kBirthSecondsAt, &c.boundSeconds, sizeof c.boundSeconds);
        // The bound's nanoseconds: past the birth's where it is not earlier.
        uint32_t nanoseconds = c.compared == noErr ? 999999999u : 0u;
        std::memcpy(bound.hidden + kBirthSecondsAt + 8, &nanoseconds, sizeof nanoseconds);
        // Compared both ways round, since the bound may be in either argument.
        EXPECT_EQ(FSCompareFSRefs(&exact, &bound), c.compared);
        EXPECT_EQ(FSCompareFSRefs(&bound, &exact), c.compared);
        // Finding the path applies the same rule: with a bound before the birth, the file at that
        // path is not the object meant.
        EXPECT_EQ(pathOf(bound), c.compared == noErr ? dir.path() + "/f" : "error " + std::to_string(fnfErr));
    }
}

// Needs root to mount; the mount is taken away again.
TEST(FolderIterator, AnEntryThatIsAMountPointIsTheObjectMountedThere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    ScratchFolder dir;
    const std::string d = dir.path();
    put(d + "/covered", "under");
    put(d + "/other", "over");
    // A listing made before the mount means that anything remembered about mounts is out of date
    // by the second listing, which must notice the change.
    listed(d); // the mount table as it was
    // Even root may be kept from mounting, for example in a container, so a failed command skips
    // the test.
    if (std::system(("mount --bind '" + d + "/other' '" + d + "/covered' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount here";
    std::map<std::string, FSRef> refs = listed(d);
    FSRef mounted = refOf(d + "/covered"), other = refOf(d + "/other");
    // Taken away before the first assertion, so that a failing one cannot leave the mount behind
    // in the scratch folder. The references were all made while it was in place.
    std::system(("umount '" + d + "/covered'").c_str());
    ASSERT_EQ(refs.count("covered"), 1u);
    EXPECT_EQ(FSCompareFSRefs(&refs["covered"], &mounted), noErr);
    // A bind mount shows the same file at a second place, so the entry is the object "other" and
    // not the file hidden beneath.
    EXPECT_EQ(FSCompareFSRefs(&refs["covered"], &other), noErr);
}

TEST(FolderIterator, BulkReadFillsOnlyWhatItIsAskedFor) {
    ScratchFolder dir;
    put(dir.path() + "/ten", "0123456789");
    FSRef folder = refOf(dir.path());
    FSIterator it = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
    FSCatalogInfo info[2];
    std::memset(info, 0xA5, sizeof info); // poisoned: the second record is never touched
    ItemCount n = 0;
    // Room for two records but only one entry: the call still succeeds and reports one.
    ASSERT_EQ(FSGetCatalogInfoBulk(it, 2, &n, nullptr, kFSCatInfoDataSizes, info, nullptr, nullptr, nullptr), noErr);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(info[0].dataLogicalSize, 10u);
    EXPECT_EQ(info[0].nodeID, 0u); // not asked for: zeroed
    const auto *second = reinterpret_cast<const unsigned char *>(&info[1]);
    // Looks at every byte of the second record, so a write to any of its fields is caught.
    EXPECT_TRUE(std::all_of(second, second + sizeof(FSCatalogInfo), [](unsigned char c) { return c == 0xA5; }));
    FSCloseIterator(it);
}

TEST(Objects, CreateRenameExchangeAndDelete) {
    ScratchFolder dir;
    FSRef folder = refOf(dir.path());
    FSRef made;
    const std::u16string name = u16("new.txt");
    ASSERT_EQ(FSCreateFileUnicode(&folder, name.size(), units(name), kFSCatInfoNone, nullptr, &made, nullptr), noErr);
    // The name is in use by now, and creating does not replace or reopen the file that has it.
    EXPECT_EQ(FSCreateFileUnicode(&folder, name.size(), units(name), kFSCatInfoNone, nullptr, nullptr, nullptr),
              dupFNErr);
    struct Bad {
        std::u16string name;
        OSErr err;
    };
    // 256 characters are one more than the 255 an HFSUniStr255 holds. The other names are empty,
    // the parent folder, and one with a path separator in it.
    for (const Bad &bad : {Bad{u"", errFSMissingName}, Bad{u"..", bdNamErr}, Bad{u"a/b", bdNamErr},
                           Bad{std::u16string(256, u'x'), errFSNameTooLong}})
        EXPECT_EQ(
            FSCreateFileUnicode(&folder, bad.name.size(), units(bad.name), kFSCatInfoNone, nullptr, nullptr, nullptr),
            bad.err);

    put(dir.path() + "/other", "other");
    FSRef other = refOf(dir.path() + "/other");
    const std::u16string taken = u16("other");
    // Renaming does not replace an existing file, which the POSIX rename would do without a word.
    EXPECT_EQ(FSRenameUnicode(&made, taken.size(), units(taken), kTextEncodingUnknown, nullptr), dupFNErr);
    const std::u16string renamed = u16("renamed.txt");
    FSRef after;
    ASSERT_EQ(FSRenameUnicode(&made, renamed.size(), units(renamed), kTextEncodingUnknown, &after), noErr);
    // The reference made before the rename still stands for the same object.
    EXPECT_EQ(FSCompareFSRefs(&made, &after), noErr);

    // renamed.txt was empty and other held "other"; afterwards each name has the content of the
    // other.
    ASSERT_EQ(FSExchangeObjects(&after, &other), noErr);
    EXPECT_EQ(get(dir.path() + "/renamed.txt"), "other");
    EXPECT_EQ(get(dir.path() + "/other"), "");

    EXPECT_EQ(FSDeleteObject(&after), noErr); // follows its object: now at "other"
    // The empty file, which now has the name "other", is gone, not the one at renamed.txt where
    // the reference was made.
    EXPECT_NE(access((dir.path() + "/other").c_str(), F_OK), 0);
    mkdir((dir.path() + "/full").c_str(), 0755);
    put(dir.path() + "/full/x", "");
    FSRef full = refOf(dir.path() + "/full");
    // A folder must be empty to be deleted; the file x in it makes the call fail.
    EXPECT_EQ(FSDeleteObject(&full), fBsyErr);
}

TEST(Forks, DataForkReadsWritesAndReportsTheEnd) {
    ScratchFolder dir;
    put(dir.path() + "/f", "hello world");
    FSRef ref = refOf(dir.path() + "/f");
    HFSUniStr255 data;
    FSGetDataForkName(&data);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, data.length, data.unicode, fsRdWrPerm, &fork), noErr);
    SInt64 size = 0;
    EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
    EXPECT_EQ(size, 11);
    char buffer[32] = {};
    ByteCount got = 0;
    // Offset 6 in "hello world" is the 'w', and five bytes from there reach exactly to the end,
    // which is not yet eofErr.
    EXPECT_EQ(FSReadFork(fork, fsFromStart, 6, 5, buffer, &got), noErr);
    EXPECT_EQ(std::string(buffer, got), "world");
    // From offset 8 only three of the eleven bytes are left. They are delivered and counted
    // although the call returns eofErr, so a caller has to look at the count as well as the error.
    EXPECT_EQ(FSReadFork(fork, fsFromStart, 8, 10, buffer, &got), eofErr);
    EXPECT_EQ(got, 3u);
    // Offset 0 from the logical end appends, giving the 12 bytes "hello world!". The next call
    // cuts the fork to its first 5.
    EXPECT_EQ(FSWriteFork(fork, fsFromLEOF, 0, 1, "!", &got), noErr);
    EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 5), noErr);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    EXPECT_EQ(get(dir.path() + "/f"), "hello");
    // The number is no longer valid after the first close, neither for another close nor for a
    // read.
    EXPECT_EQ(FSCloseFork(fork), rfNumErr);
    EXPECT_EQ(FSReadFork(fork, fsFromStart, 0, 1, buffer, &got), rfNumErr);

    ASSERT_EQ(FSOpenFork(&ref, data.length, data.unicode, fsRdPerm, &fork), noErr);
    // The file itself can be written; it is the permission given at opening that forbids it.
    EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 1, "x", &got), wrPermErr);
    FSCloseFork(fork);

    FSRef folder = refOf(dir.path());
    EXPECT_EQ(FSOpenFork(&folder, data.length, data.unicode, fsRdPerm, &fork), notAFileErr);
    const std::u16string bogus = u16("bogus");
    // Only the fork's name is wrong here, as the same file opened above.
    EXPECT_EQ(FSOpenFork(&ref, bogus.size(), units(bogus), fsRdPerm, &fork), errFSForkNotFound);
}

TEST(Forks, ResourceForkIsStoredWholeWhenClosed) {
    ScratchFolder dir;
    put(dir.path() + "/f", "data");
    FSRef ref = refOf(dir.path() + "/f");
    HFSUniStr255 rsrc = resourceFork();
    // Deleting a fork that is not there is an error, though reading one through the side store
    // gives an empty result.
    EXPECT_EQ(FSDeleteFork(&ref, rsrc.length, rsrc.unicode), errFSForkNotFound);
    EXPECT_EQ(FSCreateFork(&ref, rsrc.length, rsrc.unicode), noErr);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, rsrc.length, rsrc.unicode, fsWrPerm, &fork), noErr);
    // This local hides the helper put() for the rest of the test.
    ByteCount put = 0;
    EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 6, "rsrc!!", &put), noErr);
    std::vector<UInt8> stored;
    // Reads the side store directly by path, so it sees what is stored and not what the open fork
    // still holds.
    XResourceForkRead((dir.path() + "/f").c_str(), stored);
    EXPECT_TRUE(stored.empty()); // not before the close
    EXPECT_EQ(FSCloseFork(fork), noErr);
    XResourceForkRead((dir.path() + "/f").c_str(), stored);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "rsrc!!");
    // The same file's data fork keeps its own content.
    EXPECT_EQ(get(dir.path() + "/f"), "data");
    EXPECT_EQ(FSDeleteFork(&ref, rsrc.length, rsrc.unicode), noErr);
    XResourceForkRead((dir.path() + "/f").c_str(), stored);
    EXPECT_TRUE(stored.empty());
}

namespace {

// A file with a resource map holding the given resources, made through the
// writer calls.
FSRef resourceFile(const ScratchFolder &dir, const std::string &name,
                   const std::vector<std::pair<ResID, std::string>> &resources, ResType type = kTest) {
    FSRef folder = refOf(dir.path()), made;
    std::u16string n = u16(name);
    // The Resource Manager reports through ResError() and not by a return value, so the error is
    // asked for right after the call, before another call can replace it.
    FSCreateResFile(&folder, n.size(), units(n), kFSCatInfoNone, nullptr, &made, nullptr);
    EXPECT_EQ(ResError(), noErr);
    ResFileRefNum file = FSOpenResFile(&made, fsRdWrPerm);
    EXPECT_GT(file, 0);
    for (const auto &[id, bytes] : resources) {
        // Once added, the handle belongs to the resource file and is not disposed of here. Empty
        // content gives a valid handle of size 0.
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        // A Pascal string: the length byte 4, then the four characters. AddResource adds to the
        // current file, which is the one just opened.
        AddResource(h, type, id, reinterpret_cast<ConstStr255Param>("\x04name"));
        EXPECT_EQ(ResError(), noErr);
    }
    // Closing writes the added resources to the file, so the tests can open it again and read them
    // back.
    CloseResFile(file);
    EXPECT_EQ(ResError(), noErr);
    return made;
}

} // namespace

TEST(ResourceManager, WrittenResourcesReadBackAndTheChainKeepsItsOrder) {
    ScratchFolder dir;
    FSRef first = resourceFile(dir, "first", {{128, "one"}, {129, ""}});
    FSRef second = resourceFile(dir, "second", {{200, "two"}});

    EXPECT_EQ(CurResFile(), 0);
    // With no file open there is nothing to search: a null handle, and the reason in ResError().
    EXPECT_EQ(Get1Resource(kTest, 128), nullptr);
    EXPECT_EQ(ResError(), resFNotFound);

    ResFileRefNum a = FSOpenResFile(&first, fsRdPerm);
    // The file opened last becomes the current one and is searched first, so the chain is b, then
    // a.
    ResFileRefNum b = FSOpenResFile(&second, fsRdPerm);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(CurResFile(), b);
    EXPECT_EQ(FSOpenResFile(&first, fsRdPerm), a); // open already: the same number, made current
    EXPECT_EQ(CurResFile(), a);
    // Opening first again made a current; the lookups below need b at the head of the chain.
    UseResFile(b);

    EXPECT_EQ(Get1Resource(kTest, 128), nullptr); // only the current file
    Handle one = GetResource(kTest, 128);         // down the chain
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::string(*one, GetHandleSize(one)), "one");
    EXPECT_EQ(HomeResFile(one), a);
    ResID id = 0;
    ResType type = 0;
    Str255 name = {};
    GetResInfo(one, &id, &type, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(type, ResType(kTest));
    // name is a Pascal string: its length is in the first byte and the characters start at the
    // second.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "name");

    UseResFile(a);
    EXPECT_EQ(Count1Resources(kTest), 2);
    // The index counts from 1, so 2 is resource 129, the empty one. It gives a real handle of size
    // 0, whereas a missing resource gives nullptr.
    Handle empty = Get1IndResource(kTest, 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    EXPECT_EQ(Get1Resource(kTest, 128), one); // the same handle while it is loaded
    // Ends the use of one: its handle must not be used from here on.
    ReleaseResource(one);

    Handle refused = NewHandle(1);
    AddResource(refused, kTest, 300, nullptr); // read-only: the handle stays the caller's
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(refused);
    // A number that is not open is refused, and the current file stays a.
    UseResFile(999);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), a);

    CloseResFile(a); // current: the file opened before it is none, so b is next in the chain
    EXPECT_EQ(CurResFile(), b);
    CloseResFile(b);
    EXPECT_EQ(CurResFile(), 0);
    // b was closed already, so its number is unknown now.
    CloseResFile(b);
    EXPECT_EQ(ResError(), resFNotFound);
}

TEST(ResourceManager, ChangesAreWrittenOnUpdate) {
    ScratchFolder dir;
    FSRef file = resourceFile(dir, "f", {{1, "old"}});
    ResFileRefNum n = FSOpenResFile(&file, fsRdWrPerm);
    ASSERT_GT(n, 0);
    Handle h = Get1Resource(kTest, 1);
    ASSERT_NE(h, nullptr);
    SetHandleSize(h, 3);
    std::memcpy(*h, "new", 3);
    // Changing the bytes behind the handle is not noticed by itself. Only a resource marked as
    // changed is written by the update.
    ChangedResource(h);
    Handle same = NewHandle(0);
    // The file is open for writing, unlike in the test above, so the refusal comes from the type
    // and ID being taken. The handle again stays the caller's.
    AddResource(same, kTest, 1, nullptr); // the same type and ID
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(same);
    UpdateResFile(n);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(n);

    // Opened afresh, so the bytes have to come from the stored fork and not from the handle
    // changed above.
    n = FSOpenResFile(&file, fsRdPerm);
    h = Get1Resource(kTest, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, GetHandleSize(h)), "new");
    CloseResFile(n);
}

TEST(ResourceManager, HostileForksAreRefusedWhole) {
    ScratchFolder dir;
    put(dir.path() + "/f", "");
    FSRef ref = refOf(dir.path() + "/f");
    // A valid map with one kTest 1 of 3 bytes, then damaged in each field.
    FSRef good = resourceFile(dir, "good", {{1, "abc"}});
    std::vector<UInt8> bytes;
    XResourceForkRead((dir.path() + "/good").c_str(), bytes);
    ASSERT_GT(bytes.size(), 16u);
    // The fork's header gives the map's offset as a big-endian 32-bit number in bytes 4 to 7:
    // bytes 0, 0, 1, 7 mean 256 + 7 = 263.
    const size_t mapOffset = size_t(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
    // One damage: the bytes in "with" replace those at "at", and the fork's length stays the same.
    struct Damage {
        const char *what;
        size_t at;
        std::vector<UInt8> with;
    };
    // Offsets follow the layout of the good fork. The type list is at 28 in the map: a 2-byte
    // count, then an 8-byte entry with the type and, 4 bytes in, its reference count. With one
    // type, the reference list comes next, at 28 + 2 + 8 = 38; in its entry the name offset is at
    // 2 and the 3-byte data offset at 5. The data starts at 256 with the length of the first
    // resource.
    const std::vector<Damage> damages = {
        {"data offset past the end", 0, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"map length past the end", 12, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"type list offset past the map", mapOffset + 24, {0xFF, 0xF0}},
        {"type count beyond the map", mapOffset + 28, {0x7F, 0xFF}},
        {"reference count beyond the map", mapOffset + 28 + 2 + 4, {0x7F, 0xFF}},
        {"resource data offset past the data", mapOffset + 28 + 2 + 8 + 5, {0xFF, 0xFF, 0xF0}},
        {"resource length past the data", 256, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"name offset past the map", mapOffset + 28 + 2 + 8 + 2, {0x7F, 0xF0}},
    };
    for (const Damage &d : damages) {
        // A fresh copy each time, so that only one field is wrong and the refusal can be put down
        // to it.
        std::vector<UInt8> bad = bytes;
        ASSERT_LE(d.at + d.with.size(), bad.size()) << d.what;
        std::copy(d.with.begin(), d.with.end(), bad.begin() + long(d.at));
        // Stored through the side store, which takes any bytes as they are and does not look at
        // the map.
        ASSERT_EQ(XResourceForkWrite((dir.path() + "/f").c_str(), bad), noErr);
        // No file number is given out, so a damaged fork cannot be used even for the parts of it
        // that are still good.
        EXPECT_EQ(FSOpenResFile(&ref, fsRdPerm), -1) << d.what;
        EXPECT_EQ(ResError(), mapReadErr) << d.what;
    }
    // An empty fork has no map to be damaged, and the error is eofErr instead of mapReadErr.
    ASSERT_EQ(XResourceForkWrite((dir.path() + "/f").c_str(), {}), noErr);
    EXPECT_EQ(FSOpenResFile(&ref, fsRdPerm), -1);
    EXPECT_EQ(ResError(), eofErr);
    (void)good;
}
