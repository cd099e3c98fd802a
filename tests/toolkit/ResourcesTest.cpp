// Resource files as the current file, version resources and strings, Pascal
// strings and special folders.
#include "Support.h"

#include <Toolkit/XResourceFiles.h>
#include <Toolkit/XStringFolders.h>
#include <Toolkit/XStringPascalString.h>
#include <Toolkit/XStringResources.h>
#include <Toolkit/XVersionStrings.h>

#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstring>

using tktest::Scratch;
using tktest::text;
using tktest::writeFile;

namespace {

constexpr ResType kVers = 0x76657273; // "vers"

// The path must name an existing object, as an FSRef cannot describe one still to be created. An
// ASSERT cannot be used in a function that returns a value, so after a failure the zeroed
// reference is returned and the test goes on.
FSRef refOf(const std::string &path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

// A file whose resource fork holds the given 'vers' resources.
FSRef versionFile(const Scratch &dir, const std::string &name, const std::vector<std::pair<ResID, std::string>> &res) {
    FSRef folder = refOf(dir.path()), made{};
    // Widens byte by byte, which is right for ASCII names only.
    std::u16string n(name.begin(), name.end());
    // Returns nothing, so success shows only in ResError, which has to be read before another
    // Resource Manager call changes it.
    FSCreateResFile(&folder, n.size(), reinterpret_cast<const UniChar *>(n.data()), kFSCatInfoNone, nullptr, &made,
                    nullptr);
    EXPECT_EQ(ResError(), noErr);
    ResFileRefNum file = RFOpen(&made, true);
    EXPECT_NE(file, -1);
    // AddResource adds to the current resource file, so the loop relies on RFOpen having made the
    // new file current.
    for (const auto &[id, bytes] : res) {
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        // From here on the handle belongs to the resource file, so it is not disposed of here.
        AddResource(h, kVers, id, nullptr);
    }
    // RFClose takes the address of the number and sets it to -1, which makes a second close of the
    // same variable harmless.
    RFClose(&file);
    EXPECT_EQ(file, -1);
    return made;
}

// Builds the bytes of a 'vers' resource: four of version, two zero bytes, then two Pascal strings
// back to back without padding. The length of the short string is therefore at offset 6, and the
// long string starts right after the short one's characters.
std::string packed(NumVersion v, const std::string &shortText, const std::string &longText) {
    std::string out(reinterpret_cast<const char *>(&v), 4);
    // The explicit count is needed, as a literal taken as a C string would end at its first zero.
    out += std::string("\0\0", 2);
    out += char(shortText.size()) + shortText + char(longText.size()) + longText;
    return out;
}

} // namespace

TEST(VersionStrings, NumericVersionsAsText) {
    struct Case {
        NumVersion v;
        bool withNonRelease;
        const char *text;
    };
    // The version bytes hold one decimal digit in each half: 0x10 is 10, and 0x25 is minor 2 and
    // bug fix 5. A bug fix digit of 0 is still written, as in 2.0.0. The stage adds a letter
    // unless it is final, and the flag adds a dot and the last number, as in b.3.
    const Case cases[] = {
        {{0x10, 0x25, betaStage, 3}, false, "10.2.5b"},   {{0x10, 0x25, betaStage, 3}, true, "10.2.5b.3"},
        {{0x01, 0x23, finalStage, 0}, false, "1.2.3"},    {{0x01, 0x23, alphaStage, 7}, true, "1.2.3a.7"},
        {{0x02, 0x00, developStage, 1}, false, "2.0.0d"},
    };
    for (const Case &c : cases) {
        rt::Owned<CFMutableStringRef> s(NumVersionCopyString(&c.v, c.withNonRelease));
        EXPECT_EQ(text(s.get()), c.text);
    }
    EXPECT_EQ(NumVersionCopyString(nullptr, true), nullptr);
    VersRec record{};
    record.numericVersion = {0x01, 0x23, finalStage, 0};
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // "1" would become part of it. Six bytes are the length and five characters.
    std::memcpy(record.shortVersion,
                "\x05"
                "1.2.3",
                6);
    std::memcpy(record.longVersion,
                "\x0B"
                "1.2.3 final",
                12);
    EXPECT_EQ(text(rt::Owned<CFMutableStringRef>(VersRecCopyVersionString(&record, false))), "1.2.3");
    EXPECT_EQ(text(rt::Owned<CFStringRef>(VersRecCopyShortString(&record, kCFStringEncodingMacRoman))), "1.2.3");
    EXPECT_EQ(text(rt::Owned<CFStringRef>(VersRecCopyLongString(&record, kCFStringEncodingMacRoman))), "1.2.3 final");
}

TEST(VersionResources, ReadWhenWholeAndRefusedWhenCut) {
    Scratch dir;
    const std::string good = packed({0x01, 0x23, finalStage, 0}, "1.2.3", "1.2.3, Example");
    // With an empty long string the resource is 4 + 2 + 1 + 3 + 1 = 11 bytes.
    std::string claimsMore = packed({1, 0, finalStage, 0}, "1.0", "");
    claimsMore[6] = 40; // the short string claims more than the resource holds
    // Resource 2 keeps 7 bytes: it ends right after a length byte that promises five characters.
    // Resource 3 promises 40 in its 11 bytes.
    FSRef file = versionFile(dir, "app", {{1, good}, {2, good.substr(0, 7)}, {3, claimsMore}});

    ResFileRefNum before = CurResFile();
    ResFileRefNum n = RFOpen(&file, false);
    ASSERT_NE(n, -1);
    VersRec record;
    // Filled with a value other than zero, so that bytes the call leaves untouched would show.
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_TRUE(RFGetVersion(1, &record));
    EXPECT_EQ(record.numericVersion.minorAndBugRev, 0x23);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record.shortVersion + 1), record.shortVersion[0]), "1.2.3");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record.longVersion + 1), record.longVersion[0]), "1.2.3, Example");
    EXPECT_EQ(record.longVersion[record.longVersion[0] + 1], 0); // zeroed first, not poisoned
    // The loop begins with the record still holding resource 1, so a refusal must wipe it
    // completely. 99 is an id the file does not have.
    for (ResID cut : {2, 3, 99}) {
        EXPECT_FALSE(RFGetVersion(cut, &record)) << cut;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof record, [](unsigned char c) { return c == 0; })) << cut;
    }
    EXPECT_FALSE(RFGetVersion(1, nullptr));

    // Opened twice, closed twice: the file current before is current again.
    ResFileRefNum again = XStringResources::openResourceFork(NSString::stringWithUTF8String((dir / "app").c_str()), NO);
    // Opening an open file returns the same number, so each open needs its own close and the file
    // stays open until the last.
    EXPECT_EQ(again, n);
    RFClose(&n);
    RFClose(&again);
    EXPECT_EQ(CurResFile(), before);
    RFClose(&again); // -1: nothing happens

    // Closing a file makes the application's file current, not the one
    // opened before it; that stays the file current at the first open.
    FSRef other = versionFile(dir, "other", {{1, good}});
    ResFileRefNum a = RFOpen(&file, false);
    // Read after the first open, and kept to show that opening a second file leaves it unchanged.
    const ResFileRefNum app = gAppResRef;
    ASSERT_NE(a, -1);
    ASSERT_NE(app, -1);
    ResFileRefNum b = RFOpen(&other, false);
    ASSERT_NE(b, -1);
    EXPECT_EQ(CurResFile(), b);
    EXPECT_EQ(gAppResRef, app);
    RFClose(&b);
    EXPECT_EQ(CurResFile(), app);
    // File a is still open at this point but does not become current when b is closed.
    EXPECT_NE(CurResFile(), a);
    RFClose(&a);
    EXPECT_EQ(XStringResources::openResourceFork(XSTR("/no/such/file"), NO), -1);
}

