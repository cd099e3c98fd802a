// Creation, conversion to and from encodings, lengths and ownership.
#include "Support.h"

#include <CoreFoundation/CFStringEncodingExt.h>
#include <Foundation/NSData.h>

#include <gtest/gtest.h>

#include <iconv.h>
#include <set>
#include <unistd.h>
#include <vector>

using namespace cftest;

// Ownership is checked through retain counts and pointer identity, so the order matters: the count
// is read as 1 before the copy and as 2 while the copy is still held.
TEST(CFStringCreation, CreateAndCopyAreOwnedGetIsNot) {
    rt::AutoreleasePool pool;
    OwnedString s = make("abc");
    ASSERT_TRUE(s);
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);
    EXPECT_EQ(CFGetTypeID(s.get()), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetTypeID(), 7u);

    // An immutable copy may be the same object, with one more reference.
    OwnedString copy(CFStringCreateCopy(nullptr, s.get()));
    EXPECT_EQ(copy.get(), s.get());
    EXPECT_EQ(CFGetRetainCount(s.get()), 2);

    // The copy of a mutable string is a new, immutable string.
    rt::Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, s.get()));
    // This copy is taken before the append below. If it shared its characters with the mutable
    // string, it would read "abcd" instead of "abc" at the end.
    OwnedString frozen(CFStringCreateCopy(nullptr, m.get()));
    EXPECT_NE(frozen.get(), reinterpret_cast<CFStringRef>(m.get()));
    EXPECT_FALSE(ns(frozen.get())->isKindOfClass(NSMutableString::class_()));
    CFStringAppend(m.get(), CFSTR("d"));
    EXPECT_EQ(utf8(frozen), "abc");
    EXPECT_EQ(utf8(m), "abcd");

    // Get results are not the caller's: the names live with the process.
    CFStringRef name = CFStringConvertEncodingToIANACharSetName(kCFStringEncodingUTF8);
    ASSERT_TRUE(name);
    EXPECT_EQ(utf8(name), "utf-8");
    // Asking twice must give the same object, which is why the test holds the name as a plain
    // reference and does not release it.
    EXPECT_EQ(CFStringConvertEncodingToIANACharSetName(kCFStringEncodingUTF8), name);
    EXPECT_EQ(CFStringConvertEncodingToIANACharSetName(0x7777), nullptr);
    EXPECT_EQ(utf8(CFStringGetNameOfEncoding(kCFStringEncodingMacRoman)), "Western (Mac OS Roman)");

    // Class constructors hand out autoreleased strings, init methods owned ones.
    NSString *owned = NSString::alloc()->initWithUTF8String("x");
    EXPECT_EQ(owned->retainCount(), 1u);
    // A raw pointer has no holder to release it, so the reference from alloc is given back by
    // hand.
    owned->release();
}

// Length is counted in UTF-16 units, not bytes or characters. The last case has three characters
// in six UTF-8 bytes, and its length is 1 + 2 + 1 = 4.
TEST(CFStringCreation, LengthsCountUTF16Units) {
    struct Case {
        const char *utf8;
        CFIndex length;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 2}, {"a\xF0\x9F\x98\x80z", 4},
    };
    for (const auto &c : cases) {
        OwnedString s = make(c.utf8);
        ASSERT_TRUE(s) << c.utf8;
        EXPECT_EQ(CFStringGetLength(s.get()), c.length) << c.utf8;
        // Converting back catches a decoder that gets the count right but the characters wrong.
        EXPECT_EQ(utf8(s), c.utf8);
    }
    OwnedString emoji = make("\xF0\x9F\x98\x80");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten bits, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(CFStringGetCharacterAtIndex(emoji.get(), 0), 0xD83D);
    EXPECT_EQ(CFStringGetCharacterAtIndex(emoji.get(), 1), 0xDE00);
    UniChar buf[2] = {};
    CFStringGetCharacters(emoji.get(), CFRangeMake(0, 2), buf);
    EXPECT_EQ(buf[1], 0xDE00);
}

