// The side store: extended attributes, and AppleDouble files where the file
// system refuses them.
#include "Support.h"

#include <Carbon/XForkStore.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/xattr.h>

using namespace carbontest;

namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat makes a link count as existing even if its target is gone.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The bytes run 7, 38, 69 and so on, modulo 256. As 31 is odd, the values repeat only after 256
// bytes, so a piece stored at a slightly wrong offset shows up in the comparison.
std::vector<UInt8> pattern(size_t n) {
    std::vector<UInt8> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = UInt8(i * 31 + 7);
    return bytes;
}

TEST(ForkStoreTest, ResourceForksOfAnySize) {
    ScratchFolder dir;
    writeFile(dir / "f");
    const std::string f = dir / "f";
    std::vector<UInt8> out;
    // A file without a resource fork is no error: it reads as an empty one.
    EXPECT_EQ(XResourceForkRead(f.c_str(), out), noErr);
    EXPECT_TRUE(out.empty());

    // Each write replaces the fork before it, and out is reused, so old bytes must not survive a
    // read. 200000 bytes exceed the 65536 that one Linux extended attribute can hold, so the
    // largest fork cannot fit into a single attribute.
    for (size_t size : {size_t(1), size_t(300), size_t(200000)}) {
        std::vector<UInt8> fork = pattern(size);
        ASSERT_EQ(XResourceForkWrite(f.c_str(), fork), noErr) << size;
        ASSERT_EQ(XResourceForkRead(f.c_str(), out), noErr);
        EXPECT_EQ(out, fork) << size;
        uint64_t measured = 0;
        EXPECT_EQ(XResourceForkSize(f.c_str(), measured), noErr);
        EXPECT_EQ(measured, size);
    }
    // Back to a small fork, then none: nothing of the large one stays behind.
    ASSERT_EQ(XResourceForkWrite(f.c_str(), pattern(5)), noErr);
    ASSERT_EQ(XResourceForkRead(f.c_str(), out), noErr);
    EXPECT_EQ(out, pattern(5));
    EXPECT_FALSE(exists(dir / "._f"));
    // Writing an empty fork is how a fork is removed.
    ASSERT_EQ(XResourceForkWrite(f.c_str(), {}), noErr);
    ASSERT_EQ(XResourceForkRead(f.c_str(), out), noErr);
    EXPECT_TRUE(out.empty());
}

// Linux allows no user extended attributes on a symbolic link, so both the Finder information and
// the fork have to go into "._link" beside it.
TEST(ForkStoreTest, LinksUseAnAppleDoubleFile) {
    ScratchFolder dir;
    writeFile(dir / "target");
    ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
    const std::string link = dir / "link";

    UInt8 info[32] = {'s', 'l', 'n', 'k', 'r', 'h', 'a', 'p', 0x80, 0x00};
    // The last byte is set as well, so that a copy of fewer than 32 bytes would fail the
    // comparison.
    info[31] = 0x42;
    ASSERT_EQ(XFinderInfoWrite(link.c_str(), info), noErr);
    ASSERT_EQ(XResourceForkWrite(link.c_str(), pattern(40)), noErr);

    UInt8 back[32];
    ASSERT_EQ(XFinderInfoRead(link.c_str(), back), noErr);
    EXPECT_EQ(std::memcmp(back, info, 32), 0);
    std::vector<UInt8> fork;
    ASSERT_EQ(XResourceForkRead(link.c_str(), fork), noErr);
    EXPECT_EQ(fork, pattern(40));

    // The link's data is its own, not its target's.
    ASSERT_EQ(XFinderInfoRead((dir / "target").c_str(), back), noErr);
    // back still held the link's 's' from the read above, so the read of the target must have
    // overwritten it with zeros.
    EXPECT_EQ(back[0], 0);

    std::string sidecar = readAll(dir / "._link");
    // A 26-byte header, two entries of 12 bytes each, 32 bytes of Finder information and the
    // 40-byte fork: at least 122 bytes.
    ASSERT_GE(sidecar.size(), 26u + 2 * 12 + 32 + 40);
    // The length 8 is given because the first byte is zero, which would otherwise end the string
    // at once.
    EXPECT_EQ(sidecar.compare(0, 8, std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8)), 0);
    // The resource fork comes last in the file, so its 40 bytes are the tail.
    EXPECT_EQ(sidecar.substr(sidecar.size() - 40), std::string(fork.begin(), fork.end()));

    // Removing both leaves no AppleDouble file.
    UInt8 zero[32] = {};
    // All-zero Finder information counts as none. The file can go only when the fork is empty too,
    // hence both writes before the check.
    ASSERT_EQ(XFinderInfoWrite(link.c_str(), zero), noErr);
    ASSERT_EQ(XResourceForkWrite(link.c_str(), {}), noErr);
    EXPECT_FALSE(exists(dir / "._link"));
}