TEST(PascalStrings, CopiesAndConversions) {
    // Collects the autoreleased strings that the conversions below return.
    rt::AutoreleasePool pool;
    Str255 copy;
    std::memset(copy, 0xEE, sizeof copy);
    // The length byte says 3 although six characters follow, so XYZ must be ignored. The literal
    // is split because a, b and c are hex digits.
    const unsigned char source[] = "\x03"
                                   "abcXYZ";
    ASSERT_TRUE(PascalStringCopy(source, copy));
    EXPECT_EQ(std::memcmp(copy,
                          "\x03"
                          "abc",
                          4),
              0);
    EXPECT_EQ(copy[4], 0xEE); // nothing past the characters
    EXPECT_FALSE(PascalStringCopy(nullptr, copy));

    NSString *s = XStringPascalString::stringWithPascalString(source, kCFStringEncodingMacRoman);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->utf8(), "abc");
    EXPECT_EQ(XStringPascalString::stringWithPascalString(nullptr, kCFStringEncodingMacRoman), nil);
    // The class argument selects the class of the result; a class that is no string, such as
    // NSNumber below, gives nil.
    NSString *mutableText =
        XStringPascalString::stringWithPascalString(NSMutableString::class_(), source, kCFStringEncodingMacRoman);
    ASSERT_TRUE(mutableText && mutableText->isKindOfClass(NSMutableString::class_()));
    EXPECT_EQ(mutableText->utf8(), "abc");
    EXPECT_EQ(XStringPascalString::stringWithPascalString(NSNumber::class_(), source, kCFStringEncodingMacRoman), nil);
    Str255 out;
    // In Mac Roman the accented letter is the single byte 8E, so the length is 4 and not the 5 of
    // UTF-8.
    ASSERT_TRUE(XStringPascalString::getPascalString(XSTR("caf\u00e9"), out, sizeof out, kCFStringEncodingMacRoman));
    EXPECT_EQ(std::memcmp(out,
                          "\x04"
                          "caf\x8E",
                          5),
              0);
    // The size includes the length byte, so "abc" needs 4. Text that does not fit is refused, not
    // shortened.
    EXPECT_FALSE(XStringPascalString::getPascalString(XSTR("abc"), out, 2, kCFStringEncodingMacRoman));
}

