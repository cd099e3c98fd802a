// Property-list dictionaries in files and resources, property lists as XML
// text, and the data and object helpers.
#include "Support.h"

#include <Toolkit/XCFDataUtilities.h>
#include <Toolkit/XCFPropertyListUtilities.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>

#include <cstring>

using namespace tktest;

namespace {

// The accented letter is written as the character reference 233, so the file itself holds only
// ASCII bytes. After parsing, the string holds U+00E9, which the tests read back as the two UTF-8
// bytes C3 A9. The root has two entries, and the nested array makes it possible to test mutability
// below the top level.
const char *kDictionaryXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>name</key><string>caf&#233;</string>
<key>list</key><array><string>a</string></array></dict></plist>
)";
// Well formed, but with an array as its root. It parses without error, so a null result for it
// must come from the check of the root's type and not from the parser.
const char *kArrayXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>a</string></array></plist>
)";

// GoogleTest builds a new fixture object for each test, so each test has its own Scratch member,
// and short file names such as d.plist can be reused between tests.
class DictionaryFiles : public ::testing::Test {
  protected:
    // The dictionary of the file, and what was written to standard error.
    std::pair<rt::Owned<CFMutableDictionaryRef>, std::string> read(const std::string &name,
                                                                   const std::string &content) {
        writeFile(dir / name, content);
        // Capturing starts only after the file is written, so the text holds just what the one
        // call below prints. GoogleTest allows a single capture of standard error at a time, so
        // each start must be matched by a GetCapturedStderr before the next.
        testing::internal::CaptureStderr();
        rt::Owned<CFMutableDictionaryRef> d(CFDictionaryCreateMutableWithContentsOfURL(fileURL(dir / name).get()));
        // The reference moves into the pair, so the caller's variable releases the dictionary.
        // Fetching the text also ends the capture, which lets a loop call this method again.
        return {std::move(d), testing::internal::GetCapturedStderr()};
    }
    Scratch dir;
};

} // namespace

TEST_F(DictionaryFiles, MutableContainersAndLeaves) {
    auto [d, err] = read("d.plist", kDictionaryXML);
    ASSERT_TRUE(d);
    EXPECT_EQ(err, "");
    // The pointer is borrowed from the dictionary and is valid only while that holds the string.
    // The cast merely claims that the string is mutable; the append below is what proves it.
    auto name = static_cast<CFMutableStringRef>(const_cast<void *>(CFDictionaryGetValue(d.get(), CFSTR("name"))));
    EXPECT_EQ(text(name), "caf\xC3\xA9");
    CFStringAppend(name, CFSTR("!")); // leaves are mutable
    EXPECT_EQ(text(name), "caf\xC3\xA9!");
    auto list = static_cast<CFMutableArrayRef>(const_cast<void *>(CFDictionaryGetValue(d.get(), CFSTR("list"))));
    // The nested array must be mutable too: one element from the file and one appended make 2.
    CFArrayAppendValue(list, CFSTR("b"));
    EXPECT_EQ(CFArrayGetCount(list), 2);
    CFDictionarySetValue(d.get(), CFSTR("new"), CFSTR("v"));
    // The keys name and list come from the file, and new is the third. Changing the leaves above
    // added no entries.
    EXPECT_EQ(CFDictionaryGetCount(d.get()), 3);
}

