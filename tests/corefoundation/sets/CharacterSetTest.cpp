// Character sets, searching, trimming and splitting by them, and composed
// character sequences.
#include <CoreFoundation/CFCharacterSet.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }

// Keeps the order of the array, so results can be compared as a list. The cast is unchecked: each
// element must be a string.
std::vector<std::string> strings(const NSArray *a) {
    std::vector<std::string> out;
    for (id o : *a)
        out.push_back(static_cast<NSString *>(o)->utf8());
    return out;
}

} // namespace

TEST(NSCharacterSet, PredefinedSetsFollowTheCategories) {
    // In each row the first list must be members and the second must not. The picks sit on the
    // borders of Unicode categories: U+200B has zero width but counts as control and not as
    // whitespace, U+00BD (one half) is alphanumeric but no decimal digit, the combining mark
    // U+0301 counts as a letter, and the titlecase U+01C5 counts as uppercase.
    const struct {
        NSCharacterSet *set;
        std::vector<UTF32Char> in, out;
    } cases[] = {
        {NSCharacterSet::whitespaceCharacterSet(), {' ', '\t', 0xA0, 0x3000}, {'\n', 'a'}},
        {NSCharacterSet::whitespaceAndNewlineCharacterSet(), {' ', '\n', '\r', 0x85, 0x2028}, {'a', 0x200B}},
        {NSCharacterSet::newlineCharacterSet(), {'\n', '\r', 0x2029}, {' '}},
        {NSCharacterSet::decimalDigitCharacterSet(), {'0', '9', 0x663, 0x1D7CE}, {'a', 0xBD}},
        {NSCharacterSet::letterCharacterSet(), {'a', 0xE9, 0x4E2D, 0x301, 0x1D400}, {'1', ' ', '-'}},
        {NSCharacterSet::uppercaseLetterCharacterSet(), {'A', 0xC9, 0x1C5}, {'a'}},
        {NSCharacterSet::lowercaseLetterCharacterSet(), {'a', 0xE9}, {'A', '1'}},
        {NSCharacterSet::alphanumericCharacterSet(), {'a', '1', 0xBD}, {'-', ' '}},
        {NSCharacterSet::punctuationCharacterSet(), {'-', '!', 0x3001}, {'+', 'a'}},
        {NSCharacterSet::symbolCharacterSet(), {'+', '$', 0x1F600}, {'-'}},
        {NSCharacterSet::nonBaseCharacterSet(), {0x301, 0xFE0F}, {'e'}},
        {NSCharacterSet::controlCharacterSet(), {0x0, 0x1F, 0x200B}, {' '}},
        {NSCharacterSet::decomposableCharacterSet(), {0xE9, 0x1E00}, {'e'}},
    };
    // The long form of the query takes a whole code point. Values such as 0x1D7CE or 0x1F600 would
    // not fit into a 16-bit character.
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (UTF32Char c : cases[i].in)
            EXPECT_TRUE(cases[i].set->longCharacterIsMember(c)) << "set " << i << " U+" << std::hex << c;
        for (UTF32Char c : cases[i].out)
            EXPECT_FALSE(cases[i].set->longCharacterIsMember(c)) << "set " << i << " U+" << std::hex << c;
    }
    // Compares pointers: a predefined set is one shared object, and the CF function must hand out
    // that same object.
    EXPECT_EQ(NSCharacterSet::letterCharacterSet(), NSCharacterSet::letterCharacterSet());
    EXPECT_EQ(XToCF<CFCharacterSetRef>(NSCharacterSet::letterCharacterSet()),
              CFCharacterSetGetPredefined(kCFCharacterSetLetter));
    // An identifier with no predefined set gives null instead of some default set.
    EXPECT_EQ(CFCharacterSetGetPredefined(99), nullptr);
}

