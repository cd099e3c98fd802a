// FSRef: lookup, identity, paths of moved objects, child lookup by name.
#include "Support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace carbontest;

namespace {

// Checks that an FSRef stands for a file system object and not for a path. The tests make
// references from paths, change the tree with POSIX calls such as rename, unlink and symlink, and
// then read the path back or compare two references. The child helper looks up a UTF-16 name
// directly inside a folder, without following a link. The last test stands outside the fixture and
// runs the test program a second time to read a reference there.
class FileRefTest : public ::testing::Test {
  protected:
    ScratchFolder dir;

    // The length is passed in UTF-16 units and not found from a terminator, so a name with a zero
    // inside arrives whole.
    OSErr child(const FSRef &parent, const std::u16string &name, FSRef &out) {
        return FSMakeFSRefUnicode(&parent, name.size(), reinterpret_cast<const UniChar *>(name.data()),
                                  kTextEncodingUnknown, &out);
    }
};

TEST_F(FileRefTest, LookupOfExistingAndMissingPaths) {
    writeFile(dir / "file", "x");
    FSRef ref;
    // Preset to the wrong answer, so the check below passes only if the call writes it.
    Boolean isDirectory = true;
    EXPECT_EQ(makeRef(dir / "file", ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(pathOf(ref), dir / "file");
    EXPECT_EQ(makeRef(dir.path(), ref, &isDirectory), noErr);
    EXPECT_TRUE(isDirectory);

    EXPECT_EQ(makeRef(dir / "missing", ref), fnfErr);
    // A path that goes through a plain file counts as not found, just like a missing name.
    EXPECT_EQ(makeRef(dir / "file/below", ref), fnfErr);
    EXPECT_EQ(makeRef("", ref), fnfErr);
    EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>("/"), nullptr, nullptr), paramErr);
}

TEST_F(FileRefTest, TildeIsLookedUpLiterallyAndRelativePathsFromTheCurrentFolder) {
    ASSERT_EQ(mkdir((dir / "~").c_str(), 0755), 0);
    writeFile(dir / "~/f");
    std::vector<char> saved(PATH_MAX);
    ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
    // The current folder belongs to the whole process. Between here and the change back no check
    // may leave the test, so the results are kept in err and found and tested afterwards.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FSRef ref;
    OSStatus err = makeRef("~/f", ref);
    std::string found = err == noErr ? pathOf(ref) : "";
    ASSERT_EQ(chdir(saved.data()), 0);
    EXPECT_EQ(err, noErr);
    EXPECT_EQ(found, dir / "~/f");
}

TEST_F(FileRefTest, IdentityDecidesSameness) {
    writeFile(dir / "a", "a");
    writeFile(dir / "b", "b");
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink((dir / "a").c_str(), (dir / "soft").c_str()), 0);

    FSRef a = refOf(dir / "a"), b = refOf(dir / "b"), hard = refOf(dir / "hard"), soft = refOf(dir / "soft");
    // A hard link is a second name for the same inode, and the soft link was followed when its
    // reference was made, so both equal a.
    EXPECT_EQ(FSCompareFSRefs(&a, &hard), noErr);
    EXPECT_EQ(FSCompareFSRefs(&a, &soft), noErr);
    EXPECT_EQ(FSCompareFSRefs(&a, &b), errFSRefsDifferent);
    // Through a link, the object's own path comes back.
    EXPECT_EQ(pathOf(soft), dir / "a");

    // Without following the last component, the reference is to the link as an object of its own.
    FSRef link;
    ASSERT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8 *>((dir / "soft").c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &link, nullptr),
              noErr);
    EXPECT_EQ(FSCompareFSRefs(&a, &link), errFSRefsDifferent);
    EXPECT_EQ(pathOf(link), dir / "soft");

    FSRef zero{};
    EXPECT_EQ(FSCompareFSRefs(&a, nullptr), paramErr);
    // An all-zero reference is a bad reference, while a null pointer is a bad parameter; the two
    // give different errors.
    EXPECT_EQ(FSCompareFSRefs(&a, &zero), errFSBadFSRef);
    UInt8 buffer[64];
    EXPECT_EQ(FSRefMakePath(&zero, buffer, sizeof buffer), errFSBadFSRef);
}

TEST_F(FileRefTest, ObjectsOnOtherDevicesAreOnOtherVolumes) {
    struct stat here, shm;
    // The comparison needs two distinct devices. The tests short-circuit, so the device numbers
    // are read only if both stat calls succeeded.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    FSRef a = refOf(dir.path()), b = refOf("/dev/shm");
    EXPECT_EQ(FSCompareFSRefs(&a, &b), diffVolErr);
}