// A decoder that only combined the payload bits would accept several of these: C0 AF would become
// 0x2F, ED A0 80 would become 0xD800, and F4 90 80 80 would become 0x110000. The range of the
// result has to be checked as well as the shape of the bytes.
TEST(CFStringCreation, InvalidUTF8GivesNull) {
    const char *bad[] = {
        "\xC3\x28",         // a lead byte without its continuation
        "\xC0\xAF",         // overlong "/"
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xE2\x82",         // cut short
        "\xFF",             // never valid
        "ok\x80",           // a stray continuation byte
    };
    for (const char *b : bad) {
        EXPECT_EQ(CFStringCreateWithCString(nullptr, b, kCFStringEncodingUTF8), nullptr) << b;
        EXPECT_EQ(NSString::alloc()->initWithUTF8String(b), nullptr) << b;
        // The two calls below are class constructors, so they get a pool of their own in each
        // round.
        rt::AutoreleasePool pool;
        EXPECT_EQ(NSString::stringWithUTF8String(b), nullptr);
        // The bad bytes serve as the format itself. None of them is a percent sign, so no
        // arguments are read and the null comes from the invalid text.
        EXPECT_EQ(NSString::stringWithFormat(b), nullptr);
    }
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(NSString::alloc()->initWithUTF8String(nullptr), nullptr);
    // Bytes of a single-byte encoding are always valid there.
    OwnedString latin(CFStringCreateWithCString(nullptr, "\xE9t\xE9", kCFStringEncodingISOLatin1));
    // In Latin-1 the byte value is the code point, so E9 becomes U+00E9, which takes the two bytes
    // C3 A9 in UTF-8.
    EXPECT_EQ(utf8(latin), "\xC3\xA9t\xC3\xA9");
    // ASCII rejects bytes above 127.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);
}

// Each row is checked by a whole conversion and by the C string call. Rows that convert are then
// decoded again, so both directions of an encoding have to agree.
TEST(CFStringEncodings, ConvertsOrFailsWholly) {
    struct Case {
        const char *utf8;
        CFStringEncoding enc;
        // A std::string is used because the UTF-16 and UTF-32 rows contain zero bytes. Those rows
        // give their length of 4 explicitly, or the text would end at the first zero.
        std::string bytes; // "<fails>" when the encoding cannot hold the text
    } cases[] = {
        {"h\xC3\xA9llo", kCFStringEncodingUTF8, "h\xC3\xA9llo"},
        {"h\xC3\xA9llo", kCFStringEncodingMacRoman, "h\x8Ello"},
        {"h\xC3\xA9llo", kCFStringEncodingISOLatin1, "h\xE9llo"},
        {"h\xC3\xA9llo", kCFStringEncodingWindowsLatin1, "h\xE9llo"},
        {"h\xC3\xA9llo", kCFStringEncodingASCII, "<fails>"},
        {"\xE2\x82\xAC", kCFStringEncodingMacRoman, "\xDB"},
        {"\xE2\x82\xAC", kCFStringEncodingWindowsLatin1, "\x80"},
        {"\xE2\x82\xAC", kCFStringEncodingISOLatin1, "<fails>"},
        {"\xE2\x84\xA2\xEF\xA3\xBF", kCFStringEncodingMacRoman, "\xAA\xF0"}, // trade mark and the Apple logo
        {"\xE6\x97\xA5\xE6\x9C\xAC", kCFStringEncodingShiftJIS, "\x93\xFA\x96\x7B"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", kCFStringEncodingEUC_JP, "\xC6\xFC\xCB\xDC"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", kCFStringEncodingMacRoman, "<fails>"},
        {"\xD0\x96", kCFStringEncodingWindowsCyrillic, "\xC6"},
        {"\xD0\x96", kCFStringEncodingKOI8_R, "\xF6"},
        {"c\xC3\xA0 ph\xC3\xA9", kCFStringEncodingWindowsVietnamese,
         "c\xE0 ph\xE9"}, // the decoder holds the last letter back
        {"ab", kCFStringEncodingUTF16BE, std::string("\0a\0b", 4)},
        {"ab", kCFStringEncodingUTF16LE, std::string("a\0b\0", 4)},
        {"\xF0\x9F\x98\x80", kCFStringEncodingUTF32BE, std::string("\0\x01\xF6\x00", 4)},
    };
    for (const auto &c : cases) {
        OwnedString s = make(c.utf8);
        EXPECT_EQ(bytesIn(s.get(), c.enc), c.bytes) << c.utf8 << " in " << std::hex << c.enc;

        // Filled with 'x' rather than zeros, so the terminator that ends the comparison below has
        // to be written by the call.
        std::vector<char> buffer(64, 'x');
        Boolean ok = CFStringGetCString(s.get(), buffer.data(), CFIndex(buffer.size()), c.enc);
        // Output with zero bytes cannot be compared as a C string: "ab" in UTF-16BE starts with a
        // zero and would read as empty. Those rows rely on the other checks.
        if (c.bytes != "<fails>" && c.bytes.find('\0') == std::string::npos) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(std::string(buffer.data()), c.bytes);
        }
        if (c.bytes == "<fails>") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(CFStringGetCStringPtr(s.get(), c.enc), nullptr);
        } else {
            // And back: the bytes decode to the same text.
            OwnedString back(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(c.bytes.data()),
                                                     CFIndex(c.bytes.size()), c.enc, false));
            ASSERT_TRUE(back);
            EXPECT_TRUE(CFEqual(back.get(), s.get())) << utf8(back);
        }
    }
}

