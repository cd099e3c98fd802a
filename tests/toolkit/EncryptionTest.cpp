// DES block encryption with the toolkit's bit order, checked against the
// openssl command's DES-ECB; the bit and byte helpers; the zero-terminated
// string tests and the user checks.
#include "Support.h"

#include <Toolkit/XBitUtilities.h>
#include <Toolkit/XCStringUtilities.h>
#include <Toolkit/XDataEncrypt.h>
#include <Toolkit/XEncryption.h>
#include <Toolkit/XMutableData.h>
#include <Toolkit/XStringEncryption.h>
#include <Toolkit/XUserUtilities.h>

#include <Runtime/NSAutoreleasePool.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tktest;

namespace {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 8>;

const Key kKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// Nil and empty data both become an empty vector. Where the difference matters, the tests check
// the pointer itself.
Bytes bytesOf(const NSData *d) { return d ? d->storage() : Bytes{}; }
NSData *dataOf(const Bytes &b) { return NSData::dataWithBytes(b.data(), b.size()); }

std::string hex(const uint8_t *p, size_t n) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        // Two digits and the terminator fill the three characters. The zero padding keeps 0x05 as
        // "05"; without it the key given to openssl would be too short and its digits shifted.
        std::snprintf(two, sizeof two, "%02x", p[i]);
        s += two;
    }
    return s;
}

// Standard DES-ECB of the data under the key, by the openssl command.
std::optional<Bytes> opensslDES(const Key &key, const Bytes &data) {
    // Scratch folder for the input and output files, gone again when the function returns.
    Scratch dir;
    writeFile(dir / "in", std::string(data.begin(), data.end()));
    // With -nopad the output is as long as the input, so the data must be whole blocks of eight
    // bytes. Single DES lives in OpenSSL's legacy provider, and naming a provider turns off the
    // automatic loading of the default one, so both are listed.
    std::string command = "openssl enc -des-ecb -provider legacy -provider default -nopad -K " +
                          hex(key.data(), key.size()) + " -in '" + (dir / "in") + "' -out '" + (dir / "out") +
                          "' 2>/dev/null";
    // A missing command and a missing legacy provider both end here, as an empty optional that the
    // caller reports.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::string out = readFile(dir / "out");
    return Bytes(out.begin(), out.end());
}

// Bit j moves to bit 7 - j. For 0x13, bits 0, 1 and 4 are set and become 0x80, 0x40 and 0x08,
// together 0xC8. Applying it twice gives the original byte.
uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    for (int j = 0; j < 8; ++j)
        if (b & (1 << j)) r |= uint8_t(0x80 >> j);
    return r;
}

} // namespace

TEST(Encryption, AgreesWithStandardDESOnReversedBits) {
    rt::AutoreleasePool pool;
    // A fixed seed makes every run use the same keys and data, so a failure can be repeated.
    std::mt19937 random(20261221);
    for (int round = 0; round < 8; ++round) {
        Key key;
        for (auto &b : key)
            b = uint8_t(random());
        // Lengths run through 8, 16, 24 and 32 bytes twice over the eight rounds. They are whole
        // blocks, so no padding enters the comparison.
        Bytes data(8 * (1 + round % 4));
        for (auto &b : data)
            b = uint8_t(random());

        // The toolkit counts the bits of a byte from the lowest, standard DES from the highest.
        // Key and data are therefore reversed before they go to openssl, and its output is
        // reversed back; leaving out any of the three would break the match.
        Bytes ours = bytesOf(XDataEncrypt::encryptedData(dataOf(data), key.data()));
        Key standardKey;
        Bytes standardData;
        for (size_t i = 0; i < 8; ++i)
            standardKey[i] = reversed(key[i]);
        for (uint8_t b : data)
            standardData.push_back(reversed(b));
        std::optional<Bytes> theirs = opensslDES(standardKey, standardData);
        // Stops the test at once, because the loop after it dereferences the optional.
        ASSERT_TRUE(theirs) << "the openssl command with its legacy provider is needed";
        for (auto &b : *theirs)
            b = reversed(b);
        EXPECT_EQ(ours, *theirs) << "key " << hex(key.data(), 8);
        // Decryption gives exactly the input, with no zeros added, because the data filled its
        // blocks.
        EXPECT_EQ(bytesOf(XDataEncrypt::decryptedData(dataOf(ours), key.data())), data);
    }
}

