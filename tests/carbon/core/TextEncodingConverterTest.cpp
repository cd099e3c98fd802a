/*
 * Converts UTF-16 text through a converter object and checks the status, the bytes produced and
 * the two counts that tell a caller where to resume. Most of the checks go through convert, which
 * creates a converter, runs one conversion into a buffer of chosen size and disposes of it. The
 * tests that need odd byte counts, big-endian input or a null converter make the calls themselves.
 */
#include <Carbon/TextEncodingConverter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What one conversion gave. Both counts are in bytes, and bytes holds just the part of the buffer
// reported as written.
struct Result {
    OSStatus status;
    ByteCount read;
    ByteCount written;
    std::string bytes;
};

Result convert(TextEncoding to, const std::u16string &text, ByteCount outSize,
               TextEncoding from = kTextEncodingUnicodeDefault) {
    TECObjectRef converter = nullptr;
    OSStatus err = TECCreateConverter(&converter, from, to);
    EXPECT_EQ(err, noErr) << std::hex << to;
    if (err != noErr) return {err, 0, 0, {}};
    // The extra byte past outSize is a guard: it is not offered to the converter and must still be
    // 0xEE afterwards. It also keeps the vector from being empty when outSize is 0.
    std::vector<UInt8> out(outSize + 1, 0xEE);
    Result r{};
    r.status = TECConvertText(converter, reinterpret_cast<ConstTextPtr>(text.data()), text.size() * 2, &r.read,
                              out.data(), outSize, &r.written);
    EXPECT_EQ(out[outSize], 0xEE) << "wrote past the buffer";
    r.bytes.assign(reinterpret_cast<char *>(out.data()), r.written);
    EXPECT_EQ(TECDisposeConverter(converter), noErr);
    return r;
}

TEST(TextEncodingConverterTest, StatusAndByteCounts) {
    const TextEncoding kUTF8 = 0x08000100;
    struct Case {
        const char *what;
        TextEncoding to;
        std::u16string text;
        ByteCount outSize;
        OSStatus status;
        ByteCount read;
        std::string bytes;
    };
    const Case cases[] = {
        {"exact fit", kTextEncodingUS_ASCII, u"abc", 3, noErr, 6, "abc"},
        {"room to spare", kTextEncodingUS_ASCII, u"abc", 13, noErr, 6, "abc"},
        {"buffer full", kTextEncodingUS_ASCII, u"abc", 2, kTECOutputBufferFullStatus, 4, "ab"},
        {"no room at all", kUTF8, u"\u00e9", 1, kTECOutputBufferFullStatus, 0, ""},
        {"unmappable", kTextEncodingUS_ASCII, u"a\u00e9b", 10, kTECUnmappableElementErr, 2, "a"},
        {"unmappable first", kTextEncodingISOLatin1, u"\u20ac", 10, kTECUnmappableElementErr, 0, ""},
        {"Mac Roman", kTextEncodingMacRoman, u"\u00e9\u2122", 2, noErr, 4, "\x8E\xAA"},
        {"Latin-1", kTextEncodingISOLatin1, u"\u00e9", 1, noErr, 2, "\xE9"},
        {"Windows Latin-1", kTextEncodingWindowsLatin1, u"\u20ac", 1, noErr, 2, "\x80"},
        {"UTF-8", kUTF8, u"a\u00e9\u20ac", 6, noErr, 6, "a\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", kUTF8, u"\U0001F600", 4, noErr, 4, "\xF0\x9F\x98\x80"},
        {"pair does not fit", kUTF8, u"a\U0001F600", 4, kTECOutputBufferFullStatus, 2, "a"},
        {"lone low surrogate", kUTF8, std::u16string(u"a") + char16_t(0xDC00) + u"b", 9, kTECUnmappableElementErr, 2,
         "a"},
        {"high surrogate waits for its half", kUTF8, std::u16string(u"ab") + char16_t(0xD83D), 9, noErr, 4, "ab"},
        {"empty", kUTF8, u"", 0, noErr, 0, ""},
    };
    for (const Case &c : cases) {
        Result r = convert(c.to, c.text, c.outSize);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.read, c.read) << c.what;
        EXPECT_EQ(r.written, c.bytes.size()) << c.what;
        EXPECT_EQ(r.bytes, c.bytes) << c.what;
    }
}