TEST(CFStringEncodings, LossByteStandsInOnlyWhenAsked) {
    OwnedString s = make("a\xC3\xA9\xE6\x97\xA5z");
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingASCII), "<fails>");
    // The two lost characters take two and three bytes in UTF-8, yet each gives a single '?',
    // because the loss byte replaces a character and not a byte.
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingASCII, '?'), "a??z");
    // Mac Roman has the accented letter at 8E, so only the second character is replaced. A loss
    // byte above 127 is written as it was given.
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingMacRoman, 0xFF), "a\x8E\xFFz");
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingWindowsCyrillic, '?'), "a??z"); // through iconv
    // A surrogate pair is one character: one loss byte.
    OwnedString emoji = make("x\xF0\x9F\x98\x80y");
    // The emoji is two UTF-16 units, so a converter that replaced unit by unit would give "x##y".
    EXPECT_EQ(bytesIn(emoji.get(), kCFStringEncodingISOLatin1, '#'), "x#y");
    EXPECT_EQ(bytesIn(emoji.get(), kCFStringEncodingWindowsLatin1, '#'), "x#y");
}

TEST(CFStringEncodings, ExternalRepresentationOfUnicodeHasAByteOrderMark) {
    OwnedString s = make("A\xC3\xA9");
    std::string rep = bytesIn(s.get(), kCFStringEncodingUnicode);
    // Two bytes of mark and two units of two bytes each make six.
    ASSERT_EQ(rep.size(), 6u);
    EXPECT_EQ(rep.substr(0, 2), "\xFF\xFE"); // host order, little-endian here
    EXPECT_EQ(rep.substr(2), std::string("A\0\xE9\0", 4));
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingUTF8), "A\xC3\xA9"); // no mark for UTF-8
    // The encoding names its byte order, so no mark is added and only the two units remain.
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingUTF16BE).size(), 4u);

    rt::Owned<CFDataRef> data(CFStringCreateExternalRepresentation(nullptr, s.get(), kCFStringEncodingUnicode, 0));
    OwnedString back(CFStringCreateFromExternalRepresentation(nullptr, data.get(), kCFStringEncodingUnicode));
    EXPECT_TRUE(CFEqual(back.get(), s.get()));
    // A big-endian mark is honoured.
    const UInt8 be[] = {0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9};
    // The last argument says that the bytes may begin with a mark. The comparison fails if the
    // mark stays in the text as a character or if the units are read in host order.
    OwnedString fromBE(CFStringCreateWithBytes(nullptr, be, sizeof be, kCFStringEncodingUnicode, true));
    EXPECT_TRUE(CFEqual(fromBE.get(), s.get()));
    // A UTF-8 mark is consumed; odd UTF-16 lengths fail.
    OwnedString marked(CFStringCreateWithCString(nullptr, "\xEF\xBB\xBFok", kCFStringEncodingUTF8));
    // The mark would raise the length to 3 if it were kept as U+FEFF.
    EXPECT_EQ(CFStringGetLength(marked.get()), 2);
    // Three bytes are one and a half UTF-16 units.
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, be, 3, kCFStringEncodingUTF16BE, false), nullptr);
}