TEST_F(DictionaryFiles, WhatIsNotADictionary) {
    struct Case {
        const char *name;
        // A std::string can carry a zero byte. The last case needs that and so gives its length,
        // 11: eight characters of header, two bytes of 0xFF and the final zero.
        std::string content;
        // True where the parser itself refuses the text and reports it; false where parsing
        // succeeds and only the type of the root is wrong, which is refused silently.
        bool message;
    } cases[] = {
        {"array.plist", kArrayXML, false},
        {"malformed.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", true},
        {"binary-junk.plist", std::string("bplist00\xff\xff\x00", 11), true},
    };
    for (const Case &c : cases) {
        auto [d, err] = read(c.name, c.content);
        EXPECT_FALSE(d) << c.name;
        if (c.message) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Together with the count of newlines it demands exactly one line of output that
            // names the failing call.
            EXPECT_EQ(err.rfind("CFPropertyListCreateFromXMLData:", 0), 0u) << c.name << ": " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "") << c.name;
        }
    }
    // One capture spans both calls: a missing file and a null URL give null without a message,
    // unlike malformed content.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CFDictionaryCreateMutableWithContentsOfURL(fileURL(dir / "missing.plist").get()));
    EXPECT_FALSE(CFDictionaryCreateMutableWithContentsOfURL(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DictionaryFiles, FromABundleResource) {
    std::string root = makeBundle({dir.path(),
                                   "Res.bundle",
                                   "org.example.res",
                                   "",
                                   {{"Configuration/Settings.plist", kDictionaryXML}, {"List.plist", kArrayXML}}});
    rt::Owned<CFURLRef> url(fileURL(root, true));
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, url.get()));
    ASSERT_TRUE(bundle);
    // Name, type and subfolder are passed separately, and bundle.get() only lends the bundle,
    // which must outlive the call.
    rt::Owned<CFMutableDictionaryRef> d(
        CFDictionaryCreateMutableWithResource(CFSTR("Settings"), CFSTR("plist"), CFSTR("Configuration"), bundle.get()));
    ASSERT_TRUE(d);
    EXPECT_TRUE(CFDictionaryContainsKey(d.get(), CFSTR("list")));
    // Without the subfolder the same name is not found, so the lookup does not descend into
    // Configuration by itself.
    EXPECT_FALSE(CFDictionaryCreateMutableWithResource(CFSTR("Settings"), CFSTR("plist"), nullptr, bundle.get()));
    // List.plist has an array as its root, so a resource of the right name is not enough to get a
    // dictionary.
    EXPECT_FALSE(CFDictionaryCreateMutableWithResource(CFSTR("List"), CFSTR("plist"), nullptr, bundle.get()));
}

TEST_F(DictionaryFiles, WrittenWholeAsXML) {
    // The old content is much longer than the new property list. If the write did not replace the
    // file as a whole, a tail of x characters would remain after the XML.
    writeFile(dir / "out.plist", std::string(10000, 'x'));
    const void *keys[] = {CFSTR("k"), CFSTR("n\xC3\xA9")};
    const void *values[] = {CFSTR("v"), CFSTR("\xE2\x82\xAC")};
    // These callbacks retain keys and values and compare them by content, which the comparison
    // with the dictionary read back relies on.
    rt::Owned<CFDictionaryRef> d(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 2,
                                                    &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    ASSERT_TRUE(CFDictionaryWriteToURL(d.get(), fileURL(dir / "out.plist").get()));
    std::string written = readFile(dir / "out.plist");
    EXPECT_EQ(written.rfind("<?xml", 0), 0u);
    // Looks for 21 x characters in a row, a run that the two short entries and the XML around them
    // do not contain.
    EXPECT_EQ(written.find('x' + std::string(20, 'x')), std::string::npos) << "the old content is gone";
    rt::Owned<CFMutableDictionaryRef> back(
        CFDictionaryCreateMutableWithContentsOfURL(fileURL(dir / "out.plist").get()));
    EXPECT_TRUE(CFEqual(back.get(), d.get()));

    // Folders missing on the way are not created; the write reports failure instead.
    EXPECT_FALSE(CFDictionaryWriteToURL(d.get(), fileURL(dir / "no/such/folder.plist").get()));
    EXPECT_FALSE(CFDictionaryWriteToURL(nullptr, fileURL(dir / "x.plist").get()));
    EXPECT_FALSE(CFDictionaryWriteToURL(d.get(), nullptr));
}

TEST(CFDictionaryGetValueForNumber, KeyIsTheNumberInDecimal) {
    const void *keys[] = {CFSTR("-5"), CFSTR("12"), CFSTR("0")};
    const void *values[] = {CFSTR("minus five"), CFSTR("twelve"), CFSTR("zero")};
    // Keys are compared by content, so a string built from a number finds the constant key with
    // the same digits.
    rt::Owned<CFDictionaryRef> d(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 3,
                                                    &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValueForNumber(d.get(), -5))), "minus five");
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValueForNumber(d.get(), 12))), "twelve");
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValueForNumber(d.get(), 0))), "zero");
    // The sign is part of the key: 5 finds nothing although "-5" is present. A null dictionary
    // gives the same answer as a missing key.
    EXPECT_EQ(CFDictionaryGetValueForNumber(d.get(), 5), nullptr);
    EXPECT_EQ(CFDictionaryGetValueForNumber(nullptr, 12), nullptr);
}