TEST(NSMutableCharacterSet, EditingAndAlgebra) {
    rt::AutoreleasePool pool;
    // mutableCopy returns a reference that the caller owns, and rt::owned takes it over, so the
    // set is released at the end of the test.
    auto set = rt::owned(static_cast<NSMutableCharacterSet *>(
        NSCharacterSet::characterSetWithCharactersInString(ns("abc😀"))->mutableCopy()));
    EXPECT_TRUE(set->longCharacterIsMember(0x1F600));
    EXPECT_FALSE(set->characterIsMember(0xD83D)); // the pair is one character
    set->removeCharactersInString(ns("b"));
    // The range is a start and a length, so this adds x, y and z.
    set->addCharactersInRange(NSMakeRange('x', 3));
    for (char c : std::string("acxyz"))
        EXPECT_TRUE(set->characterIsMember(c)) << c;
    EXPECT_FALSE(set->characterIsMember('b'));
    // The range may reach over characters that the set does not hold. Here y and z go, while x
    // lies before the range and stays.
    set->removeCharactersInRange(NSMakeRange('y', 100));
    EXPECT_TRUE(set->characterIsMember('x'));
    EXPECT_FALSE(set->characterIsMember('z'));

    // The set now holds a, c and x. The inverted set is a separate object that covers the rest of
    // Unicode up to its last code point, U+10FFFF.
    NSCharacterSet *inverted = set->invertedSet();
    EXPECT_TRUE(inverted->characterIsMember('b'));
    EXPECT_FALSE(inverted->characterIsMember('a'));
    EXPECT_TRUE(inverted->longCharacterIsMember(0x10FFFF));
    // Inverting in place must give the same set as invertedSet() did, which also shows that the
    // set did not change in between.
    set->invert();
    EXPECT_TRUE(set->isEqual(inverted));
    // The set is now everything except a, c and x. No digit is among those three, so the
    // intersection is exactly the digit set.
    set->formIntersectionWithCharacterSet(NSCharacterSet::decimalDigitCharacterSet());
    EXPECT_TRUE(set->isEqual(NSCharacterSet::decimalDigitCharacterSet()));
    // With 26 letters added the set is larger than the digit set, so the superset test must hold
    // one way and fail the other.
    set->formUnionWithCharacterSet(NSCharacterSet::characterSetWithRange(NSMakeRange('a', 26)));
    EXPECT_TRUE(set->isSupersetOfSet(NSCharacterSet::decimalDigitCharacterSet()));
    EXPECT_FALSE(NSCharacterSet::decimalDigitCharacterSet()->isSupersetOfSet(set.get()));

    rt::Owned<CFMutableCharacterSetRef> cf(CFCharacterSetCreateMutable(nullptr));
    CFCharacterSetAddCharactersInString(cf.get(), XToCF<CFStringRef>(ns("q")));
    CFCharacterSetAddCharactersInRange(cf.get(), CFRangeMake(0x110000, 5)); // beyond Unicode: ignored
    EXPECT_TRUE(CFCharacterSetIsCharacterMember(cf.get(), 'q'));
    // If the range beyond Unicode had upset the stored set, inverting it would be likely to show
    // it. 'q', the one member, must turn into a non-member.
    CFCharacterSetInvert(cf.get());
    EXPECT_FALSE(CFCharacterSetIsCharacterMember(cf.get(), 'q'));
    // A negative start is refused with null and not cut down to the valid part.
    EXPECT_EQ(CFCharacterSetCreateWithCharactersInRange(nullptr, CFRangeMake(-1, 2)), nullptr);
    EXPECT_EQ(CFGetTypeID(cf.get()), CFCharacterSetGetTypeID());
}