TEST(CFStringEncodings, LoneSurrogates) {
    // A hex escape runs on for as long as hex digits follow. Here 'z' is not one, so the escape
    // ends at D800 and the string has three units.
    OwnedString lone = make(u"a\xD800z");
    ASSERT_TRUE(lone);
    char buf[16];
    // Conversion to UTF-8 is strict: a surrogate without its partner makes the whole call fail,
    // even though the buffer is large enough.
    EXPECT_FALSE(CFStringGetCString(lone.get(), buf, sizeof buf, kCFStringEncodingUTF8));
    EXPECT_EQ(bytesIn(lone.get(), kCFStringEncodingUTF8), "<fails>");
    // The inner UTF-8 pointer shows the replacement character.
    EXPECT_STREQ(ns(lone.get())->UTF8String(), "a\xEF\xBF\xBDz");
    EXPECT_EQ(bytesIn(lone.get(), kCFStringEncodingUTF16LE).size(), 6u); // UTF-16 holds it as it is
}

TEST(CFStringEncodings, CStringMustFitWithItsZero) {
    OwnedString three = make("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"); // nine bytes in UTF-8
    char buf[16];
    // Two of the three characters and a zero would fit in 7 bytes, but this call does not give a
    // shortened string. It succeeds from 9 + 1 = 10 bytes on.
    EXPECT_FALSE(CFStringGetCString(three.get(), buf, 7, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(three.get(), buf, 9, kCFStringEncodingUTF8));
    ASSERT_TRUE(CFStringGetCString(three.get(), buf, 10, kCFStringEncodingUTF8));
    EXPECT_STREQ(buf, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    // With no room even for the terminator, the call reports failure. A null string, below, is
    // also answered with false.
    EXPECT_FALSE(CFStringGetCString(three.get(), buf, 0, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(nullptr, buf, 10, kCFStringEncodingUTF8));
}

TEST(CFStringEncodings, PascalStrings) {
    // The literal is split because 'a', 'b' and 'c' are hex digits: written together, the escape
    // would swallow them and the length byte would be lost.
    const unsigned char p[] = "\x03"
                              "abc";
    OwnedString s(CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman));
    EXPECT_EQ(utf8(s), "abc");

    Str255 out;
    EXPECT_FALSE(CFStringGetPascalString(s.get(), out, 3, kCFStringEncodingMacRoman)); // length byte + 3 do not fit
    // The size given is that of the whole buffer, so three characters need 1 + 3 = 4 bytes.
    ASSERT_TRUE(CFStringGetPascalString(s.get(), out, 4, kCFStringEncodingMacRoman));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 1), 3), "abc");

    OwnedString e = make("\xC3\xA9");
    ASSERT_TRUE(CFStringGetPascalString(e.get(), out, sizeof out, kCFStringEncodingMacRoman));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0x8E);
    EXPECT_FALSE(CFStringGetPascalString(e.get(), out, sizeof out, kCFStringEncodingASCII));

    // The length is held in one byte, so 255 characters are the most a Pascal string can carry.
    // The buffer of 1024 has room to spare, which leaves the length as the sole reason for
    // failure.
    OwnedString big = make(std::string(256, 'x').c_str());
    std::vector<unsigned char> huge(1024);
    EXPECT_FALSE(CFStringGetPascalString(big.get(), huge.data(), CFIndex(huge.size()), kCFStringEncodingMacRoman));
    OwnedString max = make(std::string(255, 'x').c_str());
    EXPECT_TRUE(CFStringGetPascalString(max.get(), huge.data(), CFIndex(huge.size()), kCFStringEncodingMacRoman));
    EXPECT_EQ(huge[0], 255);
}