TEST(Encryption, PaddingBlocksAndParityBits) {
    rt::AutoreleasePool pool;
    Bytes five = {1, 2, 3, 4, 5};
    // Five bytes are filled up with zeros to one block of eight. The original length is not
    // recorded, so decryption returns all eight bytes and the caller must know how many count.
    NSData *encrypted = XDataEncrypt::encryptedData(dataOf(five), kKey.data());
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->length(), 8u);
    EXPECT_EQ(bytesOf(XDataEncrypt::decryptedData(encrypted, kKey.data())), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    Bytes twoEqualBlocks(16, 0x5A);
    Bytes twice = bytesOf(XDataEncrypt::encryptedData(dataOf(twoEqualBlocks), kKey.data()));
    ASSERT_EQ(twice.size(), 16u);
    // Blocks are encrypted independently, with no chaining, so equal plain blocks give equal
    // encrypted blocks.
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 8, twice.begin() + 8));

    // DES ignores one parity bit in each key byte. Standard order has it lowest, so in the
    // toolkit's reversed order it is 0x80. Flipping it in bytes 0, 2, 4 and 6 must not change the
    // result.
    Key flipped = kKey;
    for (size_t i = 0; i < flipped.size(); i += 2)
        flipped[i] ^= 0x80;
    EXPECT_EQ(bytesOf(XDataEncrypt::encryptedData(dataOf(twoEqualBlocks), flipped.data())), twice);
    Key otherKey = kKey;
    // The lowest bit is a real key bit in this order, so flipping just this one has to change the
    // output.
    otherKey[0] ^= 0x01;
    EXPECT_NE(bytesOf(XDataEncrypt::encryptedData(dataOf(twoEqualBlocks), otherKey.data())), twice);

    EXPECT_FALSE(XDataEncrypt::encryptedData(NSData::data(), kKey.data()));
    EXPECT_FALSE(XDataEncrypt::decryptedData(NSData::data(), kKey.data()));
    EXPECT_FALSE(XDataEncrypt::decryptedData(dataOf(five), kKey.data())); // not whole blocks
}

