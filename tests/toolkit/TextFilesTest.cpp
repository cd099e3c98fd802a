// Text files in encodings, UTF-8 and UTF-16 buffers, conversion with the
// Text Encoding Converter, string tables with fallbacks, encoding names and
// the system-library bridges.
#include "Support.h"

#include <Toolkit/XStringBSD.h>
#include <Toolkit/XStringEncoding.h>
#include <Toolkit/XStringLocalization.h>
#include <Toolkit/XStringTextFile.h>
#include <Toolkit/XStringURL.h>
#include <Toolkit/XStringUTF8String.h>
#include <Toolkit/XStringUnicodeString.h>
#include <Toolkit/XStringValueConvert.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstring>
#include <sys/stat.h>

using namespace tktest;

namespace {
// Checks text going in and out of files, raw buffers, string tables, the environment and URLs,
// mostly by comparing exact bytes. Files are made in a scratch folder first and then read back
// through the toolkit, or written by the toolkit and read back raw. Buffers and output variables
// are filled with marker values before a call, so the tests see what was written and what was left
// alone. Buffers that the alloc functions return belong to the caller and are held in Heap, which
// frees them.
NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }
} // namespace

TEST(StringTextFile, ReadsEncodingsAndRefusesWhatItCannot) {
    rt::AutoreleasePool pool;
    Scratch dir;
    // Byte 0xE9 is "é" in Latin-1 but an unfinished sequence in UTF-8, so the same bytes succeed
    // in one row and give nil in another. The UTF-16 row starts with a byte order mark and needs
    // its explicit length of 8, because its zero bytes would end a plain literal.
    const struct {
        const char *name;
        std::string bytes;
        NSStringEncoding encoding;
        const char *text; // null: nil expected
    } cases[] = {
        {"utf8.txt",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         NSUTF8StringEncoding, "Grüße"},
        {"utf16.txt", std::string("\xff\xfeG\0r\0\xfc\0", 8), NSUTF16StringEncoding, "Grü"},
        {"roman.txt", "caf\x8e", NSMacOSRomanStringEncoding, "café"},
        {"latin1.txt", "caf\xe9", NSISOLatin1StringEncoding, "café"},
        {"broken.txt", "caf\xe9", NSUTF8StringEncoding, nullptr},
        {"empty.txt", "", NSUTF8StringEncoding, ""},
    };
    for (const auto &c : cases) {
        writeFile(dir / c.name, c.bytes);
        // The class passed first decides what kind of string is made; the mutable class is tried
        // at the end of this test.
        NSString *s = XStringTextFile::stringWithTextFile(NSString::class_(), ns(dir / c.name), c.encoding);
        if (c.text) {
            ASSERT_TRUE(s) << c.name;
            EXPECT_EQ(s->utf8(), c.text) << c.name;
        } else {
            EXPECT_FALSE(s) << c.name;
        }
    }
    EXPECT_FALSE(
        XStringTextFile::stringWithTextFile(NSString::class_(), ns(dir / "missing.txt"), NSUTF8StringEncoding));
    // A folder exists at this path but is not a text file, so it gives nil just like the missing
    // file.
    EXPECT_FALSE(XStringTextFile::stringWithTextFile(NSString::class_(), ns(dir.path()), NSUTF8StringEncoding));
    EXPECT_FALSE(XStringTextFile::stringWithTextFile(NSString::class_(), nil, NSUTF8StringEncoding));
    // A FIFO is refused at once, not waited on.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Nothing opens the writing end of this FIFO, so an ordinary blocking open for reading would
    // hang the test here.
    EXPECT_FALSE(XStringTextFile::stringWithTextFile(NSString::class_(), ns(dir / "fifo"), NSUTF8StringEncoding));
    NSString *m =
        XStringTextFile::stringWithTextFile(NSMutableString::class_(), ns(dir / "utf8.txt"), NSUTF8StringEncoding);
    EXPECT_TRUE(m && m->isKindOfClass(NSMutableString::class_()));
}