TEST(CFStringEncodings, GetBytesConvertsWhatFits) {
    // Five UTF-16 units, six bytes in UTF-8. The literal is split so that the escape A9 does not
    // run on into 'c', which is a hex digit.
    OwnedString s = make("ab\xC3\xA9"
                         "cd");
    UInt8 buf[16];
    // The return value counts UTF-16 units converted, while this receives bytes written. It starts
    // at -1 so that a call that leaves it alone is noticed.
    CFIndex used = -1;
    // Stops before the character ASCII cannot hold.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 5), kCFStringEncodingASCII, 0, false, buf, sizeof buf, &used),
              2);
    EXPECT_EQ(used, 2);
    // With a loss byte it goes on.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 5), kCFStringEncodingASCII, '?', false, buf, sizeof buf, &used),
              5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), size_t(used)), "ab?cd");
    // Stops where the buffer ends; a null buffer only counts.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buf, 3, &used), 2);
    // After "ab" one byte of the three is left, but the next character needs two, so it is left
    // out whole and the third byte is not counted.
    EXPECT_EQ(used, 2);
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 5);
    // All five units are counted, and the accented letter accounts for the sixth byte. A caller
    // can size a buffer this way before converting.
    EXPECT_EQ(used, 6);
    // A surrogate pair is not split.
    OwnedString emoji = make("a\xF0\x9F\x98\x80");
    // The letter takes one byte and the emoji four, so 4 bytes hold the letter alone.
    EXPECT_EQ(CFStringGetBytes(emoji.get(), CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, buf, 4, &used), 1);
    // In UTF-16 the first half of the pair would fit exactly after the letter's two bytes, which
    // makes this the case where a careless converter splits it.
    EXPECT_EQ(CFStringGetBytes(emoji.get(), CFRangeMake(0, 3), kCFStringEncodingUTF16BE, 0, false, buf, 4, &used), 1);
    // The external form of UTF-16 starts with its mark.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 1), kCFStringEncodingUnicode, 0, true, buf, sizeof buf, &used),
              1);
    // Two bytes of mark and two for the letter. The mark counts as bytes used but not as a
    // converted unit, so the result above is still 1.
    EXPECT_EQ(used, 4);
}

TEST(CFStringEncodings, NonLossyASCII) {
    // The text is an accented letter, one backslash and 'x'. The backslash is there because this
    // encoding uses it for its own escapes and has to double it.
    OwnedString s = make("\xC3\xA9\\x");
    EXPECT_EQ(bytesIn(s.get(), kCFStringEncodingNonLossyASCII), "\\u00e9\\\\x");
    // The decoder also reads octal escapes: 101 in octal is 65, the letter A.
    OwnedString back(CFStringCreateWithCString(nullptr, "\\u00e9\\\\x\\101", kCFStringEncodingNonLossyASCII));
    EXPECT_EQ(utf8(back), "\xC3\xA9\\xA");
    // Two of the four hex digits are absent, and an incomplete escape makes the whole decoding
    // fail.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\\u00", kCFStringEncodingNonLossyASCII), nullptr);
}

TEST(CFStringEncodings, SystemEncodingAndAvailableList) {
    EXPECT_EQ(CFStringGetSystemEncoding(), kCFStringEncodingMacRoman);
    const CFStringEncoding *list = CFStringGetListOfAvailableEncodings();
    ASSERT_TRUE(list);
    const CFStringEncoding head[] = {kCFStringEncodingMacRoman,  kCFStringEncodingUTF8,          kCFStringEncodingASCII,
                                     kCFStringEncodingISOLatin1, kCFStringEncodingWindowsLatin1, kCFStringEncodingUTF16,
                                     kCFStringEncodingUTF16BE,   kCFStringEncodingUTF16LE};
    // The order is fixed for these first entries alone. The rest of the list is checked below
    // without regard to order.
    for (size_t i = 0; i < sizeof head / sizeof head[0]; ++i)
        EXPECT_EQ(list[i], head[i]) << i;

    // Every listed encoding converts plain text both ways; the list ends with
    // the invalid id and names each encoding once.
    std::set<CFStringEncoding> seen;
    // Plain ASCII text, so that each listed encoding can be expected to hold it without a loss
    // byte. It has seven units, the count passed to the maximum size below.
    OwnedString text = make("Abc 123");
    size_t n = 0;
    for (; list[n] != kCFStringEncodingInvalidId; ++n) {
        // Bounds the walk if the invalid id that ends the list is absent.
        ASSERT_LT(n, 1000u);
        CFStringEncoding enc = list[n];
        // The set refuses an id it already holds, so a duplicate shows up as false here.
        EXPECT_TRUE(seen.insert(enc).second) << std::hex << enc;
        EXPECT_TRUE(CFStringIsEncodingAvailable(enc));
        rt::Owned<CFDataRef> data(CFStringCreateExternalRepresentation(nullptr, text.get(), enc, 0));
        ASSERT_TRUE(data) << std::hex << enc;
        OwnedString back(CFStringCreateFromExternalRepresentation(nullptr, data.get(), enc));
        EXPECT_TRUE(back && CFEqual(back.get(), text.get())) << std::hex << enc << " " << utf8(back);
        // The external form may start with a mark, which the maximum need not include. Four bytes
        // are allowed for it, the size of a UTF-32 mark: there the data is 4 + 7 * 4 = 32 bytes
        // and the maximum must be at least 28.
        EXPECT_GE(CFStringGetMaximumSizeForEncoding(7, enc), CFDataGetLength(data.get()) - 4) << std::hex << enc;
    }
    EXPECT_GT(n, 20u);
    EXPECT_EQ(list, CFStringGetListOfAvailableEncodings()); // one static list
    EXPECT_FALSE(CFStringIsEncodingAvailable(0x7777));
    EXPECT_FALSE(CFStringIsEncodingAvailable(kCFStringEncodingInvalidId));
}