TEST(NSStringCharacterSets, SearchTrimAndSplit) {
    rt::AutoreleasePool pool;
    NSCharacterSet *space = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    // Only the ends are trimmed, so the blank in "a b" stays, and text made only of blanks becomes
    // empty. The bytes E3 80 80 are U+3000, the ideographic space.
    const struct {
        std::string text, trimmed;
    } trims[] = {{"  a b \n", "a b"}, {"\t\n", ""}, {"", ""}, {"x", "x"}, {"\xe3\x80\x80wide\xe3\x80\x80", "wide"}};
    for (const auto &t : trims)
        EXPECT_EQ(ns(t.text)->stringByTrimmingCharactersInSet(space)->utf8(), t.trimmed);
    // Each character of the set separates on its own, so the two semicolons in a row leave an
    // empty piece between them.
    EXPECT_EQ(strings(ns("a,b;;c")->componentsSeparatedByCharactersInSet(
                  NSCharacterSet::characterSetWithCharactersInString(ns(",;")))),
              (std::vector<std::string>{"a", "b", "", "c"}));
    // Empty text gives one empty piece, not an empty array.
    EXPECT_EQ(strings(ns("")->componentsSeparatedByCharactersInSet(space)), std::vector<std::string>{""});

    // The digits are at 2, 3 and 5. Forward search finds 2 and backward search 5. An anchored
    // search looks only at the first character, 'a', and fails, while anchored and backwards looks
    // only at the last one and finds 5.
    NSString *s = ns("ab12c3");
    NSCharacterSet *digits = NSCharacterSet::decimalDigitCharacterSet();
    NSRange first = s->rangeOfCharacterFromSet(digits);
    EXPECT_EQ(first.location, 2u);
    EXPECT_EQ(s->rangeOfCharacterFromSet(digits, NSBackwardsSearch).location, 5u);
    EXPECT_EQ(s->rangeOfCharacterFromSet(digits, NSAnchoredSearch).location, NSNotFound);
    EXPECT_EQ(s->rangeOfCharacterFromSet(digits, NSAnchoredSearch | NSBackwardsSearch).location, 5u);
    // The range covers only the 'c' at 4, so the digits on both sides of it must not be found.
    EXPECT_EQ(s->rangeOfCharacterFromSet(digits, 0, NSMakeRange(4, 1)).location, NSNotFound);
    // The range would end at 13 in a string of 6 units. That raises instead of being cut short.
    EXPECT_THROW(s->rangeOfCharacterFromSet(digits, 0, NSMakeRange(4, 9)), rt::Raised);
    NSString *emoji = ns("a😀");
    // A character beyond 16 bits is matched as a whole, so the range found has length 2, and its
    // location counts UTF-16 units.
    NSRange pair = emoji->rangeOfCharacterFromSet(NSCharacterSet::symbolCharacterSet());
    EXPECT_EQ(pair.location, 1u);
    EXPECT_EQ(pair.length, 2u);

    CFRange found;
    EXPECT_TRUE(CFStringFindCharacterFromSet(XToCF<CFStringRef>(s), XToCF<CFCharacterSetRef>(digits), CFRangeMake(0, 6),
                                             kCFCompareBackwards, &found));
    EXPECT_EQ(found.location, 5);
}

TEST(NSStringCharacterSets, ComposedCharacterSequences) {
    rt::AutoreleasePool pool;
    // "e" + COMBINING ACUTE, a surrogate pair, a flag (two regional
    // indicators), a family joined by ZERO WIDTH JOINER, CR LF, then "x".
    NSString *s = ns("e\xcc\x81"
                     "\xf0\x9f\x98\x80"
                     "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"
                     "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
                     "\r\nx");
    // Indexes count UTF-16 units. Any index inside a sequence must give the whole sequence: the
    // family is two pairs and a joiner, 2 + 1 + 2 = 5 units from 8, so 8, 10 and 12 all answer {8,
    // 5}. The text has 16 units in all.
    const struct {
        NSUInteger index, location, length;
    } cases[] = {
        {0, 0, 2},   {1, 0, 2},               // base and mark
        {2, 2, 2},   {3, 2, 2},               // surrogate pair
        {4, 4, 4},   {7, 4, 4},               // flag
        {8, 8, 5},   {10, 8, 5},  {12, 8, 5}, // joined sequence
        {13, 13, 2}, {14, 13, 2},             // CR LF
        {15, 15, 1},
    };
    for (const auto &c : cases) {
        NSRange r = s->rangeOfComposedCharacterSequenceAtIndex(c.index);
        EXPECT_EQ(r.location, c.location) << c.index;
        EXPECT_EQ(r.length, c.length) << c.index;
    }
    // Units 1 and 2 are the accent and the first half of the emoji. The range grows at both ends
    // to take in both sequences, 0 to 3.
    NSRange span = s->rangeOfComposedCharacterSequencesForRange(NSMakeRange(1, 2));
    EXPECT_EQ(span.location, 0u);
    EXPECT_EQ(span.length, 4u);
    // 16 is the length of the text, one past the last valid index.
    EXPECT_THROW(s->rangeOfComposedCharacterSequenceAtIndex(16), rt::Raised);
    // Index 3 is the second half of the surrogate pair, so the CF function also has to step back
    // to 2.
    CFRange cf = CFStringGetRangeOfComposedCharactersAtIndex(XToCF<CFStringRef>(s), 3);
    EXPECT_EQ(cf.location, 2);
    EXPECT_EQ(cf.length, 2);
}
