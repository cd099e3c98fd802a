// Mutable strings, search, comparison, equality and the numeric values.
#include "Support.h"

#include <Foundation/NSArray.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

using namespace cftest;

TEST(CFMutableString, Editing) {
    // A maximum length of 0 means no limit.
    rt::Owned<CFMutableStringRef> m(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(m.get(), CFSTR("hello"));
    CFStringAppendCString(m.get(), " w\xC3\xB6rld", kCFStringEncodingUTF8);
    CFStringAppendCString(m.get(), "\xFF", kCFStringEncodingUTF8); // not UTF-8: nothing appended
    EXPECT_EQ(utf8(m), "hello w\xC3\xB6rld");
    // The length counts UTF-16 units, not bytes: ö is two bytes in UTF-8 but one unit here, so 6 +
    // 5 = 11.
    EXPECT_EQ(CFStringGetLength(m.get()), 11);

    CFStringInsert(m.get(), 0, CFSTR(">"));
    // After the insertion the text is ">hello wörld". Five units from index 6 are " wörl", which
    // leaves only the final "d".
    CFStringDelete(m.get(), CFRangeMake(6, 5));
    EXPECT_EQ(utf8(m), ">hellod");
    CFStringReplace(m.get(), CFRangeMake(1, 5), CFSTR("HI"));
    EXPECT_EQ(utf8(m), ">HId");
    const UniChar tail[] = {0x21};
    CFStringAppendCharacters(m.get(), tail, 1);
    // A Pascal string starts with its length, here 2, and needs no end mark. In MacRoman 0x8E is
    // é, so the UTF-8 result shows C3 A9.
    const unsigned char pascal[] = "\x02"
                                   "\x8E!";
    CFStringAppendPascalString(m.get(), pascal, kCFStringEncodingMacRoman);
    EXPECT_EQ(utf8(m), ">HId!\xC3\xA9!");
    CFStringReplaceAll(m.get(), CFSTR("new"));
    EXPECT_EQ(utf8(m), "new");

    // Editing an immutable string or a null one does nothing.
    OwnedString fixed = make("fixed");
    // The cast only satisfies the compiler. The function has to notice at run time that the string
    // is immutable.
    CFStringAppend(const_cast<CFMutableStringRef>(fixed.get()), CFSTR("x"));
    EXPECT_EQ(utf8(fixed), "fixed");
    CFStringAppend(nullptr, CFSTR("x"));
}

TEST(CFMutableString, UTF8CacheFollowsChanges) {
    rt::AutoreleasePool pool;
    NSMutableString *m = NSMutableString::stringWithString(XSTR("ab"));
    // Asking for the UTF-8 form before each edit fills the cache, so a later answer is wrong if
    // the edit did not discard it. Fetch the pointer again after a change and do not keep the old
    // one.
    EXPECT_STREQ(m->UTF8String(), "ab");
    m->appendString(XSTR("c"));
    EXPECT_STREQ(m->UTF8String(), "abc");
    m->deleteCharactersInRange(NSMakeRange(0, 1));
    EXPECT_STREQ(m->UTF8String(), "bc");
    EXPECT_STREQ(m->cStringUsingEncoding(NSASCIIStringEncoding), "bc");
    m->appendString(XSTR("\xC3\xA9"));
    // é has no ASCII form. The call gives null instead of dropping or replacing the character.
    EXPECT_EQ(m->cStringUsingEncoding(NSASCIIStringEncoding), nullptr);
    m->setString(m); // itself
    EXPECT_STREQ(m->UTF8String(), "bc\xC3\xA9");
}

TEST(CFMutableString, FindAndReplace) {
    // `count` is the number of replacements made. Matches do not overlap: "aaa" holds "aa" once,
    // taken from the left to give "ba" or from the right to give "ab". An anchored search replaces
    // at most once at its end, even if the removal brings another match there, and an empty search
    // text matches nothing.
    struct Case {
        const char *text, *find, *with;
        CFStringCompareFlags options;
        CFIndex count;
        const char *result;
    } cases[] = {
        {"aAa", "a", "x", 0, 2, "xAx"},
        {"aAa", "a", "x", kCFCompareCaseInsensitive, 3, "xxx"},
        {"aaa", "aa", "b", 0, 1, "ba"},
        {"aaa", "aa", "b", kCFCompareBackwards, 1, "ab"},
        {"abab", "ab", "", kCFCompareAnchored, 1, "ab"},
        {"xabab", "ab", "-", kCFCompareAnchored, 0, "xabab"},
        {"abab", "ab", "-", kCFCompareAnchored | kCFCompareBackwards, 1, "ab-"},
        {"a.b.c", ".", "..", 0, 2, "a..b..c"}, // replaced text is not searched again
        {"abc", "", "x", 0, 0, "abc"},
    };
    for (const auto &c : cases) {
        OwnedString text = make(c.text);
        rt::Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, text.get()));
        OwnedString find = make(c.find), with = make(c.with);
        // The range must lie within the text as it is before the replacement, so the length is
        // read from the copy itself.
        EXPECT_EQ(CFStringFindAndReplace(m.get(), find.get(), with.get(), CFRangeMake(0, CFStringGetLength(m.get())),
                                         c.options),
                  c.count)
            << c.text << " / " << c.find << " / " << c.options;
        EXPECT_EQ(utf8(m), c.result) << c.text << " / " << c.find << " / " << c.options;
    }
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(XSTR("a-b-c")->stringByReplacingOccurrencesOfString(XSTR("-"), XSTR("+"))), "a+b+c");
}