TEST(TextEncodingConverterTest, OddInputLeavesTheLastByte) {
    TECObjectRef converter = nullptr;
    ASSERT_EQ(TECCreateConverter(&converter, kTextEncodingUnicodeDefault, kTextEncodingUS_ASCII), noErr);
    const char16_t text[] = u"xy";
    UInt8 out[8];
    ByteCount read = 99, written = 99;
    // Three bytes are one and a half units: "x" is converted, and the odd byte stays unread for
    // the caller to pass again.
    EXPECT_EQ(TECConvertText(converter, reinterpret_cast<ConstTextPtr>(text), 3, &read, out, sizeof out, &written),
              noErr);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(TECFlushText(converter, out, sizeof out, &written), noErr);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(TECDisposeConverter(converter), noErr);
}

TEST(TextEncodingConverterTest, BigEndianSourceAndLongText) {
    // Each unit has its high byte first. The last one, 0x00E9, takes two bytes in UTF-8, so 6
    // bytes in give 4 out.
    const UInt8 big[] = {0x00, 'h', 0x00, 'i', 0x00, 0xE9};
    TECObjectRef converter = nullptr;
    ASSERT_EQ(TECCreateConverter(&converter, CreateTextEncoding(kTextEncodingUnicodeDefault, 0, kUnicodeUTF16BEFormat),
                                 0x08000100),
              noErr);
    UInt8 out[8];
    ByteCount read, written;
    EXPECT_EQ(TECConvertText(converter, big, sizeof big, &read, out, sizeof out, &written), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), written), "hi\xC3\xA9");
    TECDisposeConverter(converter);

    // A long text stopped by a full buffer: the counts still add up.
    std::u16string text(100000, u'\u00e9');
    // Each character is 2 bytes on both sides. 6172 of them fill 12344 of the 12345 bytes, and the
    // one byte left over cannot hold another.
    Result r = convert(0x08000100, text, 12345);
    EXPECT_EQ(r.status, kTECOutputBufferFullStatus);
    EXPECT_EQ(r.written, 12344u);
    EXPECT_EQ(r.read, 12344u);
}

TEST(TextEncodingConverterTest, CreationFailures) {
    // Starts as a non-null marker, so the null check below proves that a failed creation clears
    // it.
    TECObjectRef converter = reinterpret_cast<TECObjectRef>(1);
    EXPECT_EQ(TECCreateConverter(&converter, kTextEncodingUnicodeDefault, 0x7777), kTextUnsupportedEncodingErr);
    EXPECT_EQ(converter, nullptr);
    // Both encodings are accepted as targets elsewhere in these tests; it is Mac Roman as the
    // source that has no path.
    EXPECT_EQ(TECCreateConverter(&converter, kTextEncodingMacRoman, 0x08000100), kTECNoConversionPathErr);
    EXPECT_EQ(TECCreateConverter(nullptr, kTextEncodingUnicodeDefault, 0x08000100), paramErr);

    ByteCount read = 5, written = 5;
    UInt8 out[4];
    EXPECT_EQ(TECConvertText(nullptr, out, 0, &read, out, sizeof out, &written), paramErr);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(TECDisposeConverter(nullptr), paramErr);
}

TEST(TextEncodingConverterTest, EncodingNumbers) {
    // Shows how the literal 0x08000100 of the other tests is made up: the default Unicode base and
    // variant with the UTF-8 format.
    EXPECT_EQ(CreateTextEncoding(kTextEncodingUnicodeDefault, kTextEncodingDefaultVariant, kUnicodeUTF8Format),
              0x08000100u);
    EXPECT_EQ(GetTextEncodingBase(0x08000100), 0x100u);
    EXPECT_EQ(GetTextEncodingFormat(0x08000100), kUnicodeUTF8Format);
    // A Unicode version as the base converts like the default.
    EXPECT_EQ(convert(CreateTextEncoding(kTextEncodingUnicodeV2_0, 0, kUnicodeUTF8Format), u"\u00e9", 2).bytes,
              "\xC3\xA9");
}

} // namespace