// The system's iconv acts as a second, independent table. Its result goes straight into a
// char16_t, so asking for UTF-16LE relies on a little-endian host.
TEST(CFStringEncodings, MacRomanAgreesWithIconv) {
    iconv_t cd = iconv_open("UTF-16LE", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no MACINTOSH";
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = char(b);
        char16_t out = 0;
        // iconv moves these pointers and lowers the counts as it works, so they are set up afresh
        // for each byte.
        char *ip = &in, *op = reinterpret_cast<char *>(&out);
        size_t il = 1, ol = 2;
        // Null arguments put the converter back in its initial state, so one byte cannot affect
        // the next, even after a failed conversion.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
        // Where iconv keeps older or private mappings: the currency sign
        // that the euro replaced, Greek Delta for INCREMENT, the logo.
        if (b == 0xDB || b == 0xC6 || b == 0xF0) continue;
        UInt8 byte = UInt8(b);
        OwnedString s(CFStringCreateWithBytes(nullptr, &byte, 1, kCFStringEncodingMacRoman, false));
        EXPECT_EQ(CFStringGetCharacterAtIndex(s.get(), 0), out) << std::hex << b;
    }
    iconv_close(cd);
}

TEST(CFStringEncodings, NSStringEncodingNumbers) {
    struct Case {
        unsigned long ns;
        CFStringEncoding cf;
    } cases[] = {
        {NSASCIIStringEncoding, kCFStringEncodingASCII},
        {NSUTF8StringEncoding, kCFStringEncodingUTF8},
        {NSISOLatin1StringEncoding, kCFStringEncodingISOLatin1},
        {NSMacOSRomanStringEncoding, kCFStringEncodingMacRoman},
        {NSUnicodeStringEncoding, kCFStringEncodingUnicode},
        {NSWindowsCP1252StringEncoding, kCFStringEncodingWindowsLatin1},
        {NSJapaneseEUCStringEncoding, kCFStringEncodingEUC_JP},
        {NSNonLossyASCIIStringEncoding, kCFStringEncodingNonLossyASCII},
        {NSUTF16BigEndianStringEncoding, kCFStringEncodingUTF16BE},
        {NSUTF32LittleEndianStringEncoding, kCFStringEncodingUTF32LE},
    };
    // Checking both directions means that each pair must also be the preferred one: an alias that
    // maps only one way would fail.
    for (const auto &c : cases) {
        EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(c.ns), c.cf) << c.ns;
        EXPECT_EQ(CFStringConvertEncodingToNSStringEncoding(c.cf), c.ns) << c.ns;
    }
    EXPECT_EQ(CFStringConvertIANACharSetNameToEncoding(CFSTR("UTF-8")), kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringConvertIANACharSetNameToEncoding(CFSTR("Shift_JIS")), kCFStringEncodingShiftJIS);
    // An unknown name gives the invalid id, so callers must compare with that and not with zero.
    EXPECT_EQ(CFStringConvertIANACharSetNameToEncoding(CFSTR("no-such-set")), kCFStringEncodingInvalidId);
}