TEST_F(FileRefTest, MovedObjectIsFoundAgain) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    writeFile(dir / "folder/doc", "content");
    FSRef ref = refOf(dir / "folder/doc");

    // From here on the path the reference was made with is dead, and the object has to be found by
    // its identity: first under a new name in the same folder, then one level deeper.
    ASSERT_EQ(rename((dir / "folder/doc").c_str(), (dir / "folder/renamed").c_str()), 0);
    EXPECT_EQ(pathOf(ref), dir / "folder/renamed");

    ASSERT_EQ(mkdir((dir / "folder/sub").c_str(), 0755), 0);
    ASSERT_EQ(rename((dir / "folder/renamed").c_str(), (dir / "folder/sub/moved").c_str()), 0);
    EXPECT_EQ(pathOf(ref), dir / "folder/sub/moved");

    // The folders on the way moved too.
    ASSERT_EQ(rename((dir / "folder").c_str(), (dir / "other").c_str()), 0);
    EXPECT_EQ(pathOf(ref), dir / "other/sub/moved");

    // A copy of the bytes is the same reference.
    FSRef copy;
    // The reference owns nothing and points to nothing, so its bytes can be stored or sent to
    // another process, as the last test does.
    std::memcpy(&copy, &ref, sizeof ref);
    EXPECT_EQ(pathOf(copy), dir / "other/sub/moved");
}

TEST_F(FileRefTest, DeletedObjectHasNoPath) {
    writeFile(dir / "gone", "1");
    FSRef ref = refOf(dir / "gone");
    ASSERT_EQ(unlink((dir / "gone").c_str()), 0);
    UInt8 buffer[PATH_MAX];
    EXPECT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), fnfErr);
    // On failure the buffer holds an empty string, so nothing stale can be mistaken for a path.
    EXPECT_EQ(buffer[0], 0);

    // A new file at the same place is another object, even when the file
    // system hands out the same inode number again.
    writeFile(dir / "gone", "2");
    FSRef fresh = refOf(dir / "gone");
    // Only inequality is required, as the old reference has no object left to compare.
    EXPECT_NE(FSCompareFSRefs(&ref, &fresh), noErr);
    EXPECT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), fnfErr);
}

TEST_F(FileRefTest, PathBufferLimits) {
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    std::string expected = dir / "f";
    // One byte more than the text, for the terminating zero: a path of 20 characters fails with a
    // size of 20 and fits with 21. The 0xFF filling shows that the zero checked after the failure
    // was written by the call.
    std::vector<UInt8> buffer(expected.size() + 1, 0xFF);
    EXPECT_EQ(FSRefMakePath(&ref, buffer.data(), UInt32(expected.size())), pathTooLongErr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(FSRefMakePath(&ref, buffer.data(), UInt32(buffer.size())), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.data())), expected);
    // With a size of 0 there is no room even for the empty string, so this is a bad parameter and
    // not a long path.
    EXPECT_EQ(FSRefMakePath(&ref, buffer.data(), 0), paramErr);
    EXPECT_EQ(FSRefMakePath(&ref, nullptr, 10), paramErr);
}

TEST_F(FileRefTest, OverlongPathsFailCleanly) {
    FSRef ref;
    // A single name of 300 bytes exceeds the file system's limit of 255, and the 5000 bytes below
    // exceed PATH_MAX. Both give the same error.
    EXPECT_EQ(makeRef(dir / std::string(300, 'n'), ref), pathTooLongErr);
    EXPECT_EQ(makeRef("/" + std::string(5000, 'p'), ref), pathTooLongErr);

    // A real object whose path is longer than 1024 bytes: it has a reference,
    // but its path does not fit the toolkit's 1025-byte buffer.
    std::string deep = dir.path();
    // Each pass adds 201 bytes, so the path ends between 1101 and 1301 bytes: too long for the
    // small buffer, yet short enough for mkdir to take it whole.
    while (deep.size() <= 1100) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << std::strerror(errno);
    }
    ASSERT_EQ(makeRef(deep, ref), noErr);
    UInt8 small[1025];
    EXPECT_EQ(FSRefMakePath(&ref, small, sizeof small), pathTooLongErr);
    EXPECT_EQ(pathOf(ref), deep);
}

