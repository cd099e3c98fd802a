// The formatter behind stringWithFormat: and CFStringCreateWithFormat.
#include "Support.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <regex>

using namespace cftest;

namespace {
// Checks the string formatter by comparing its whole output with an expected UTF-8 text. The tests
// other than EntryPoints go through fmt, which wraps a C format in an NSString, passes the
// variable arguments on as a va_list and copies the result into a std::string. Tests that pass
// objects keep a pool of their own open around fmt, as the arguments must live until it returns.
// EntryPoints calls the public methods directly, to show that they reach the same conversions.
std::string fmt(const char *format, ...) {
    rt::AutoreleasePool pool;
    NSString *f = NSString::stringWithUTF8String(format);
    va_list ap;
    va_start(ap, format);
    NSString *s = NSString::alloc()->initWithFormatArguments(f, ap);
    va_end(ap);
    // The text is copied out before the release and before the pool ends, since neither string
    // outlives them.
    std::string out = utf8(s);
    XRelease(s);
    return out;
}

// The description is itself built by the formatter, so %@ enters the formatter again while the
// outer call is still at work.
class Described : public NSObject {
  public:
    NSString *description() const override { return NSString::stringWithFormat("<described %d>", 7); }
};
} // namespace

TEST(StringFormat, IntegerConversions) {
    EXPECT_EQ(fmt("%d|%5d|%-5d|%05d|%+d", 42, 42, 42, 42, 42), "42|   42|42   |00042|+42");
    EXPECT_EQ(fmt("%i %d", -1, INT_MIN), "-1 -2147483648");
    EXPECT_EQ(fmt("%x %X %o %#x %#o", 255, 255, 8, 255, 8), "ff FF 10 0xff 010");
    EXPECT_EQ(fmt("%u", -1), "4294967295");
    EXPECT_EQ(fmt("%ld %lu", LONG_MAX, ULONG_MAX), "9223372036854775807 18446744073709551615");
    EXPECT_EQ(fmt("%lld %qd %llx", LLONG_MIN, 5LL, 0x1234567890abcdefLL), "-9223372036854775808 5 1234567890abcdef");
    // The arguments arrive as int and are cut to the named size: 300 - 256 = 44, 70000 - 65536 =
    // 4464, 40000 - 65536 = -25536.
    EXPECT_EQ(fmt("%hhd %hu %hd", 300, 70000, 40000), "44 4464 -25536");
    EXPECT_EQ(fmt("%zu %zd %td %jd", size_t(7), ssize_t(-7), ptrdiff_t(-3), intmax_t(9)), "7 -7 -3 9");
    EXPECT_EQ(fmt("%.3d|%8.3d", 5, -5), "005|    -005");
    EXPECT_EQ(fmt("%D %U %O", -5L, 5UL, 8UL), "-5 5 10");
}