TEST(CFStringSearch, FindWithOptions) {
    OwnedString s = make("Hello hello");
    OwnedString hello = make("hello");
    // The text has "Hello" at 0 and "hello" at 6. Without case folding only 6 matches, so an
    // anchored search succeeds at the end but not at the start.
    struct Case {
        CFStringCompareFlags options;
        CFIndex location; // kCFNotFound when absent
    } cases[] = {
        {0, 6},
        {kCFCompareCaseInsensitive, 0},
        {kCFCompareBackwards, 6},
        {kCFCompareBackwards | kCFCompareCaseInsensitive, 6},
        {kCFCompareAnchored, kCFNotFound},
        {kCFCompareAnchored | kCFCompareCaseInsensitive, 0},
        {kCFCompareAnchored | kCFCompareBackwards, 6},
    };
    for (const auto &c : cases) {
        CFRange r = CFStringFind(s.get(), hello.get(), c.options);
        EXPECT_EQ(r.location, c.location) << c.options;
        // A failed search must also give length 0, not just the location kCFNotFound.
        EXPECT_EQ(r.length, c.location == kCFNotFound ? 0 : 5) << c.options;
    }
    CFRange r;
    EXPECT_FALSE(CFStringFindWithOptions(s.get(), hello.get(), CFRangeMake(0, 10), 0, &r)); // the range cuts it
    // This range starts after the capital H, so the first word cannot match even when case is
    // ignored.
    EXPECT_TRUE(CFStringFindWithOptions(s.get(), hello.get(), CFRangeMake(1, 10), kCFCompareCaseInsensitive, &r));
    // The location counts from the start of the string, not of the range; otherwise it would be 5.
    EXPECT_EQ(r.location, 6);
    // Empty text is never found, and the suffix check below treats it the same way.
    EXPECT_EQ(CFStringFind(s.get(), CFSTR(""), 0).location, kCFNotFound);
    EXPECT_TRUE(CFStringHasPrefix(s.get(), CFSTR("Hell")));
    EXPECT_FALSE(CFStringHasPrefix(s.get(), CFSTR("hell")));
    EXPECT_TRUE(CFStringHasSuffix(s.get(), CFSTR("llo")));
    EXPECT_FALSE(CFStringHasSuffix(s.get(), CFSTR("")));

    // Case folding beyond ASCII.
    OwnedString ecole = make("\xC3\x89"
                             "COLE");
    // The literals are split after the hex escape, because the C that follows would be read as one
    // more hex digit.
    EXPECT_EQ(CFStringFind(ecole.get(),
                           CFSTR("\xC3\xA9"
                                 "cole"),
                           kCFCompareCaseInsensitive)
                  .location,
              0);
    rt::AutoreleasePool pool;
    EXPECT_EQ(XSTR("xyz")->rangeOfString(XSTR("Z"), NSCaseInsensitiveSearch).location, 2u);
    // Searching for null gives a not-found range instead of raising.
    EXPECT_EQ(XSTR("xyz")->rangeOfString(nullptr).location, NSUInteger(NSNotFound));
}