TEST_F(FileRefTest, ChildLookupByName) {
    writeFile(dir / "plain");
    writeFile(dir / "caf\xC3\xA9");
    writeFile(dir / std::string(255, 'a'));
    ASSERT_EQ(symlink("plain", (dir / "link").c_str()), 0);
    FSRef folder = refOf(dir.path()), out;

    EXPECT_EQ(child(folder, u"plain", out), noErr);
    EXPECT_EQ(pathOf(out), dir / "plain");
    EXPECT_EQ(child(folder, u"caf\u00e9", out), noErr);
    EXPECT_EQ(pathOf(out), dir / "caf\xC3\xA9");
    EXPECT_EQ(child(folder, std::u16string(255, u'a'), out), noErr);
    // 255 units is still a legal length, so the missing file is reported and not the name; 256 is
    // refused in the table below.
    EXPECT_EQ(child(folder, std::u16string(255, u'b'), out), fnfErr);

    // The entry itself: a link is not followed.
    EXPECT_EQ(child(folder, u"link", out), noErr);
    EXPECT_EQ(pathOf(out), dir / "link");
    FSRef plain = refOf(dir / "plain");
    EXPECT_EQ(FSCompareFSRefs(&out, &plain), errFSRefsDifferent);

    struct Refused {
        std::u16string name;
        OSErr err;
    };
    // Names refused before any lookup. A slash or a dot name would lead away from the folder's own
    // entries, and a lone surrogate such as 0xD800 has no UTF-8 form. The name with a zero inside
    // is built with an explicit length of 3, as the literal alone would end after the first
    // letter.
    const Refused refused[] = {
        {u"", errFSMissingName},
        {std::u16string(256, u'a'), errFSNameTooLong},
        {u"a/b", bdNamErr},
        {u"..", bdNamErr},
        {u".", bdNamErr},
        {std::u16string(u"a\0b", 3), bdNamErr},
        {std::u16string(1, u'\xD800') + u"x", bdNamErr},
    };
    for (const auto &r : refused)
        EXPECT_EQ(child(folder, r.name, out), r.err) << r.name.size();
    // A length of 1 promises a character, so a null name is a bad parameter and not a missing
    // name.
    EXPECT_EQ(FSMakeFSRefUnicode(&folder, 1, nullptr, 0, &out), paramErr);

    FSRef file = refOf(dir / "plain");
    EXPECT_EQ(child(file, u"x", out), errFSNotAFolder);
}

TEST_F(FileRefTest, FileURLsOfReferences) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    writeFile(dir / "folder/file");
    FSRef folder = refOf(dir / "folder"), file = refOf(dir / "folder/file");

    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &folder);
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    UInt8 buffer[PATH_MAX];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer)), dir / "folder");
    FSRef back;
    EXPECT_TRUE(CFURLGetFSRef(url, &back));
    EXPECT_EQ(FSCompareFSRefs(&back, &folder), noErr);
    // The Create call made the test the owner, so each URL is released before the variable is used
    // again.
    CFRelease(url);

    url = CFURLCreateFromFSRef(kCFAllocatorDefault, &file);
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(CFURLHasDirectoryPath(url));
    CFRelease(url);

    const std::string missing = dir / "missing";
    url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(missing.data()),
                                                  CFIndex(missing.size()), false);
    // A URL can be made for a path that does not exist; only turning it into a reference needs the
    // object.
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(CFURLGetFSRef(url, &back));
    EXPECT_FALSE(CFURLGetFSRef(url, nullptr));
    CFRelease(url);
    EXPECT_EQ(CFURLCreateFromFSRef(kCFAllocatorDefault, nullptr), nullptr);
}

// A reference made in one process names the same object in another, which
// has never seen its path: the path hint and the search by identity suffice.
TEST(FileRefProcessTest, ReferenceFromAnotherProcess) {
    // This branch runs only in the child, which finds the reference in its environment, prints the
    // path and leaves without returning to gtest.
    if (const char *hex = std::getenv("X_CARBON_CORE_FSREF")) {
        FSRef ref{};
        // Two hex digits make one byte: "0a1f" gives 0x0a and 0x1f. The loop stops at the
        // terminating zero, so a short string leaves the rest of the reference zero.
        for (size_t i = 0; i < sizeof ref && hex[2 * i] && hex[2 * i + 1]; ++i)
            ref.hidden[i] = UInt8(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
        std::printf("\nPATH=%s\n", pathOf(ref).c_str());
        // _exit does not flush stdio, so the line would be lost without this.
        std::fflush(stdout);
        _exit(0);
    }
    std::vector<char> self(PATH_MAX, 0);
    // readlink writes no terminating zero. Asking for one byte less keeps the last zero of the
    // vector in place.
    if (readlink("/proc/self/exe", self.data(), self.size() - 1) <= 0) GTEST_SKIP() << "no /proc";
    ScratchFolder dir;
    writeFile(dir / "f");
    FSRef ref;
    ASSERT_EQ(makeRef(dir / "f", ref), noErr);
    // Renamed after the reference was made, so the path hint inside it is out of date and the
    // child has to search.
    ASSERT_EQ(rename((dir / "f").c_str(), (dir / "g").c_str()), 0);

    std::string hex;
    char digits[3];
    for (UInt8 b : ref.hidden) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    EnvironmentGuard env;
    // Has to come before popen, as the child takes its environment over when it starts.
    env.set("X_CARBON_CORE_FSREF", hex);
    // The quotes keep a program path with spaces in one piece, and the filter limits the child to
    // this test.
    std::string command = "'" + std::string(self.data()) + "' --gtest_filter=FileRefProcessTest.* 2>/dev/null";
    FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, so the child is never cut off while writing.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child))
        output.append(buffer, n);
    pclose(child);
    size_t at = output.find("\nPATH=");
    ASSERT_NE(at, std::string::npos) << output;
    // The marker is six characters long, counting its newline. With at = 10 and the next newline
    // at 30, the path starts at 16 and has 30 - 10 - 6 = 14 characters.
    EXPECT_EQ(output.substr(at + 6, output.find('\n', at + 1) - at - 6), dir / "g");
}

} // namespace