TEST(SpecialFolders, ApplicationTemporaryIsMadeOnceAndFoundAgain) {
    rt::AutoreleasePool pool;
    Scratch dir;
    tktest::Environment env;
    // Both variables must be set before the first lookup, so that the folder is made inside the
    // scratch directory.
    env.set("HOME", dir.path());
    env.set("TMPDIR", dir.path());
    NSString *first = XStringFolders::stringWithApplicationTemporary();
    ASSERT_TRUE(first);
    NSString *second = XStringFolders::stringWithApplicationTemporary();
    ASSERT_TRUE(second);
    // The second call returns the path of the folder made by the first and not a new one.
    EXPECT_TRUE(first->isEqualToString(second));
    EXPECT_TRUE(std::filesystem::is_directory(first->utf8()));
    EXPECT_EQ(XStringFolders::stringWithFindFolder(kUserDomain, 0x3F3F3F3F, NO), nil);
    NSString *base = XStringFolders::stringWithFindFolder(kUserDomain, XFourCC("utmp"), YES);
    ASSERT_TRUE(base);
    // The application's folder lies inside the user's temporary folder, so its path begins with
    // that one.
    EXPECT_TRUE(first->hasPrefix(base));
    NSString *mutableBase =
        XStringFolders::stringWithFindFolder(NSMutableString::class_(), kUserDomain, XFourCC("utmp"), YES);
    ASSERT_TRUE(mutableBase && mutableBase->isKindOfClass(NSMutableString::class_()));
    EXPECT_TRUE(mutableBase->isEqualToString(base));
    // The folder exists, as the lookups above show; it is the class that gives nil.
    EXPECT_EQ(XStringFolders::stringWithFindFolder(NSNumber::class_(), kUserDomain, XFourCC("utmp"), YES), nil);
}