TEST(PropertyListXMLString, RoundTripAndBadText) {
    const void *keys[] = {CFSTR("k\xC3\xA9y")};
    const void *values[] = {CFSTR("\xE6\x97\xA5")};
    rt::Owned<CFDictionaryRef> d(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                    &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    rt::Owned<CFStringRef> xml(CFPropertyListCreateXMLString(kCFAllocatorDefault, d.get()));
    ASSERT_TRUE(xml);
    EXPECT_NE(text(xml.get()).find("<plist"), std::string::npos);
    // Compares the objects and not the XML text, so the layout of the XML may change without
    // breaking the test. The null last argument shows that the error string is optional.
    rt::Owned<CFPropertyListRef> back(
        CFPropertyListCreateFromXMLString(kCFAllocatorDefault, xml.get(), kCFPropertyListImmutable, nullptr));
    EXPECT_TRUE(CFEqual(back.get(), d.get()));

    // Receives the parser's error string through out(); the holder then releases it at the end of
    // the test.
    rt::Owned<CFStringRef> problem;
    EXPECT_FALSE(rt::Owned<CFPropertyListRef>(CFPropertyListCreateFromXMLString(
        kCFAllocatorDefault, CFSTR("<plist><dict><key>"), kCFPropertyListImmutable, problem.out())));
    EXPECT_TRUE(problem) << "the parser says what was wrong";
    EXPECT_FALSE(CFPropertyListCreateFromXMLString(kCFAllocatorDefault, nullptr, 0, nullptr));
    EXPECT_FALSE(CFPropertyListCreateXMLString(kCFAllocatorDefault, nullptr));
    // A URL is no property list.
    EXPECT_FALSE(rt::Owned<CFStringRef>(CFPropertyListCreateXMLString(kCFAllocatorDefault, fileURL("/tmp").get())));
}

TEST(ObjectAndDataHelpers, NullTolerance) {
    rt::Owned<CFStringRef> s(cf("abc"));
    // The count at the start is measured, not assumed, because only the difference of one matters
    // here.
    CFIndex before = CFGetRetainCount(s.get());
    EXPECT_EQ(CFRETAIN(s.get()), s.get());
    EXPECT_EQ(CFGetRetainCount(s.get()), before + 1);
    // Gives back the reference taken by CFRETAIN, leaving the holder's own to be released at the
    // end.
    CFRelease(s.get());
    // Null passes straight through, whereas CFRetain itself must not be given null.
    EXPECT_EQ(CFRETAIN(nullptr), nullptr);

    rt::Owned<CFStringRef> same(cf("abc"));
    // Equality goes by content. Null equals nothing, not even another null, as the last case
    // shows, so this differs from comparing pointers.
    struct Case {
        CFTypeRef a, b;
        bool equal;
    } cases[] = {{s.get(), same.get(), true},
                 {s.get(), CFSTR("abd"), false},
                 {s.get(), nullptr, false},
                 {nullptr, s.get(), false},
                 {nullptr, nullptr, false}};
    for (const Case &c : cases)
        EXPECT_EQ(bool(CFIsEqualTo(c.a, c.b)), c.equal);

    // The zero in the middle shows that the copy goes by the data's length and does not stop as a
    // C string would.
    const UInt8 bytes[] = {1, 0, 2};
    rt::Owned<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, bytes, 3));
    Heap<UInt8> copy(CFDataAllocByte(data.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(memcmp(copy.get(), bytes, 3), 0);
    rt::Owned<CFDataRef> empty(CFDataCreate(kCFAllocatorDefault, nullptr, 0));
    // Empty data still yields a pointer to free, so the result differs from the null that a null
    // argument gives.
    EXPECT_TRUE(Heap<UInt8>(CFDataAllocByte(empty.get())));
    EXPECT_EQ(CFDataAllocByte(nullptr), nullptr);

    // The 0 does not fix the size: a fourth byte can be appended after the three copied ones, and
    // it is bytes[0], thus 1.
    rt::Owned<CFMutableDataRef> mutableData(CFDataCreateMutableWithBytes(kCFAllocatorDefault, 0, bytes, 3));
    ASSERT_TRUE(mutableData);
    CFDataAppendBytes(mutableData.get(), bytes, 1);
    EXPECT_EQ(CFDataGetLength(mutableData.get()), 4);
    EXPECT_EQ(CFDataGetBytePtr(mutableData.get())[3], 1);
    // At least one byte and a source are required: a count of 0 or -1, or a null pointer, gives
    // null.
    EXPECT_FALSE(CFDataCreateMutableWithBytes(kCFAllocatorDefault, 0, bytes, 0));
    EXPECT_FALSE(CFDataCreateMutableWithBytes(kCFAllocatorDefault, 0, bytes, -1));
    EXPECT_FALSE(CFDataCreateMutableWithBytes(kCFAllocatorDefault, 0, nullptr, 3));
}