TEST(CFStringCompare, Options) {
    // Compared by characters, "file2" comes after "file10" because '2' is greater than '1'. The
    // numeric option compares 2 with 10 and turns the order round. It also ignores leading zeros,
    // so "x007" equals "x7".
    struct Case {
        const char *a, *b;
        CFStringCompareFlags options;
        CFComparisonResult result;
    } cases[] = {
        {"abc", "abc", 0, kCFCompareEqualTo},
        {"abc", "ABC", 0, kCFCompareGreaterThan},
        {"abc", "ABC", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"a", "ab", 0, kCFCompareLessThan},
        {"file2", "file10", 0, kCFCompareGreaterThan},
        {"file2", "file10", kCFCompareNumerically, kCFCompareLessThan},
        {"v1.10", "v1.9", kCFCompareNumerically, kCFCompareGreaterThan},
        {"x007", "x7", kCFCompareNumerically, kCFCompareEqualTo},
        {"\xC3\x89"
         "cole",
         "\xC3\xA9"
         "COLE",
         kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"", "", 0, kCFCompareEqualTo},
    };
    for (const auto &c : cases) {
        OwnedString a = make(c.a), b = make(c.b);
        EXPECT_EQ(CFStringCompare(a.get(), b.get(), c.options), c.result) << c.a << " vs " << c.b << " / " << c.options;
        // The results are -1, 0 and 1, so swapping the strings must give exactly the negated
        // result.
        EXPECT_EQ(CFStringCompare(b.get(), a.get(), c.options), -c.result) << c.b << " vs " << c.a;
    }
    OwnedString ab = make("abcd");
    // The range applies to the first string only: units 1 and 2 of "abcd" are compared with the
    // whole of "bc".
    EXPECT_EQ(CFStringCompareWithOptions(ab.get(), CFSTR("bc"), CFRangeMake(1, 2), 0), kCFCompareEqualTo);
    rt::AutoreleasePool pool;
    // Without folding, 'B' (0x42) would come before 'a' (0x61).
    EXPECT_EQ(XSTR("B")->caseInsensitiveCompare(XSTR("a")), NSOrderedDescending);
}

TEST(CFStringEquality, ContentDecides) {
    rt::AutoreleasePool pool;
    OwnedString a = make("same");
    // Built in two steps as a mutable string, so it shares neither class nor storage with `a`.
    rt::Owned<CFMutableStringRef> m(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(m.get(), CFSTR("sa"));
    CFStringAppend(m.get(), CFSTR("me"));
    EXPECT_TRUE(CFEqual(a.get(), m.get()));
    // Equal strings must have equal hashes, or sets and dictionaries would miss a key given as the
    // other kind of string.
    EXPECT_EQ(CFHash(a.get()), CFHash(m.get()));
    EXPECT_TRUE(ns(a.get())->isEqual(XBridge<NSString>(m.get())));
    EXPECT_TRUE(ns(a.get())->isEqualToString(XSTR("same")));
    EXPECT_FALSE(ns(a.get())->isEqualToString(nullptr));
    EXPECT_FALSE(ns(a.get())->isEqual(nullptr));
    EXPECT_FALSE(CFEqual(a.get(), CFSTR("Same")));
}

TEST(CFStringValues, NumbersFromText) {
    // Both functions skip leading blanks and stop at the first character that does not fit. The
    // integer stops at '.' or 'e', so "3.5e2" reads as 3 but as the real 350. Integers too large
    // are held at the limits of 32 bits, reals too large become infinity, and text without a
    // number gives 0.
    struct Case {
        const char *text;
        SInt32 i;
        double d;
    } cases[] = {
        {"42", 42, 42},
        {"  -7xyz", -7, -7},
        {"+3", 3, 3},
        {"3.5e2", 3, 350},
        {"-0.25", 0, -0.25},
        {"abc", 0, 0},
        {"", 0, 0},
        {"99999999999", INT_MAX, 99999999999.0},
        {"-99999999999", INT_MIN, -99999999999.0},
        {"1e999", 1, HUGE_VAL},
    };
    for (const auto &c : cases) {
        OwnedString s = make(c.text);
        EXPECT_EQ(CFStringGetIntValue(s.get()), c.i) << c.text;
        EXPECT_EQ(CFStringGetDoubleValue(s.get()), c.d) << c.text;
    }
    rt::AutoreleasePool pool;
    // The largest 64-bit integer. Reading it by way of a double would round it, so this shows that
    // the digits are parsed as an integer.
    EXPECT_EQ(XSTR("9223372036854775807")->longLongValue(), LLONG_MAX);
    EXPECT_EQ(XSTR("-12")->integerValue(), -12);
    // Blanks, a sign and leading zeros are skipped before the deciding character: "007" is true
    // through its 7, while "000" and "-0" have nothing left and are false.
    for (const char *yes : {"YES", "yes", "true", " 1", "007", "+9"})
        EXPECT_TRUE(NSString::stringWithUTF8String(yes)->boolValue()) << yes;
    for (const char *no : {"NO", "no", "false", "0", "", "000", "-0", "x"})
        EXPECT_FALSE(NSString::stringWithUTF8String(no)->boolValue()) << no;
}

TEST(CFStringParts, SeparateCombineTrimCapitalize) {
    OwnedString csv = make("a,b,,c");
    rt::Owned<CFArrayRef> parts(CFStringCreateArrayBySeparatingStrings(nullptr, csv.get(), CFSTR(",")));
    ASSERT_TRUE(parts);
    // The two commas in a row make an empty piece, so there are four. The reads by index below
    // depend on this count.
    ASSERT_EQ(CFArrayGetCount(parts.get()), 4);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(parts.get(), 2))), "");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(parts.get(), 3))), "c");
    // Joining keeps the empty piece, which shows as the doubled plus sign.
    OwnedString joined(CFStringCreateByCombiningStrings(nullptr, parts.get(), CFSTR("+")));
    EXPECT_EQ(utf8(joined), "a+b++c");
    // A separator that does not occur gives the whole text as one piece.
    rt::Owned<CFArrayRef> whole(CFStringCreateArrayBySeparatingStrings(nullptr, csv.get(), CFSTR(";")));
    EXPECT_EQ(CFArrayGetCount(whole.get()), 1);

    rt::Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, CFSTR(" \t hello world\n ")));
    // Each edit works on the result of the one before, so the order of these steps matters.
    // Trimming touches only the ends and keeps the inner blank.
    CFStringTrimWhitespace(m.get());
    EXPECT_EQ(utf8(m), "hello world");
    CFStringCapitalize(m.get(), nullptr);
    EXPECT_EQ(utf8(m), "Hello World");
    CFStringUppercase(m.get(), nullptr);
    EXPECT_EQ(utf8(m), "HELLO WORLD");
    CFStringLowercase(m.get(), nullptr);
    EXPECT_EQ(utf8(m), "hello world");
    CFStringReplaceAll(m.get(), CFSTR("xxabxx"));
    // The trim text is removed as often as it repeats at either end, so both pairs of x go.
    CFStringTrim(m.get(), CFSTR("x"));
    EXPECT_EQ(utf8(m), "ab");
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(XSTR("\xC3\xA9t\xC3\xA9")->uppercaseString()), "\xC3\x89T\xC3\x89");
}