TEST(Encryption, WeakKeyStillAnswersSuccess) {
    Key weak = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    // These functions answer 0 for success and 1 for refusal, the reverse of a C++ truth value.
    EXPECT_EQ(EncryptionSetKey(weak.data()), 0);
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Works in place on one block of eight bytes, so decrypting the same array must bring back the
    // original numbers.
    EXPECT_EQ(EncryptionEncrypt(block), 0);
    EXPECT_EQ(EncryptionDecrypt(block), 0);
    EXPECT_EQ(Bytes(block, block + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(EncryptionSetKey(nullptr), 1);
}

TEST(Encryption, MemoryFunctionsRefuseBadLengthsWithoutTouchingAnything) {
    uint8_t source[8] = {};
    // Marker values that no successful call would leave behind. Both must survive the refused
    // calls, which shows that the outputs are written only on success.
    void *copy = reinterpret_cast<void *>(0x1);
    uint32_t copyLength = 77;
    // Zero is refused outright. The next length, 0xFFFFFFFD, rounded up to a multiple of eight
    // would be 2^32, which is 0 in 32 bits, so it has to be refused before anything is allocated.
    EXPECT_EQ(MemAllocateEncryptedCopy(source, 0, &copy, &copyLength, kKey.data()), 1);
    // A length whose rounding up would wrap to a tiny buffer.
    EXPECT_EQ(MemAllocateEncryptedCopy(source, 0xFFFFFFFDu, &copy, &copyLength, kKey.data()), 1);
    EXPECT_EQ(copy, reinterpret_cast<void *>(0x1));
    EXPECT_EQ(copyLength, 77u);

    // Twelve bytes are one block and a half. The fill pattern shows that the length is checked
    // first: not even the complete first block may be decrypted.
    uint8_t buffer[12];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(MemDecrypt(buffer, sizeof buffer, kKey.data()), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 12), Bytes(12, 0xEE));
    EXPECT_EQ(MemDecrypt(nullptr, 8, kKey.data()), 1);

    uint8_t text[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(MemAllocateEncryptedCopy(text, 5, &copy, &copyLength, kKey.data()), 0);
    // Takes over freeing the buffer. copy still points to the same memory, so the decryption in
    // place below shows through held too.
    Heap<char> held(static_cast<char *>(copy));
    EXPECT_EQ(copyLength, 8u);
    EXPECT_EQ(MemDecrypt(copy, copyLength, kKey.data()), 0);
    // Gives the length 8 explicitly, because the string would otherwise end at the first of the
    // three padding zeros.
    EXPECT_EQ(std::string(held.get(), 8), std::string("hello\0\0\0", 8));
}

TEST(Encryption, KeyScheduleBelongsToTheThread) {
    Key other = {8, 7, 6, 5, 4, 3, 2, 1};
    // Reference results for one plain block under each key, both made on this thread before the
    // worker exists.
    uint8_t expectOurs[8] = {1, 2, 3, 4, 5, 6, 7, 8}, expectOther[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(EncryptionSetKey(kKey.data()), 0);
    EncryptionEncrypt(expectOurs);
    ASSERT_EQ(EncryptionSetKey(other.data()), 0);
    EncryptionEncrypt(expectOther);

    // Sets this thread's key again before the worker starts. The worker then installs the other
    // key; if the schedule were shared, the block encrypted here after the join would match
    // expectOther and not expectOurs.
    ASSERT_EQ(EncryptionSetKey(kKey.data()), 0);
    uint8_t fromThread[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Starts at a value that is neither success nor refusal. The worker writes it and this thread
    // reads it only after join, so no lock is needed.
    int threadWithoutKey = -1;
    std::thread worker([&] {
        uint8_t probe[8] = {};
        // The key set on the main thread does not carry over, so a new thread must call
        // EncryptionSetKey before it can encrypt.
        threadWithoutKey = EncryptionEncrypt(probe); // no key on this thread yet
        EncryptionSetKey(other.data());
        EncryptionEncrypt(fromThread);
    });
    worker.join();
    uint8_t here[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EncryptionEncrypt(here);
    EXPECT_EQ(threadWithoutKey, 1);
    EXPECT_EQ(Bytes(fromThread, fromThread + 8), Bytes(expectOther, expectOther + 8));
    EXPECT_EQ(Bytes(here, here + 8), Bytes(expectOurs, expectOurs + 8));
}

TEST(StringEncryption, RoundTripsAndEmptyCases) {
    rt::AutoreleasePool pool;
    // Covers text shorter than a block, exactly one block of eight bytes, and characters of
    // several UTF-8 bytes. The strings come back equal, so the padding zeros are removed on the
    // way back.
    for (const char *t : {"hello", "12345678", "Grüße, 世界", "a"}) {
        NSData *encrypted = XStringEncryption::encryptedData(NSString::stringWithUTF8(t), kKey.data());
        ASSERT_TRUE(encrypted) << t;
        EXPECT_EQ(encrypted->length() % 8, 0u);
        NSString *back = XStringEncryption::stringWithEncryptedData(NSString::class_(), encrypted, kKey.data());
        ASSERT_TRUE(back) << t;
        EXPECT_EQ(back->utf8(), t);
        Key wrong = kKey;
        // A real key bit, not the ignored 0x80 one, so the key truly differs.
        wrong[3] ^= 0x10;
        NSString *other = XStringEncryption::stringWithEncryptedData(NSString::class_(), encrypted, wrong.data());
        // The wrong key yields arbitrary bytes. They may not form valid UTF-8, in which case nil
        // is right, or they may form some other text; only the original must not appear.
        EXPECT_TRUE(!other || other->utf8() != t);
    }
    EXPECT_EQ(XStringEncryption::encryptedData(XSTR(""), kKey.data())->length(), 0u);
    // Nil data gives an empty string and not nil, so this case cannot be told apart from empty
    // content.
    NSString *fromNil = XStringEncryption::stringWithEncryptedData(NSString::class_(), nil, kKey.data());
    ASSERT_TRUE(fromNil);
    EXPECT_EQ(fromNil->length(), 0u);
    // The first argument is the class to create, and here it has to give a mutable string.
    NSString *made = XStringEncryption::stringWithEncryptedData(
        NSMutableString::class_(), XStringEncryption::encryptedData(XSTR("abc"), kKey.data()), kKey.data());
    EXPECT_TRUE(made && made->isKindOfClass(NSMutableString::class_()));
}

TEST(MutableData, DeleteHead) {
    rt::AutoreleasePool pool;
    const struct {
        uint32_t count;
        Bytes after;
    } cases[] = {{3, {4, 5}}, {9, {}}, {5, {}}, {0, {1, 2, 3, 4, 5}}};
    for (const auto &c : cases) {
        NSMutableData *d = NSMutableData::dataWithBytes("\x01\x02\x03\x04\x05", 5);
        XMutableData::deleteHead(d, c.count);
        EXPECT_EQ(d->storage(), c.after) << c.count;
    }
}

TEST(BitUtilities, BitsAndByteOrder) {
    uint8_t b = 0;
    // The index is first reduced to its low five bits and then has to be below 8. Index 3 sets
    // 0x08, 8 sets nothing, and 32 becomes 0 and sets 0x01, which makes 0x09.
    CharSetBitFlagAtIndex(&b, 3);
    CharSetBitFlagAtIndex(&b, 8);  // no such bit
    CharSetBitFlagAtIndex(&b, 32); // the low five bits count: bit 0
    EXPECT_EQ(b, 0x09);
    // 35 reduces to 3, so this clears the 0x08 set above and leaves 0x01.
    CharUnsetBitFlagAtIndex(&b, 35);
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(CharGetBitFlagAtIndex(0x80, 7), 1);
    // Index 12 stays 12 after the reduction and lies outside the byte, so the answer is 0 although
    // all eight bits are set.
    EXPECT_EQ(CharGetBitFlagAtIndex(0xFF, 12), 0);
    EXPECT_EQ(CharGetBitFlagAtIndex(0x02, 33), 1);
    CharSetBitFlagAtIndex(nullptr, 1);

    EXPECT_EQ(CharSwapBitOrder(0x01), 0x80);
    EXPECT_EQ(CharSwapBitOrder(0xA0), 0x05);
    uint8_t flags[8];
    // Flag 0 is the lowest bit. 0xA5 has bits 0, 2, 5 and 7 set, which gives the ones in those
    // four positions.
    CharCopyBitFlags(0xA5, flags);
    EXPECT_EQ(Bytes(flags, flags + 8), (Bytes{1, 0, 1, 0, 0, 1, 0, 1}));
    flags[1] = 7; // any non-zero value sets the bit
    // Flag 1 adds 0x02 to the 0xA5 of before, hence 0xA7. The 7 must count as a single bit and not
    // spill into others.
    EXPECT_EQ(CharFromBitFlags(flags), 0xA7);

    uint8_t x = 1, y = 2;
    CharExchange(&x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    CharExchange(&x, nullptr);

    // Bit order is swapped over the whole buffer, not per byte: bytes change places and each is
    // mirrored. In the last row 0x56 comes first as 0x6A, the middle 0x34 becomes 0x2C in place,
    // and 0x12 ends as 0x48.
    const struct {
        Bytes in, bitSwapped, byteSwapped;
    } cases[] = {
        {{0x01, 0x80}, {0x01, 0x80}, {0x80, 0x01}},
        {{0x01, 0x00}, {0x00, 0x80}, {0x00, 0x01}},
        {{0x12, 0x34, 0x56}, {0x6A, 0x2C, 0x48}, {0x56, 0x34, 0x12}},
    };
    for (const auto &c : cases) {
        // Both functions work in place, so each gets its own copy of the input.
        Bytes bits = c.in, bytes = c.in;
        MemSwapBitOrder(bits.data(), uint32_t(bits.size()));
        MemSwapByteOrder(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(bits, c.bitSwapped);
        EXPECT_EQ(bytes, c.byteSwapped);
    }

    // Each byte needs eight flags, so two bytes fill sixteen. Bit 0 of the first byte lands at
    // index 0 and bit 7 of the second at 8 + 7 = 15.
    uint8_t source[2] = {0x01, 0x80}, array[16], back[2] = {};
    MemCopyBitFlags(source, 2, array);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[15], 1);
    EXPECT_EQ(std::count(array, array + 16, 1), 2);
    // The count is in bytes, not flags, as in MemCopyBitFlags, which this call undoes.
    MemSetBitFlags(back, 2, array);
    EXPECT_EQ(Bytes(back, back + 2), Bytes(source, source + 2));
}

TEST(CStringUtilities, LastSubstringEndsAndLengths) {
    const char *aaa = "aaa";
    // Matches may overlap: "aa" occurs in "aaa" at 0 and at 1, and the last one counts.
    EXPECT_EQ(StringGetLastSubstring(aaa, "aa", false), aaa + 1);
    const char *mixed = "xAbyaBz";
    // Ignoring case, "ab" matches at 1 and at 4, so the answer is the later one. The result points
    // into the searched string itself and needs no freeing.
    EXPECT_EQ(StringGetLastSubstring(mixed, "ab", true), mixed + 4);
    EXPECT_EQ(StringGetLastSubstring(mixed, "ab", false), nullptr);
    EXPECT_EQ(StringGetLastSubstring(mixed, "", false), mixed + 7); // stops at the terminator
    EXPECT_EQ(StringGetLastSubstring(nullptr, "a", false), nullptr);

    EXPECT_FALSE(StringIsEndWith("name.TXT", ".txt", false));
    EXPECT_TRUE(StringIsEndWith("name.TXT", ".txt", true));
    EXPECT_TRUE(StringIsEndWith("name", "", false));
    // A suffix longer than the string must be turned down before comparing, or the comparison
    // would begin ahead of the string.
    EXPECT_FALSE(StringIsEndWith("t", "long", false));
    EXPECT_FALSE(StringIsEndWith(nullptr, "", false));

    // Counts bytes, not characters: the accented letter takes two, so the length is 3.
    EXPECT_EQ(UTF8StringGetLength("h\xc3\xa9"), 3u);
    EXPECT_EQ(UTF8StringGetLength(nullptr), 0u);
}

TEST(UserUtilities, GroupMembershipOfTheProcessUser) {
    EXPECT_EQ(UserIsRoot(), geteuid() == 0);
    EXPECT_FALSE(UserIsBelongToGroup(nullptr));
    EXPECT_FALSE(UserIsBelongToGroup("no-such-group-here"));
    // The answer follows the group's member list for the process's user,
    // with or without a terminal.
    struct passwd *me = getpwuid(geteuid());
    ASSERT_TRUE(me);
    // Copied at once, because getpwuid returns storage that later calls may overwrite.
    std::string name = me->pw_name;
    std::vector<std::pair<std::string, bool>> groups;
    setgrent();
    // All names and answers are gathered before the function under test runs. It may read the
    // group database itself, which could disturb an enumeration still in progress.
    while (struct group *g = getgrent()) {
        bool listed = false;
        // Only the explicit member list counts. A user's primary group usually does not list the
        // user, and the expected answer for it is then false.
        for (char **m = g->gr_mem; m && *m; ++m)
            if (name == *m) listed = true;
        groups.emplace_back(g->gr_name, listed);
    }
    endgrent();
    for (const auto &[groupName, listed] : groups)
        EXPECT_EQ(UserIsBelongToGroup(groupName.c_str()), listed) << groupName;
}

TEST(UserUtilities, MembershipFollowsAChangeOfUser) {
    // After a change of effective user the check names the new user, not the
    // login name of the session.
    if (geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
    std::string groupName, member;
    setgrent();
    while (struct group *g = getgrent()) {
        // Takes the first group whose first listed member also has an account, since a group may
        // name users that do not exist and the test needs a real user id.
        if (g->gr_mem && g->gr_mem[0] && getpwnam(g->gr_mem[0])) {
            groupName = g->gr_name;
            member = g->gr_mem[0];
            break;
        }
    }
    endgrent();
    if (groupName.empty()) GTEST_SKIP() << "no group lists a member here";
    uid_t uid = getpwnam(member.c_str())->pw_uid;
    // The user is changed in a child process, so the test program itself keeps its root rights for
    // the tests that follow.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Code 3 separates "could not change the user" from the answers 0 and 1. _exit leaves
        // without running the exit handlers and buffers inherited from the test program.
        if (seteuid(uid) != 0) _exit(3);
        _exit(UserIsBelongToGroup(groupName.c_str()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this has to hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << member << " in " << groupName;
}
