// String values: searching and cutting, replacing, lines, lengths, prefixes
// and suffixes, character tests, numbers and hexadecimal text.
#include "Support.h"

#include <Toolkit/XStringValueAnalyze.h>
#include <Toolkit/XStringValueConvert.h>
#include <Toolkit/XStringValueEdit.h>

#include <Foundation/NSArray.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cctype>
#include <vector>

using namespace tktest;

namespace {

// Checks the string-value helpers by comparing UTF-8 text, counts, offsets and nil results with
// expected values, mostly in tables of cases. The literals become autoreleased strings, so each
// test opens a pool before it makes the first one. Analyze calls take a string and hand back a
// result, while Edit calls change a mutable string in place, so the tests read that same object
// again afterwards. Where several edits follow each other on one string, each expectation rests on
// the edits before it and the order must be kept.
NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }
NSMutableString *mut(const std::string &s) { return NSMutableString::stringWithString(ns(s)); }

// Turns an array into a vector so that one EXPECT_EQ compares count, order and text together. The
// cast is unchecked, so the array must hold strings and nothing else.
std::vector<std::string> strings(const NSArray *a) {
    std::vector<std::string> out;
    for (id o : *a)
        out.push_back(static_cast<NSString *>(o)->utf8());
    return out;
}

} // namespace

TEST(StringValueAnalyze, Searching) {
    rt::AutoreleasePool pool;
    // The offset is the position just past the match: "=" stands at index 3 and is one long, which
    // gives 4.
    EXPECT_EQ(XStringValueAnalyze::offsetAfterString(ns("key=value"), XSTR("=")), 4u);
    EXPECT_EQ(XStringValueAnalyze::offsetAfterString(ns("key=value"), XSTR("#")), XNotFound);
    // An empty target counts as not found, although it could be said to match at 0.
    EXPECT_EQ(XStringValueAnalyze::offsetAfterString(ns("key=value"), XSTR("")), XNotFound);
    EXPECT_EQ(text(XToCF<CFStringRef>(
                  XStringValueAnalyze::substringAfterString(ns("name=x"), XSTR("NAME="), NSCaseInsensitiveSearch))),
              "x");
    // A match at the very end gives an empty string. Nil is kept for no match, as the next line
    // shows.
    EXPECT_EQ(XStringValueAnalyze::substringAfterString(ns("name="), XSTR("name="), 0)->length(), 0u);
    EXPECT_FALSE(XStringValueAnalyze::substringAfterString(ns("name=x"), XSTR("NAME="), 0));
    EXPECT_TRUE(XStringValueAnalyze::contains(ns("Hello"), XSTR("ell")));
    EXPECT_FALSE(XStringValueAnalyze::contains(ns("Hello"), XSTR("ELL")));
    EXPECT_TRUE(XStringValueAnalyze::contains(ns("Hello"), XSTR("ELL"), NSCaseInsensitiveSearch));
    EXPECT_FALSE(XStringValueAnalyze::contains(ns("Hello"), nil));
    EXPECT_FALSE(XStringValueAnalyze::contains(ns("Hello"), XSTR("")));
}

TEST(StringValueAnalyze, DivideAtIndexLeavesOutputsAloneWhenPastTheEnd) {
    rt::AutoreleasePool pool;
    NSString *front = nil, *back = nil;
    // The character at the index goes to the back part: index 2 puts "he" in front and "llo"
    // behind.
    XStringValueAnalyze::devideAtIndex(ns("hello"), 2, &front, &back);
    EXPECT_EQ(front->utf8(), "he");
    EXPECT_EQ(back->utf8(), "llo");
    // An index equal to the length is still valid and leaves an empty back part, not nil.
    XStringValueAnalyze::devideAtIndex(ns("hello"), 5, &front, &back);
    EXPECT_EQ(front->utf8(), "hello");
    EXPECT_EQ(back->utf8(), "");
    // Both outputs start at a known object, and the pointer comparisons below then prove that
    // index 6 in a string of five writes neither, not even nil.
    NSString *poison = XSTR("poison");
    NSString *poisonFront = poison, *poisonBack = poison;
    XStringValueAnalyze::devideAtIndex(ns("hello"), 6, &poisonFront, &poisonBack);
    EXPECT_EQ(poisonFront, poison);
    EXPECT_EQ(poisonBack, poison);
}