TEST(StringFormat, FloatingConversionsIgnoreTheLocale) {
    // 2.25 is exact in binary, so the tie goes to the even digit, 2.2.
    EXPECT_EQ(fmt("%.3f|%f|%8.2f|%-8.1f|", 3.14159, 1.5, 2.0, 2.25), "3.142|1.500000|    2.00|2.2     |");
    EXPECT_EQ(fmt("%e %E", 12345.678, 0.5), "1.234568e+04 5.000000E-01");
    EXPECT_EQ(fmt("%g %g %G", 0.0001, 1e20, 1e-10), "0.0001 1e+20 1E-10");
    EXPECT_EQ(fmt("%Lf", 1.25L), "1.250000");
    EXPECT_EQ(fmt("%a", 1.0), "0x1p+0");
    // A locale with a decimal comma leaves the output alone.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the text old points to.
    std::string saved = old ? old : "C";
    // With neither locale installed the check is skipped; a failed setlocale changes nothing, so
    // there is nothing to put back.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(fmt("%.1f", 2.5), "2.5");
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST(StringFormat, ObjectsAndStrings) {
    rt::AutoreleasePool pool;
    NSString *word = NSString::stringWithUTF8String("w\xC3\xB6rd");
    EXPECT_EQ(fmt("[%@]", word), "[w\xC3\xB6rd]");
    EXPECT_EQ(fmt("[%@]", nullptr), "[(null)]");
    // Width and precision count UTF-16 units, not bytes: the word has 4 units in 5 bytes, so a
    // width of 6 adds two spaces.
    EXPECT_EQ(fmt("[%6@|%-6@|%.2@]", word, word, word), "[  w\xC3\xB6rd|w\xC3\xB6rd  |w\xC3\xB6]");
    Described *d = new Described;
    EXPECT_EQ(fmt("%@", d), "<described 7>");
    d->release();
    NSObject *plain = new NSObject;
    EXPECT_TRUE(std::regex_match(fmt("%@", plain), std::regex("<NSObject: 0x[0-9a-f]+>")));
    plain->release();
    // CF objects are objects: a CFString is its own description.
    OwnedString cf = make("cf");
    EXPECT_EQ(fmt("%@", cf.get()), "cf");

    EXPECT_EQ(fmt("%s|%10s|%-4s|%.2s", "abc", "right", "l", "cut"), "abc|     right|l   |cu");
    EXPECT_EQ(fmt("%s", static_cast<const char *>(nullptr)), "(null)");
    EXPECT_EQ(fmt("%s", "\xC3\xA9"), "\xC3\xA9"); // UTF-8 text
    EXPECT_EQ(fmt("%s", "\x8E"), "\xC3\xA9");     // not UTF-8: Mac Roman bytes
    EXPECT_EQ(fmt("%.1s", "\xC3\xA9z"), "");      // a precision that cuts a character drops it
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("%C", 0x00E9), "\xC3\xA9");
    const unichar units[] = {0x68, 0xE9, 0};
    EXPECT_EQ(fmt("%S|%.1S", units, units), "h\xC3\xA9|h");
    EXPECT_EQ(fmt("%ls", L"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(fmt("%lc", wint_t(0x20AC)), "\xE2\x82\xAC");
    EXPECT_TRUE(std::regex_match(fmt("%p", reinterpret_cast<void *>(0xabc0)), std::regex("0xabc0")));
    EXPECT_EQ(fmt("%p", nullptr), "0x0");
}

TEST(StringFormat, PrecisionNeverSplitsASurrogatePair) {
    rt::AutoreleasePool pool;
    OwnedString face = make("a\xF0\x9F\x98\x80z"); // 'a', a pair, 'z': four units
    // The units are a, D83D, DE00, z. A precision of 2 would end between the halves of the pair,
    // so the pair is left out; 3 takes it whole.
    EXPECT_EQ(fmt("[%.1@|%.2@|%.3@]", face.get(), face.get(), face.get()), "[a|a|a\xF0\x9F\x98\x80]");
    const unichar units[] = {0x61, 0xD83D, 0xDE00, 0x7A, 0};
    EXPECT_EQ(fmt("[%.2S|%.3S]", units, units), "[a|a\xF0\x9F\x98\x80]");
    // Even where wchar_t holds U+1F600 in one element, the precision counts it as two units, so 2
    // leaves the letter alone.
    EXPECT_EQ(fmt("[%.2ls]", L"a\U0001F600"), "[a]");
}

TEST(StringFormat, PercentSignsAndUnknownConversions) {
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("100%"), "100%");
    EXPECT_EQ(fmt("%y %k|%d", 5), "%y %k|5"); // copied as they stand, taking no argument
    EXPECT_EQ(fmt("a%-"), "a%-");
    // The width has no effect and no argument is used: 3 is left for %d.
    EXPECT_EQ(fmt("%5%|%d", 3), "%|3");
    int written = 7;
    // %n still takes its pointer, or %d would print the wrong argument.
    EXPECT_EQ(fmt("ab%n|%d", &written, 1), "ab|1");
    EXPECT_EQ(written, 7); // %n never writes
}

TEST(StringFormat, PositionalAndStarArguments) {
    rt::AutoreleasePool pool;
    NSString *a = NSString::stringWithUTF8String("a");
    NSString *b = NSString::stringWithUTF8String("b");
    EXPECT_EQ(fmt("%2$@ %1$@", a, b), "b a");
    // A va_list gives up its second argument only after the first, so the types of both must be
    // known before either is printed.
    EXPECT_EQ(fmt("%2$d-%1$s-%2$d", "x", 9), "9-x-9");
    // The double nearest to 1.005 lies just below it, hence 1.00.
    EXPECT_EQ(fmt("%1$.2f %2$@", 1.005, b), "1.00 b");
    EXPECT_EQ(fmt("%*d|%-*d|", 5, 42, 4, 1), "   42|1   |");
    // A negative star width means left alignment in a field of its absolute value.
    EXPECT_EQ(fmt("%*d|", -4, 1), "1   |");
    EXPECT_EQ(fmt("%.*f|%.*s", 2, 3.14159, 1, "xyz"), "3.14|x");
}

TEST(StringFormat, EntryPoints) {
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(NSString::stringWithFormat("%d-%@", 1, XSTR("two"))), "1-two");
    EXPECT_EQ(utf8(NSString::stringWithFormat(XSTR("%d%%"), 50)), "50%");
    NSString *init = NSString::alloc()->initWithFormat(XSTR("<%s>"), "i");
    EXPECT_EQ(utf8(init), "<i>");
    init->release();
    EXPECT_EQ(NSString::alloc()->initWithFormat(nullptr), nullptr);

    OwnedString cf(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@=%ld"), CFSTR("k"), 12L));
    EXPECT_EQ(utf8(cf), "k=12");
    EXPECT_EQ(CFGetRetainCount(cf.get()), 1);
    EXPECT_EQ(CFStringCreateWithFormat(nullptr, nullptr, nullptr), nullptr);

    rt::Owned<CFMutableStringRef> m(CFStringCreateMutable(nullptr, 0));
    CFStringAppendFormat(m.get(), nullptr, CFSTR("%d,"), 1);
    CFStringAppendFormat(m.get(), nullptr, CFSTR("%@"), CFSTR("2"));
    EXPECT_EQ(utf8(m), "1,2");
    NSMutableString *nm = NSMutableString::string();
    nm->appendFormat(XSTR("%03d"), 7);
    EXPECT_EQ(utf8(nm), "007");
    EXPECT_EQ(utf8(XSTR("a")->stringByAppendingFormat(XSTR("%c"), 'b')), "ab");
}

TEST(StringFormat, LongOutput) {
    std::string big(5000, 'x');
    EXPECT_EQ(fmt("%s", big.c_str()), big);
    EXPECT_EQ(fmt("%300d", 1).size(), 300u);
}