TEST(NSStringEncodings, ConversionsOfTheObjectInterface) {
    rt::AutoreleasePool pool;
    NSString *s = NSString::stringWithUTF8String("d\xC3\xA9j\xC3\xA0");
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->cStringUsingEncoding(NSISOLatin1StringEncoding), "d\xE9j\xE0");
    EXPECT_EQ(s->cStringUsingEncoding(NSASCIIStringEncoding), nullptr);
    // Pointers of two encodings stay valid together.
    const char *mac = s->cStringUsingEncoding(NSMacOSRomanStringEncoding);
    // Both pointers are fetched before either is read. With one shared buffer, this call would
    // overwrite the Mac Roman bytes.
    const char *utf = s->UTF8String();
    EXPECT_STREQ(mac, "d\x8Ej\x88");
    EXPECT_STREQ(utf, "d\xC3\xA9j\xC3\xA0");
    EXPECT_TRUE(s->canBeConvertedToEncoding(NSMacOSRomanStringEncoding));
    EXPECT_FALSE(s->canBeConvertedToEncoding(NSASCIIStringEncoding));
    EXPECT_EQ(s->lengthOfBytesUsingEncoding(NSUTF8StringEncoding), 6u);
    // Zero here means that the text cannot be converted, so for text that is not empty it must not
    // be taken as a size.
    EXPECT_EQ(s->lengthOfBytesUsingEncoding(NSASCIIStringEncoding), 0u);
    EXPECT_EQ(s->dataUsingEncoding(NSASCIIStringEncoding), nullptr);
    // The second argument permits loss. Without it, just above, the same text gives null instead
    // of '?' in place of the accented letters.
    NSData *lossy = s->dataUsingEncoding(NSASCIIStringEncoding, YES);
    ASSERT_TRUE(lossy);
    EXPECT_EQ(std::string(static_cast<const char *>(lossy->bytes()), lossy->length()), "d?j?");

    char buf[8];
    // Six bytes of UTF-8 and the terminator need 7. With 6 the text alone would fit, and the call
    // still fails.
    EXPECT_TRUE(s->getCString(buf, 7, NSUTF8StringEncoding));
    EXPECT_FALSE(s->getCString(buf, 6, NSUTF8StringEncoding));

    NSString *fromData = NSString::alloc()->initWithData(lossy, NSASCIIStringEncoding);
    EXPECT_EQ(utf8(fromData), "d?j?");
    XRelease(fromData);
    EXPECT_EQ(NSString::alloc()->initWithBytes("\xFF", 1, NSUTF8StringEncoding), nullptr);
    EXPECT_EQ(NSString::stringWithCString("\xE9", NSASCIIStringEncoding), nullptr);
    // The byte that ASCII refused in the line above is valid in Latin-1, so the failure depends on
    // the encoding and not on the byte.
    EXPECT_EQ(utf8(NSString::stringWithCString("\xE9", NSISOLatin1StringEncoding)), "\xC3\xA9");
}

TEST(CFStringAccess, OutOfRangeRaises) {
    OwnedString s = make("abc");
    // True means that an exception was raised and that its name is the range exception. Raising
    // nothing or raising another name gives false, and a different C++ type passes through and
    // fails the test.
    auto raisesRange = [](auto &&f) -> bool {
        try {
            f();
        } catch (const rt::Raised &e) {
            return e.exception()->name()->isEqualToString(NSRangeException);
        }
        return false;
    };
    EXPECT_TRUE(raisesRange([&] { CFStringGetCharacterAtIndex(s.get(), 3); }));
    EXPECT_TRUE(raisesRange([&] { CFStringGetCharacterAtIndex(s.get(), -1); }));
    UniChar buf[8];
    // The start is within the string, but the range ends at 2 + 2 = 4, past the length of 3, so
    // checking the start alone is not enough.
    EXPECT_TRUE(raisesRange([&] { CFStringGetCharacters(s.get(), CFRangeMake(2, 2), buf); }));
    // The release is there for the case where nothing is raised: the new string would otherwise
    // leak while the test reports the failure.
    EXPECT_TRUE(raisesRange([&] { CFRelease(CFStringCreateWithSubstring(nullptr, s.get(), CFRangeMake(-1, 1))); }));
    EXPECT_TRUE(raisesRange([&] { ns(s.get())->characterAtIndex(3); }));
    EXPECT_TRUE(raisesRange([&] {
        // The pool belongs to the lambda, so it is unwound with it when the exception passes
        // through.
        rt::AutoreleasePool pool;
        ns(s.get())->substringWithRange(NSMakeRange(1, 3));
    }));
    EXPECT_TRUE(raisesRange([&] {
        rt::AutoreleasePool pool;
        // Index 4 and not 3, since an index equal to the length is allowed and gives an empty
        // string. The insertion at 4 below follows the same rule.
        ns(s.get())->substringFromIndex(4);
    }));
    rt::Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, s.get()));
    EXPECT_TRUE(raisesRange([&] { CFStringDelete(m.get(), CFRangeMake(1, 5)); }));
    EXPECT_TRUE(raisesRange([&] { CFStringInsert(m.get(), 4, CFSTR("x")); }));
    EXPECT_EQ(utf8(m), "abc"); // unchanged by the failed edits
    // Within range, nothing raises.
    OwnedString sub(CFStringCreateWithSubstring(nullptr, s.get(), CFRangeMake(1, 2)));
    EXPECT_EQ(utf8(sub), "bc");
}