TEST(StringValueAnalyze, Lines) {
    rt::AutoreleasePool pool;
    // "\r\n" is one break, and a lone "\r" or "\n" is one each. A text with n breaks gives n + 1
    // lines, empty ones included: the last case has the breaks "\n", "\r\n", "\r", "\r", so five
    // lines.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\n", {"a", ""}},
        {"", {""}},
        {"a\n\r\nb\r\r", {"a", "", "b", "", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strings(XStringValueAnalyze::lines(ns(c.text))), c.lines) << c.text;
}

TEST(StringValueEdit, FindAndReplaceAllFromTheEnd) {
    rt::AutoreleasePool pool;
    // Matches are taken from the end and do not overlap: in "aaa" the target "aa" matches at index
    // 1, giving "ab", where a search from the front would give "ba". Inserted text is not searched
    // again, so replacing "a" with "aa" in "banana" still counts 3.
    const struct {
        std::string text, target, replacement, result;
        uint32_t count;
    } cases[] = {
        {"banana", "a", "aa", "baanaanaa", 3}, {"banana", "an", "", "ba", 2}, {"aaa", "aa", "b", "ab", 1},
        {"banana", "x", "y", "banana", 0},     {"", "a", "b", "", 0},
    };
    for (const auto &c : cases) {
        NSMutableString *s = mut(c.text);
        EXPECT_EQ(XStringValueEdit::findAndReplaceAll(s, ns(c.target), ns(c.replacement)), c.count) << c.text;
        EXPECT_EQ(s->utf8(), c.result) << c.text;
    }
    // The Analyze form works on a copy: the result changes and the string passed in keeps its
    // text.
    NSString *original = ns("banana");
    EXPECT_EQ(XStringValueAnalyze::findAndReplaceAllString(original, XSTR("a"), XSTR("o"))->utf8(), "bonono");
    EXPECT_EQ(original->utf8(), "banana");
    EXPECT_EQ(XStringValueEdit::findAndReplaceAll(mut("banana"), nil, XSTR("o")), 0u);
}

TEST(StringValueEdit, SetLengthWithFill) {
    rt::AutoreleasePool pool;
    // The fill is repeated and cut to fit: "abc" to length 6 needs three more characters, so "xy"
    // gives "xyx". A nil or empty fill means spaces, and a shorter length just cuts.
    const struct {
        std::string text;
        uint32_t length;
        NSString *fill;
        std::string result;
    } cases[] = {
        {"abc", 6, XSTR("xy"), "abcxyx"}, {"abc", 2, XSTR("xy"), "ab"}, {"abc", 5, nil, "abc  "},
        {"abc", 4, XSTR(""), "abc "},     {"abc", 0, nil, ""},          {"", 3, XSTR("-"), "---"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XStringValueAnalyze::stringBySetLength(ns(c.text), c.length, c.fill)->utf8(), c.result)
            << c.text << " " << c.length;
}

TEST(StringValueEdit, PrefixSuffixAndDeleteTo) {
    rt::AutoreleasePool pool;
    NSMutableString *s = mut("file.txt");
    EXPECT_FALSE(XStringValueEdit::deleteIfEndWith(s, XSTR(".rtf")));
    // An empty suffix gives false, so true means that something was really deleted.
    EXPECT_FALSE(XStringValueEdit::deleteIfEndWith(s, XSTR("")));
    EXPECT_EQ(s->utf8(), "file.txt");
    EXPECT_TRUE(XStringValueEdit::deleteIfEndWith(s, XSTR(".txt")));
    EXPECT_EQ(s->utf8(), "file");
    EXPECT_TRUE(XStringValueEdit::deleteIfStartWith(s, XSTR("fi")));
    EXPECT_FALSE(XStringValueEdit::deleteIfStartWith(s, nil));
    EXPECT_EQ(s->utf8(), "le");

    NSMutableString *pair = mut("abc=def=g");
    // Returns the text before the first match and removes it together with the match itself. The
    // second "=" stays in the string.
    EXPECT_EQ(XStringValueEdit::deleteToSubstring(pair, XSTR("="))->utf8(), "abc");
    EXPECT_EQ(pair->utf8(), "def=g");
    // Without a match the result is nil and the string is left whole.
    EXPECT_FALSE(XStringValueEdit::deleteToSubstring(pair, XSTR("#")));
    EXPECT_EQ(pair->utf8(), "def=g");

    NSMutableString *t = mut("old");
    // These bytes are not valid UTF-8. The call keeps the old text instead of leaving the string
    // empty or half set.
    XStringValueEdit::setUTF8String(t, "\xff\xfe");
    EXPECT_EQ(t->utf8(), "old");
    XStringValueEdit::setUTF8String(t, "neu\xc3\xa9");
    EXPECT_EQ(t->utf8(), "neu\xc3\xa9");
    XStringValueEdit::empty(t);
    EXPECT_EQ(t->length(), 0u);
}

TEST(StringValueEdit, CharacterTestsWorkOnEachCharactersOwnBytes) {
    rt::AutoreleasePool pool;
    NSMutableString *s = mut("a-b c");
    // The result tells whether any character was removed, which is why the same filter gives false
    // the second time.
    EXPECT_TRUE(XStringValueEdit::filterChracters(s, isalnum));
    EXPECT_EQ(s->utf8(), "abc");
    EXPECT_FALSE(XStringValueEdit::filterChracters(s, isalnum));
    EXPECT_FALSE(XStringValueEdit::filterChracters(s, nullptr));

    // Non-ASCII characters are judged by their own bytes: "é" and the emoji
    // fail isalnum, and the ASCII letters around them stay.
    NSMutableString *mixed = mut("\xc3\xa9"
                                 "a-\xf0\x9f\x98\x80"
                                 "b");
    EXPECT_TRUE(XStringValueEdit::filterChracters(mixed, isalnum));
    EXPECT_EQ(mixed->utf8(), "ab");
    EXPECT_EQ(XStringValueAnalyze::chractersFilteredString(ns("x y"), isalpha)->utf8(), "xy");
    EXPECT_EQ(XStringValueAnalyze::chractersFilteredString(ns("x y"), nullptr)->utf8(), "x y");

    EXPECT_TRUE(XStringValueAnalyze::allChracterIs(ns("0aF"), isxdigit));
    EXPECT_FALSE(XStringValueAnalyze::allChracterIs(ns("0aG"), isxdigit));
    // An empty string passes because no character fails the test, but a null test function fails.
    EXPECT_TRUE(XStringValueAnalyze::allChracterIs(ns(""), isxdigit));
    EXPECT_FALSE(XStringValueAnalyze::allChracterIs(ns("0"), nullptr));
}

TEST(StringValueConvert, IntNumber) {
    rt::AutoreleasePool pool;
    // The first run of ASCII digits is taken: a sign before it is ignored, a dot ends it, and a
    // value too large for int stops at 2147483647. The last text is split into two literals
    // because the "5" would otherwise be read as part of the hexadecimal escape.
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {"version 10.4.2", 10},
        {"-12", 12},
        {"007", 7},
        {"x99999999999y", 2147483647},
        {"\xd9\xa3"
         "5",
         5},
    };
    for (const auto &c : cases) {
        NSNumber *n = XStringValueConvert::intNumber(ns(c.text));
        ASSERT_TRUE(n) << c.text;
        EXPECT_EQ(n->intValue(), c.value) << c.text;
    }
    // No digits gives nil, which a caller can tell apart from a number 0.
    EXPECT_FALSE(XStringValueConvert::intNumber(ns("no digits")));
    EXPECT_FALSE(XStringValueConvert::intNumber(ns("")));
}

TEST(StringValueConvert, HexadecimalData) {
    rt::AutoreleasePool pool;
    // Two digits make a byte, the high half first. A digit left over at the end is dropped, so
    // "abc" gives just 0xAB, and empty text gives empty data, not nil.
    const struct {
        std::string text;
        std::vector<uint8_t> bytes;
    } cases[] = {{"0aFF", {0x0A, 0xFF}}, {"abc", {0xAB}}, {"", {}}, {"00ff10", {0x00, 0xFF, 0x10}}};
    for (const auto &c : cases) {
        NSData *d = XStringValueConvert::dataFromHexadecimalString(ns(c.text));
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->storage(), c.bytes) << c.text;
    }
    // One character that is not a hexadecimal digit refuses the whole text: the "x" of a "0x"
    // prefix is enough.
    EXPECT_FALSE(XStringValueConvert::dataFromHexadecimalString(ns("0x10")));
    EXPECT_FALSE(XStringValueConvert::dataFromHexadecimalString(ns("\xc3\xa9")));
}