TEST(StringTextFile, WritesInTheEncodingOrRefuses) {
    rt::AutoreleasePool pool;
    Scratch dir;
    EXPECT_TRUE(XStringTextFile::writeAsTextFile(ns("café"), ns(dir / "l1.txt"), NSISOLatin1StringEncoding, NO, YES));
    // Compares raw bytes: "é" must be the single byte 0xE9 on disk, not its two UTF-8 bytes.
    EXPECT_EQ(readFile(dir / "l1.txt"), "caf\xe9");
    // Latin-1 has no such characters. With NO as the fourth argument the call fails and leaves no
    // file behind; with YES, below, the same text is accepted.
    EXPECT_FALSE(XStringTextFile::writeAsTextFile(ns("日本"), ns(dir / "no.txt"), NSISOLatin1StringEncoding, NO, NO));
    EXPECT_FALSE(fs::exists(dir / "no.txt"));
    EXPECT_TRUE(
        XStringTextFile::writeAsTextFile(ns("日本"), ns(dir / "lossy.txt"), NSISOLatin1StringEncoding, YES, NO));
    EXPECT_FALSE(XStringTextFile::writeAsTextFile(ns("x"), nil, NSUTF8StringEncoding, NO, NO));
}

TEST(StringUTF8String, CountedBytesAndBuffers) {
    rt::AutoreleasePool pool;
    // The count is an upper limit: a zero byte inside it ends the text, so four counted bytes give
    // "ab".
    NSString *ab = XStringUTF8String::stringWithUTF8String(NSString::class_(), "ab\0c", 4);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->utf8(), "ab");
    // 0xC3 opens a two-byte character, and the count cuts it off before the second byte.
    EXPECT_FALSE(XStringUTF8String::stringWithUTF8String(NSString::class_(), "\xc3", 1));
    EXPECT_FALSE(XStringUTF8String::stringWithUTF8String(NSString::class_(), nullptr, 1));
    // The literal holds just two bytes, far fewer than this count claims. Adding one to it for a
    // terminator would also wrap to 0 in 32 bits.
    EXPECT_FALSE(XStringUTF8String::stringWithUTF8String(NSString::class_(), "x", UINT32_MAX));

    NSString *hello = ns("hello");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The size includes the terminator, so five letters need exactly 6.
    EXPECT_TRUE(XStringUTF8String::getUTF8String(hello, buffer, 6));
    EXPECT_STREQ(buffer, "hello");
    std::memset(buffer, '#', sizeof buffer);
    // With size 5 the text is cut to "hell" so that the terminator still fits. The call reports
    // false, and the byte after the buffer's stated end keeps its "#".
    EXPECT_FALSE(XStringUTF8String::getUTF8String(hello, buffer, 5));
    EXPECT_EQ(std::string(buffer, 6), std::string("hell\0#", 6));
    std::memset(buffer, '#', sizeof buffer);
    // This form writes no terminator: size 5 is enough for "hello" and the sixth byte stays "#".
    // When the size is too small it copies what fits and returns false.
    EXPECT_TRUE(XStringUTF8String::memmoveUTF8String(hello, buffer, 5));
    EXPECT_EQ(std::string(buffer, 6), "hello#");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(XStringUTF8String::memmoveUTF8String(hello, buffer, 3));
    EXPECT_EQ(std::string(buffer, 4), "hel#");
    EXPECT_FALSE(XStringUTF8String::getUTF8String(hello, buffer, 0));
    // The length counts UTF-8 bytes, not characters.
    EXPECT_EQ(XStringUTF8String::UTF8Length(ns("é")), 2u);

    Heap<char> copy(XStringUTF8String::allocUTF8String(ns("é!")));
    EXPECT_STREQ(copy.get(), "é!");
    Heap<UniChar> units(XStringUnicodeString::allocCharacters(ns("aé")));
    ASSERT_TRUE(units);
    EXPECT_EQ(units.get()[0], u'a');
    EXPECT_EQ(units.get()[1], u'é');
    EXPECT_EQ(units.get()[2], 0);
}

