// String conversions of the CoreFoundation utilities: buffer sizes, the
// encoding search order and the Text Encoding Converter outputs.
#include "Support.h"

#include <Toolkit/XCFStringUtilities.h>

#include <Carbon/TextEncodingConverter.h>
#include <CoreFoundation/CFNumber.h>

#include <cstring>

using namespace tktest;

namespace {

const std::u16string kThreeEuros = u"\u20AC\u20AC\u20AC"; // three bytes each in UTF-8
// The only character outside ASCII stands in the middle, so a test can see whether conversion goes
// on after dropping it.
const std::u16string kAEacuteBC = u"a\u00E9bc";

// Makes a function that takes an argument list callable with ordinary arguments.
constexpr auto formatted = formatWith<CFAllocCStringWithFormatAndArguments>;

} // namespace

TEST(CFStringAllocCString, BufferIsTwiceTheLengthPlusOne) {
    // The buffer is sized from UTF-16 units, whatever the encoding: three units give 2 * 3 + 1 = 7
    // bytes. The Japanese character fails for another reason, as ASCII has no code for it.
    struct Case {
        std::u16string string;
        CFStringEncoding encoding;
        // Without a value, the call must return null. That differs from the empty string, whose
        // one-byte buffer holds just the zero.
        std::optional<std::string> expected;
    } cases[] = {
        {u"abc", kCFStringEncodingUTF8, "abc"},
        {kThreeEuros, kCFStringEncodingUTF8, std::nullopt}, // nine bytes and the zero do not fit in seven
        {kThreeEuros, kCFStringEncodingMacRoman, "\xDB\xDB\xDB"},
        {u"\u00E9", kCFStringEncodingUTF8, "\xC3\xA9"}, // two bytes and the zero fit in three
        {u"\u65E5", kCFStringEncodingASCII, std::nullopt},
        {u"", kCFStringEncodingUTF8, ""},
    };
    for (const Case &c : cases) {
        Heap<char> got = heap(CFStringAllocCString(cf(c.string).get(), c.encoding));
        if (c.expected) {
            ASSERT_TRUE(got) << c.expected->size();
            EXPECT_EQ(std::string(got.get()), *c.expected);
        } else {
            EXPECT_FALSE(got);
        }
    }
    EXPECT_EQ(CFStringAllocCString(nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(ConvertableConversions, SystemEncodingFirstThenTheList) {
    // Mac Roman holds the euro sign, so it wins over UTF-8.
    Heap<char> euros = heap(CFStringAllocConvertableCString(cf(kThreeEuros).get()));
    ASSERT_TRUE(euros);
    EXPECT_EQ(std::string(euros.get()), "\xDB\xDB\xDB");

    // Mac Roman cannot hold it; UTF-8, next in the list, can.
    rt::Owned<CFDataRef> sun(CFStringCreateConvertableExternalRepresentation(cf(u"\u65E5").get()));
    ASSERT_TRUE(sun);
    // The data has no terminating zero, so its length must be passed along.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(sun.get())), CFDataGetLength(sun.get())),
              "\xE6\x97\xA5");
    rt::Owned<CFDataRef> eacute(CFStringCreateConvertableExternalRepresentation(cf(u"\u00E9").get()));
    ASSERT_TRUE(eacute);
    // One byte and not the two of UTF-8: the system encoding can hold this letter and is tried
    // first.
    ASSERT_EQ(CFDataGetLength(eacute.get()), 1);
    EXPECT_EQ(CFDataGetBytePtr(eacute.get())[0], 0x8E);
    EXPECT_EQ(CFStringCreateConvertableExternalRepresentation(nullptr), nullptr);
}

TEST(ConvertableConversions, IntoTheCallersBuffer) {
    char buffer[8];
    EXPECT_FALSE(CFStringGetConvertableCString(cf("abc").get(), buffer, 3)); // no room for the zero
    // Exactly enough: three characters and the zero. The size counts the whole buffer, not the
    // text alone.
    ASSERT_TRUE(CFStringGetConvertableCString(cf("abc").get(), buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(CFStringGetConvertableCString(cf("abc").get(), buffer, 0));
    EXPECT_FALSE(CFStringGetConvertableCString(cf("abc").get(), nullptr, 8));
    EXPECT_FALSE(CFStringGetConvertableCString(nullptr, buffer, 8));

    unsigned char pascal[8];
    // A Pascal string spends its first byte on the length, here 2, and has no terminating zero to
    // check.
    ASSERT_TRUE(CFStringGetConvertablePascalString(cf(u"a\u00E9").get(), pascal, sizeof pascal));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pascal), 3), "\x02"
                                                                "a\x8E");
    // With a size of 0 there is no room even for the length byte.
    EXPECT_FALSE(CFStringGetConvertablePascalString(cf("abc").get(), pascal, 0));
}

TEST(CFStringGetASCIICString, KeepsOnlyASCIIAndAlwaysTerminates) {
    // The size includes the terminating zero, the count does not. With size 3 there is room for
    // two characters: a is kept, the accented letter is dropped without using up room, and b
    // follows, giving "ab" and 2. With size 1 only the zero fits.
    struct Case {
        std::u16string string;
        SInt32 size;
        SInt32 count;
        std::string text;
    } cases[] = {
        {kAEacuteBC, 3, 2, "ab"},
        {kAEacuteBC, 1, 0, ""},
        {kAEacuteBC, 10, 3, "abc"},
        {u"\u00E9\u00E9", 5, 0, ""},
    };
    for (const Case &c : cases) {
        // Must be larger than the largest size among the cases, 10, because the byte just beyond
        // that size is read below.
        char buffer[16];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(CFStringGetASCIICString(cf(c.string).get(), buffer, c.size), c.count) << c.size;
        EXPECT_EQ(std::string(buffer), c.text);
        // The whole rest of the given size is zeroed, not just one terminator.
        for (SInt32 i = c.count; i < c.size; ++i)
            EXPECT_EQ(buffer[i], 0) << "byte " << i << " is zeroed";
        EXPECT_EQ(buffer[c.size], 'x') << "nothing beyond the size";
    }
    char buffer[4];
    // A size of 0 leaves no room for a terminator, so the buffer must not be read as a string
    // afterwards.
    EXPECT_EQ(CFStringGetASCIICString(cf("abc").get(), buffer, 0), 0);
    EXPECT_EQ(CFStringGetASCIICString(nullptr, buffer, 4), 0);

    Heap<char> none = heap(CFStringAllocASCIICString(cf(u"\u00E9\u00E9").get()));
    ASSERT_TRUE(none) << "returned also when it holds no character";
    EXPECT_STREQ(none.get(), "");
}

TEST(CFStringAllocUnicodeCharacters, UnitsAndAZeroUnit) {
    // The emoji lies outside the basic plane and takes two units, a surrogate pair, so there are 1
    // + 1 + 2 = 4 units and the zero is at index 4.
    Heap<UniChar> units(CFStringAllocUnicodeCharacters(cf(u"a\u20AC\U0001F600").get()));
    ASSERT_TRUE(units);
    std::u16string expected = u"a\u20AC\U0001F600";
    // No length is passed: the string ends at the first zero unit, so this line already depends on
    // the terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(units.get())), expected);
    EXPECT_EQ(units.get()[expected.size()], 0);
    EXPECT_EQ(CFStringAllocUnicodeCharacters(nullptr), nullptr);
}

TEST(CFStringGetHFSUniStr255, OneTo255Units) {
    HFSUniStr255 out;
    struct Case {
        size_t units;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {255, true}, {256, false}};
    for (const Case &c : cases) {
        // Filled anew with a value that is not zero, so that each case proves the clearing itself,
        // also when the name is refused.
        memset(&out, 0xAB, sizeof out);
        std::u16string name(c.units, u'n');
        EXPECT_EQ(bool(CFStringGetHFSUniStr255(cf(name).get(), &out)), c.ok) << c.units;
        EXPECT_EQ(out.length, c.ok ? c.units : 0);
        // All 255 units are checked: those after the name must be zero, and after a refusal the
        // length is 0, so every unit must be.
        for (size_t i = 0; i < 255; ++i)
            ASSERT_EQ(out.unicode[i], i < out.length ? u'n' : 0) << c.units << " unit " << i;
    }
    EXPECT_FALSE(CFStringGetHFSUniStr255(nullptr, &out));
    EXPECT_FALSE(CFStringGetHFSUniStr255(cf("a").get(), nullptr));
}

TEST(CFStringAllocTECConvertedText, OutputsAndTheBufferOnFailure) {
    struct Case {
        std::u16string string;
        TextEncoding encoding;
        // Sets how much room each character gets; 0 leaves the choice to the function.
        ByteCount bytesPerChar;
        std::string text;
        // Counts bytes of the UTF-16 source and not characters: the two units of the first case
        // are 4. In the ASCII case it is 2, which tells the caller that conversion stopped after
        // the first unit.
        ByteCount read;
        OSStatus status;
    } cases[] = {
        {u"a\u00E9", kCFStringEncodingUTF8, 0, "a\xC3\xA9", 4, noErr},
        {u"a\u00E9", kCFStringEncodingMacRoman, 1, "a\x8E", 4, noErr},
        // Stops at the character ASCII cannot hold; what came before is kept.
        {u"a\u00E9b", kCFStringEncodingASCII, 0, "a", 2, kTECUnmappableElementErr},
        // One byte per character: the buffer's last byte stays the terminator.
        {u"\u00E9\u00E9\u00E9", kCFStringEncodingUTF8, 1, "\xC3\xA9", 2, kTECOutputBufferFullStatus},
        {u"abc", 0x7777, 0, "", 0, kTextUnsupportedEncodingErr},
        {u"", kCFStringEncodingUTF8, 0, "", 0, noErr},
    };
    for (const Case &c : cases) {
        // Starts at 99, which no case expects, so an output that is not set fails the test.
        ByteCount read = 99, written = 99;
        OSStatus status = 99;
        Heap<char> got = heap(
            CFStringAllocTECConvertedText(cf(c.string).get(), c.encoding, c.bytesPerChar, &read, &written, &status));
        // A buffer comes back even when conversion fails, holding what was converted or the empty
        // string. Only the status tells a caller whether the text is complete.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(std::string(got.get()), c.text);
        EXPECT_EQ(read, c.read) << c.text;
        // The terminating zero is not counted.
        EXPECT_EQ(written, c.text.size()) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
    ByteCount read = 99, written = 99;
    OSStatus status = 99;
    EXPECT_EQ(CFStringAllocTECConvertedText(nullptr, kCFStringEncodingUTF8, 0, &read, &written, &status), nullptr);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(written, 0u);
    // For a null string the outputs are reset to 0, the status included, and 0 is also noErr. Here
    // the null result is the only sign that nothing was converted.
    EXPECT_EQ(status, 0);
    // Each of the three output pointers may be null.
    Heap<char> quiet =
        heap(CFStringAllocTECConvertedText(cf("x").get(), kCFStringEncodingUTF8, 0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(quiet);
    EXPECT_STREQ(quiet.get(), "x");
}

TEST(CFStringAllocTECConvertedPascalString, CutTo255Bytes) {
    // A single length byte can count no higher than 255, so 300 characters are cut to that, while
    // 255 pass whole. The empty string gives a buffer with length 0.
    struct Case {
        std::u16string string;
        size_t length;
    } cases[] = {{std::u16string(300, u'a'), 255}, {std::u16string(255, u'a'), 255}, {u"aaa", 3}, {u"", 0}};
    for (const Case &c : cases) {
        Heap<unsigned char> got(CFStringAllocTECConvertedPascalString(cf(c.string).get(), kCFStringEncodingUTF8, 0,
                                                                      nullptr, nullptr, nullptr));
        ASSERT_TRUE(got);
        EXPECT_EQ(got.get()[0], c.length);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(got.get()) + 1, c.length), std::string(c.length, 'a'));
    }
    // 150 two-byte characters: 300 bytes, cut to 255 bytes in the middle of one.
    Heap<unsigned char> cut(CFStringAllocTECConvertedPascalString(cf(std::u16string(150, u'\u00E9')).get(),
                                                                  kCFStringEncodingUTF8, 0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(cut);
    // The 255 bytes are 127 whole characters, 254 bytes, and the first byte of the next, so text
    // cut this way need not be valid UTF-8.
    EXPECT_EQ(cut.get()[0], 255);
    EXPECT_EQ(CFStringAllocTECConvertedPascalString(nullptr, kCFStringEncodingUTF8, 0, nullptr, nullptr, nullptr),
              nullptr);
}

TEST(CFAllocCStringWithFormatAndArguments, CoreFoundationRulesInUTF8) {
    // The object format %@ takes a CoreFoundation string, which plain printf does not know, and
    // mixes with %d and %s in one list.
    Heap<char> objects = heap(formatted("%@=%d %s", CFSTR("k\u00E9y"), 42, "v"));
    ASSERT_TRUE(objects);
    EXPECT_STREQ(objects.get(), "k\xC3\xA9y=42 v");
    // The 2 in the format is a minimum width, so 100 keeps its three digits. The bytes given for
    // %s are read as UTF-8 and come out unchanged.
    Heap<char> wide = heap(formatted("argv[%02i]=%s", 100, "\xE2\x82\xAC"));
    ASSERT_TRUE(wide);
    EXPECT_STREQ(wide.get(), "argv[100]=\xE2\x82\xAC");
    // The byte FF cannot occur in UTF-8, so the format cannot be made into a string and the result
    // is null.
    EXPECT_EQ(formatted("\xFF%d", 1), nullptr);
    EXPECT_EQ(formatted(nullptr), nullptr);
}

TEST(CFStringIsVoid, NullOtherObjectsAndTheEmptyString) {
    int five = 5;
    rt::Owned<CFNumberRef> number(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &five));
    EXPECT_TRUE(CFStringIsVoid(nullptr));
    // An object of another type counts as void, so a caller may pass any CoreFoundation object
    // without checking its type first.
    EXPECT_TRUE(CFStringIsVoid(number.get()));
    EXPECT_TRUE(CFStringIsVoid(CFSTR("")));
    // A space is content; the text is not trimmed before the test.
    EXPECT_FALSE(CFStringIsVoid(CFSTR(" ")));
    EXPECT_FALSE(CFStringIsVoid(CFSTR("a")));
}

TEST(CFStringIsExist, AnObjectAtThePath) {
    Scratch dir;
    writeFile(dir / "file");
    EXPECT_TRUE(CFStringIsExist(cf(dir / "file").get()));
    // A folder counts as well as a file, so a true answer does not mean that the path can be read
    // as a file.
    EXPECT_TRUE(CFStringIsExist(cf(dir.path()).get()));
    EXPECT_FALSE(CFStringIsExist(cf(dir / "missing").get()));
    // Begins with a tilde and has a name of 5000 characters, far longer than file systems allow.
    // The answer must be a plain false.
    EXPECT_FALSE(CFStringIsExist(cf("~/" + std::string(5000, 'x')).get()));
    EXPECT_FALSE(CFStringIsExist(nullptr));
}