TEST(ForkStoreTest, AppleDoubleFileFromElsewhereIsRead) {
    ScratchFolder dir;
    writeFile(dir / "copied");
    // Header, one entry (Finder information, 32 bytes at offset 38).
    std::string ad("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    ad += std::string(16, ' ');
    ad += std::string("\x00\x01", 2);
    // Three big-endian numbers: entry ID 9, offset 0x26 = 38 and length 0x20 = 32. The offset is
    // the 26-byte header plus this one 12-byte entry.
    ad += std::string("\x00\x00\x00\x09\x00\x00\x00\x26\x00\x00\x00\x20", 12);
    ad += "APPLtest" + std::string(24, '\0');
    writeFile(dir / "._copied", ad);
    UInt8 info[32];
    ASSERT_EQ(XFinderInfoRead((dir / "copied").c_str(), info), noErr);
    EXPECT_EQ(XFinderInfoFileType(info), XFourCC("APPL"));
    EXPECT_EQ(XFinderInfoCreator(info), XFourCC("test"));

    // Written here, the attribute wins and the stale entry goes.
    UInt8 mine[32] = {'T', 'E', 'X', 'T'};
    // The Finder information was the only entry in "._copied", so once it is dropped nothing is
    // left to keep and the whole file is removed.
    ASSERT_EQ(XFinderInfoWrite((dir / "copied").c_str(), mine), noErr);
    ASSERT_EQ(XFinderInfoRead((dir / "copied").c_str(), info), noErr);
    EXPECT_EQ(XFinderInfoFileType(info), XFourCC("TEXT"));
    EXPECT_FALSE(exists(dir / "._copied"));

    // A malformed file counts as none.
    writeFile(dir / "other");
    // The entry claims 32 bytes at offset 0xFF00 = 65280, while the file is only 8 + 16 + 14 = 38
    // bytes long.
    writeFile(dir / "._other", std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + std::string(16, ' ') +
                                   std::string("\x00\x01\x00\x00\x00\x09\x00\x00\xff\x00\x00\x00\x00\x20", 14));
    // info still holds "TEXT" from above, so the zero shows that the read cleared it and did not
    // just return noErr.
    ASSERT_EQ(XFinderInfoRead((dir / "other").c_str(), info), noErr);
    EXPECT_EQ(info[0], 0);
}

// A FIFO or a link to a device under the AppleDouble name is no AppleDouble
// file: read at once as none (a hang is caught by the test's time limit).
TEST(ForkStoreTest, AppleDoubleNameThatIsNotARegularFileCountsAsNone) {
    ScratchFolder dir;
    writeFile(dir / "piped");
    // A plain open of a FIFO for reading waits until a writer comes, and here none does.
    ASSERT_EQ(mkfifo((dir / "._piped").c_str(), 0600), 0);
    writeFile(dir / "zeroed");
    // /dev/zero has no end, so following the link and reading to the end of the file would not
    // finish.
    ASSERT_EQ(symlink("/dev/zero", (dir / "._zeroed").c_str()), 0);
    for (const char *name : {"piped", "zeroed"}) {
        SCOPED_TRACE(name);
        UInt8 info[32];
        // Filled with a nonzero byte, so that a zero afterwards must come from the read.
        std::memset(info, 0x55, sizeof info);
        ASSERT_EQ(XFinderInfoRead((dir / name).c_str(), info), noErr);
        EXPECT_EQ(info[0], 0);
        std::vector<UInt8> fork;
        EXPECT_EQ(XResourceForkRead((dir / name).c_str(), fork), noErr);
        EXPECT_TRUE(fork.empty());
    }
}

TEST(ForkStoreTest, DatesAndMissingItems) {
    ScratchFolder dir;
    writeFile(dir / "f");
    XFileDates dates;
    dates.hasCreate = true;
    dates.create = 1000000000;
    dates.hasBackup = true;
    // A negative value checks that the date comes back signed.
    dates.backup = -100000000; // before 1970, after 1931
    ASSERT_EQ(XFileDatesWrite((dir / "f").c_str(), dates), noErr);
    XFileDates back;
    ASSERT_EQ(XFileDatesRead((dir / "f").c_str(), back), noErr);
    EXPECT_TRUE(back.hasCreate && back.hasBackup);
    EXPECT_EQ(back.create, dates.create);
    EXPECT_EQ(back.backup, dates.backup);

    std::string missing = dir / "missing";
    UInt8 info[32];
    std::vector<UInt8> fork;
    // For a missing item reads and writes alike give fnfErr, unlike an existing item without
    // stored data, which reads as zeros or an empty fork. A null path is a caller's mistake and
    // gives paramErr.
    EXPECT_EQ(XFinderInfoRead(missing.c_str(), info), fnfErr);
    EXPECT_EQ(XFinderInfoWrite(missing.c_str(), info), fnfErr);
    EXPECT_EQ(XResourceForkRead(missing.c_str(), fork), fnfErr);
    EXPECT_EQ(XFileDatesRead(missing.c_str(), back), fnfErr);
    EXPECT_EQ(XFinderInfoRead(nullptr, info), paramErr);
}

} // namespace