TEST(StringValueConvert, TECConversion) {
    rt::AutoreleasePool pool;
    // None of these starting values is a result expected below, so a call that forgot to set an
    // output would be noticed.
    uint32_t read = 99, written = 99;
    OSStatus status = 99;
    // Even with empty text and zero bytes a character, the result is a real buffer holding a
    // terminator.
    Heap<char> empty(static_cast<char *>(
        XStringValueConvert::allocTECConvertedText(XSTR(""), kTextEncodingMacRoman, 0, &read, &written, &status)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.get()[0], 0);
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(written, 0u);

    Heap<char> roman(static_cast<char *>(
        XStringValueConvert::allocTECConvertedText(ns("café"), kTextEncodingMacRoman, 1, &read, &written, &status)));
    ASSERT_TRUE(roman);
    EXPECT_EQ(status, noErr);
    // The source is counted in UTF-16 bytes: four characters of two bytes are 8 read, and Mac
    // Roman needs one byte for each, so 4 are written.
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(written, 4u);
    EXPECT_STREQ(roman.get(), "caf\x8e");

    // A buffer size that does not fit in 32 bits is refused, not wrapped to
    // a few bytes, and reported.
    status = noErr;
    // Two characters times 0x80000000 bytes is 0x100000000, whose low 32 bits are 0.
    EXPECT_EQ(XStringValueConvert::allocTECConvertedText(ns("ab"), kTextEncodingMacRoman, 0x80000000u, nullptr, nullptr,
                                                         &status),
              nullptr);
    EXPECT_EQ(status, memFullErr);

    // One byte a character is too little for UTF-8 "é": the buffer still
    // ends in a zero, whatever fitted.
    Heap<char> tight(static_cast<char *>(XStringValueConvert::allocTECConvertedText(
        ns("éé"), CreateTextEncoding(kTextEncodingUnicodeDefault, kTextEncodingDefaultVariant, kUnicodeUTF8Format), 1,
        nullptr, &written, &status)));
    // Two characters at one byte each leave room for 2 bytes of text, while "éé" needs 4. The
    // terminator at index 2 therefore comes on top of the size asked for.
    ASSERT_TRUE(tight);
    EXPECT_NE(status, noErr);
    EXPECT_LT(written, 3u);
    EXPECT_EQ(tight.get()[2], 0);
}

TEST(StringLocalization, TablesFallBackInOrder) {
    rt::AutoreleasePool pool;
    Scratch dir;
    std::string root =
        makeBundle({dir.path(),
                    "Texts.bundle",
                    "org.example.texts",
                    "",
                    {{"English.lproj/A.strings", "\"only.a\" = \"from A\";\n\"both\" = \"A both\";\n"},
                     {"English.lproj/B.strings", "\"only.b\" = \"from B\";\n\"both\" = \"B both\";\n"},
                     {"English.lproj/Localizable.strings", "\"default\" = \"from the default table\";\n"}}});
    auto bundle = rt::owned(NSBundle::alloc()->initWithPath(ns(root)));
    ASSERT_TRUE(bundle);
    // Tables are searched in the order given: "only.b" misses A and is found in B, while "both" is
    // in each and A wins. A key found nowhere gives the value passed in, and a nil value gives an
    // empty string, not the key.
    const struct {
        const char *key;
        NSString *value;
        std::string expected;
    } cases[] = {
        {"only.b", XSTR("dflt"), "from B"},
        {"both", XSTR("dflt"), "A both"},
        {"missing", XSTR("dflt"), "dflt"},
        {"missing", nil, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            XStringLocalization::localizeTables(ns(c.key), bundle.get(), c.value, XSTR("A"), XSTR("B"), nil)->utf8(),
            c.expected)
            << c.key;
    // A nil first table is the default table.
    EXPECT_EQ(XStringLocalization::localizeTables(ns("default"), bundle.get(), nil, nil, XSTR("A"), nil)->utf8(),
              "from the default table");
    EXPECT_EQ(XStringLocalization::localizeTable(ns("only.a"), bundle.get(), XSTR("A"), nil)->utf8(), "from A");
    // Passing this marker as the value lets a caller tell a missing key from a real translation.
    EXPECT_TRUE(XStringLocalization::localizeTable(ns("nope"), bundle.get(), XSTR("A"), XUnlocalizedValueString)
                    ->isEqualToString(XUnlocalizedValueString));
    EXPECT_EQ(XUnlocalizedValueString->utf8(), "XUnlocalizedValueString");
}

TEST(StringEncoding, NamesAndBack) {
    rt::AutoreleasePool pool;
    NSMutableArray *names = XStringEncoding::availableStringEncodingLocalizedNames();
    ASSERT_GT(names->count(), 3u);
    // The name depends on the user's language, so the test asks for it instead of comparing with
    // fixed English text.
    NSString *utf8Name = NSString::localizedNameOfStringEncoding(NSUTF8StringEncoding);
    ASSERT_TRUE(utf8Name);
    EXPECT_TRUE(names->containsObject(utf8Name));
    EXPECT_EQ(XStringEncoding::stringEncodingForLocalizedName(utf8Name), NSUTF8StringEncoding);
    // 0 stands for no encoding; the Foundation constants start at 1.
    EXPECT_EQ(XStringEncoding::stringEncodingForLocalizedName(XSTR("No Such Encoding")), 0u);
    EXPECT_EQ(XStringEncoding::stringEncodingForLocalizedName(nil), 0u);
}

TEST(StringBSD, ScanSetenvSystemAndURL) {
    rt::AutoreleasePool pool;
    int major = 0, minor = 0;
    // As with the C function, the result is the number of values converted.
    EXPECT_EQ(XStringBSD::sscanf(ns("10.4"), "%d.%d", &major, &minor), 2);
    EXPECT_EQ(major, 10);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(XStringBSD::sscanf(ns("x"), nullptr), -1);

    Environment env;
    env.set("X_TOOLKIT_PROBE", "before");
    // With 0 as the last argument an existing variable is kept, yet the call still returns 0 for
    // success.
    EXPECT_EQ(XStringBSD::setenv(XSTR("X_TOOLKIT_PROBE"), "after", 0), 0);
    EXPECT_STREQ(getenv("X_TOOLKIT_PROBE"), "before");
    EXPECT_EQ(XStringBSD::setenv(XSTR("X_TOOLKIT_PROBE"), "after", 1), 0);
    EXPECT_STREQ(getenv("X_TOOLKIT_PROBE"), "after");
    EXPECT_EQ(XStringBSD::setenv(XSTR("X_TOOLKIT_PROBE"), nullptr, 1), -1);

    Scratch dir;
    // The result is the wait status of the shell, which holds the exit code in its second byte: 3
    // becomes 768.
    EXPECT_EQ(XStringBSD::system(ns("exit 3")), 3 << 8);
    // The space in the name must be escaped in the URL and turned back into a space when the file
    // is read.
    writeFile(dir / "a b.txt", "contents");
    NSString *url = NSURL::fileURLWithPath(ns(dir / "a b.txt"))->absoluteString();
    NSData *data = XStringURL::URLContents(url);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(static_cast<const char *>(data->bytes()), data->length()), "contents");
    EXPECT_FALSE(XStringURL::URLContents(XSTR("http://127.0.0.1:9/never")));
    // The slash operator binds tighter than the plus, so the path is joined first and the scheme
    // is put in front of it.
    EXPECT_FALSE(XStringURL::URLContents(ns("file://" + dir / "missing")));
}