TEST(NSStringEncodings, ListsAndNames) {
    const NSStringEncoding *list = NSString::availableStringEncodings();
    const NSStringEncoding head[] = {NSMacOSRomanStringEncoding,     NSUTF8StringEncoding,
                                     NSASCIIStringEncoding,          NSISOLatin1StringEncoding,
                                     NSWindowsCP1252StringEncoding,  NSUnicodeStringEncoding,
                                     NSUTF16BigEndianStringEncoding, NSUTF16LittleEndianStringEncoding};
    // The same leading order as in the CoreFoundation list, here in NSString numbers.
    for (size_t i = 0; i < sizeof head / sizeof head[0]; ++i)
        EXPECT_EQ(list[i], head[i]) << i;
    size_t n = 0;
    // This list ends with zero, not with the invalid id that closes the CoreFoundation one.
    while (list[n]) {
        rt::AutoreleasePool pool;
        EXPECT_TRUE(NSString::localizedNameOfStringEncoding(list[n])) << list[n];
        ++n;
    }
    EXPECT_GT(n, 20u);
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(NSString::localizedNameOfStringEncoding(NSUTF8StringEncoding)), "Unicode (UTF-8)");
    EXPECT_EQ(NSString::localizedNameOfStringEncoding(0x7777), nullptr);
    EXPECT_EQ(NSString::defaultCStringEncoding(), NSMacOSRomanStringEncoding);
}

TEST(NSStringFiles, WriteAndReadBack) {
    rt::AutoreleasePool pool;
    // The process id keeps test runs that go on at the same time from writing to one file.
    std::string base = ::testing::TempDir() + "cf_strings_file_" + std::to_string(getpid());
    NSString *path = NSString::stringWithUTF8String(base.c_str());
    NSString *text = NSString::stringWithUTF8String("caf\xC3\xA9\n");
    ASSERT_TRUE(text->writeToFile(path, YES, NSUTF8StringEncoding));
    EXPECT_EQ(utf8(NSString::stringWithContentsOfFile(path, NSUTF8StringEncoding)), "caf\xC3\xA9\n");
    // The file now holds the UTF-8 bytes C3 A9, and reading them as ASCII gives null rather than
    // partial text.
    EXPECT_EQ(NSString::stringWithContentsOfFile(path, NSASCIIStringEncoding), nullptr); // é is not ASCII
    EXPECT_FALSE(text->writeToFile(path, NO, NSASCIIStringEncoding));

    // Without an encoding: Mac Roman when it holds the text, else UTF-16.
    auto readRaw = [&] {
        NSData *d = NSData::dataWithContentsOfFile(path);
        return d ? std::string(static_cast<const char *>(d->bytes()), d->length()) : std::string("<none>");
    };
    ASSERT_TRUE(text->writeToFile(path, NO));
    EXPECT_EQ(readRaw(), "caf\x8E\n");
    ASSERT_TRUE(NSString::stringWithUTF8String("\xE6\x97\xA5")->writeToFile(path, NO));
    // The mark FF FE comes first, then U+65E5 with its low byte first. The earlier file was a byte
    // longer, so the exact match also shows that it was replaced and not written over in part.
    EXPECT_EQ(readRaw(), "\xFF\xFE\xE5\x65");
    ASSERT_TRUE(NSString::string()->writeToFile(path, NO));
    // Mac Roman can hold an empty text, so the UTF-16 form is not used and not even a mark is
    // written.
    EXPECT_EQ(readRaw(), "");
    // Besides cleaning up, this sets up the last check: reading a file that is gone gives null.
    unlink(base.c_str());
    EXPECT_EQ(NSString::stringWithContentsOfFile(path, NSUTF8StringEncoding), nullptr);
}