TEST(CFStringThreads, SharedStringConvertsOnManyThreads) {
    // The converted forms are made lazily; threads that ask at once must
    // all get the same, whole text.
    for (int round = 0; round < 20; ++round) {
        // A new string in each round has no converted form yet, so the eight threads race to make
        // it. Repeating the round gives a rare clash more chances to show.
        OwnedString s = make("shared text \xC3\xA9");
        std::vector<std::thread> threads;
        // Sized before the threads start and never resized, so each thread can write its own slot
        // without a lock.
        std::vector<std::string> seen(8);
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] {
                // The index `t` is captured by value because the loop goes on changing it. The
                // string and the slots are captured by reference and stay alive until the joins
                // below.
                seen[t] = ns(s.get())->UTF8String();
                // Asks for a second converted form, so both lazy conversions are raced. In the
                // expected text é is C3 A9 in the first half and 8E in the second.
                seen[t] += CFStringGetCStringPtr(s.get(), kCFStringEncodingMacRoman);
            });
        // All threads must have finished before the slots are read.
        for (auto &t : threads)
            t.join();
        for (const auto &v : seen)
            EXPECT_EQ(v, "shared text \xC3\xA9shared text \x8E");
    }
}

TEST(NSStringSelectors, PublishedForSortingAndCalls) {
    rt::AutoreleasePool pool;
    NSArray *words = NSArray::arrayWithObjects({XSTR("b"), XSTR("C"), XSTR("a")});
    // The plain comparison goes by character value, so the capital C (0x43) sorts before a and b.
    // The folded one below puts it last.
    NSArray *bySelector = words->sortedArrayUsingSelector(X_SEL("compare:"));
    EXPECT_EQ(utf8(bySelector->componentsJoinedByString(XSTR(","))), "C,a,b");
    NSArray *folded = words->sortedArrayUsingSelector(X_SEL("caseInsensitiveCompare:"));
    EXPECT_EQ(utf8(folded->componentsJoinedByString(XSTR(","))), "a,b,C");

    NSString *path = XSTR("/a/b.txt");
    EXPECT_TRUE(path->respondsToSelector(X_SEL("stringByAppendingPathComponent:")));
    // The method is looked up by name at run time and the result comes back untyped, so it is cast
    // before use. An argument, where there is one, follows the selector.
    EXPECT_EQ(utf8(XCast<NSString>(path->performSelector(X_SEL("lastPathComponent")))), "b.txt");
    EXPECT_EQ(utf8(XCast<NSString>(path->performSelector(X_SEL("stringByAppendingPathComponent:"), XSTR("c")))),
              "/a/b.txt/c");
    NSMutableString *m = NSMutableString::string();
    // The called method's effect is checked on the receiver, so the result of performSelector is
    // ignored.
    m->performSelector(X_SEL("appendString:"), XSTR("x"));
    EXPECT_EQ(utf8(m), "x");
}
