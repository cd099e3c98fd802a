/*
 * Stores a set of code points as a list of inclusive ranges, sorted, with no two overlapping or
 * touching. That form is unique for a given set of members, so equality, hashing and superset
 * tests can work on the lists directly. Strings and NSRange values are first turned into ranges,
 * then inverted(), intersection() and normalized() combine them into a new list that an immutable
 * set wraps or a mutable set takes over. The predefined sets are built from tables on first use
 * and shared from then on.
 */
#include <Foundation/NSCharacterSet.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>

#include <algorithm>
#include <iterator>

X_IMPLEMENT_CLASS(NSCharacterSet, NSObject, X_METHOD("characterIsMember:", &NSCharacterSet::characterIsMember),
                  X_METHOD("longCharacterIsMember:", &NSCharacterSet::longCharacterIsMember),
                  X_TYPE_ID(cfvalue::kTypeCharacterSet))
X_IMPLEMENT_CLASS(NSMutableCharacterSet, NSCharacterSet)

namespace {

#include "UnicodeSets.inc"

constexpr UTF32Char kLastCodePoint = 0x10FFFF;

// The reference from new is kept for the life of the process, since callers get the same object
// each time and do not own it.
template <size_t N> NSCharacterSet *shared(const CodePointRange (&table)[N]) {
    auto *set = new NSCharacterSet(std::vector<CodePointRange>(std::begin(table), std::end(table)));
    set->makeImmortal();
    return set;
}

// The code points first ... first + length - 1, cut at the last code point;
// false when the range starts beyond it.
bool codePointRange(NSUInteger location, NSUInteger length, CodePointRange &out) {
    // Zero must be turned away here, because length - 1 below would wrap to the largest value. On
    // false, out is left untouched.
    if (length == 0 || location > kLastCodePoint) return false;
    // Comparing by subtraction keeps location + length from overflowing with a huge length. For
    // location 0x10FFFE and length 5, 4 is more than the 1 code point left, so last becomes
    // 0x10FFFF.
    NSUInteger last = length - 1 > kLastCodePoint - location ? kLastCodePoint : location + length - 1;
    out = {static_cast<UTF32Char>(location), static_cast<UTF32Char>(last)};
    return true;
}

} // namespace

NSCharacterSet::NSCharacterSet(std::vector<CodePointRange> ranges) : ranges_(normalized(std::move(ranges))) {}

// The function-local static builds each set on the first call, and C++ runs that initialisation
// once even when threads race.
#define X_PREDEFINED(method, table)                                                                                    \
    NSCharacterSet *NSCharacterSet::method() {                                                                         \
        static NSCharacterSet *set = shared(table);                                                                    \
        return set;                                                                                                    \
    }
X_PREDEFINED(controlCharacterSet, kControlRanges)
X_PREDEFINED(whitespaceCharacterSet, kWhitespaceRanges)
X_PREDEFINED(whitespaceAndNewlineCharacterSet, kWhitespaceAndNewlineRanges)
X_PREDEFINED(decimalDigitCharacterSet, kDecimalDigitRanges)
X_PREDEFINED(letterCharacterSet, kLetterRanges)
X_PREDEFINED(lowercaseLetterCharacterSet, kLowercaseLetterRanges)
X_PREDEFINED(uppercaseLetterCharacterSet, kUppercaseLetterRanges)
X_PREDEFINED(nonBaseCharacterSet, kNonBaseRanges)
X_PREDEFINED(decomposableCharacterSet, kDecomposableRanges)
X_PREDEFINED(alphanumericCharacterSet, kAlphaNumericRanges)
X_PREDEFINED(punctuationCharacterSet, kPunctuationRanges)
X_PREDEFINED(illegalCharacterSet, kIllegalRanges)
X_PREDEFINED(capitalizedLetterCharacterSet, kCapitalizedLetterRanges)
X_PREDEFINED(symbolCharacterSet, kSymbolRanges)
X_PREDEFINED(newlineCharacterSet, kNewlineRanges)
#undef X_PREDEFINED

NSCharacterSet *NSCharacterSet::predefined(CFCharacterSetPredefinedSet identifier) {
    switch (identifier) {
    case kCFCharacterSetControl:
        return controlCharacterSet();
    case kCFCharacterSetWhitespace:
        return whitespaceCharacterSet();
    case kCFCharacterSetWhitespaceAndNewline:
        return whitespaceAndNewlineCharacterSet();
    case kCFCharacterSetDecimalDigit:
        return decimalDigitCharacterSet();
    case kCFCharacterSetLetter:
        return letterCharacterSet();
    case kCFCharacterSetLowercaseLetter:
        return lowercaseLetterCharacterSet();
    case kCFCharacterSetUppercaseLetter:
        return uppercaseLetterCharacterSet();
    case kCFCharacterSetNonBase:
        return nonBaseCharacterSet();
    case kCFCharacterSetDecomposable:
        return decomposableCharacterSet();
    case kCFCharacterSetAlphaNumeric:
        return alphanumericCharacterSet();
    case kCFCharacterSetPunctuation:
        return punctuationCharacterSet();
    case kCFCharacterSetIllegal:
        return illegalCharacterSet();
    case kCFCharacterSetCapitalizedLetter:
        return capitalizedLetterCharacterSet();
    case kCFCharacterSetSymbol:
        return symbolCharacterSet();
    case kCFCharacterSetNewline:
        return newlineCharacterSet();
    // An unknown identifier gives null, not an empty set, so callers have to check.
    default:
        return nullptr;
    }
}

std::vector<CodePointRange> NSCharacterSet::normalized(std::vector<CodePointRange> ranges) {
    // With the ranges ordered by start, a single pass that looks only at the last output range is
    // enough to merge them.
    std::sort(ranges.begin(), ranges.end(),
              [](const CodePointRange &a, const CodePointRange &b) { return a.first < b.first; });
    std::vector<CodePointRange> out;
    for (const CodePointRange &r : ranges) {
        if (r.first > r.last) continue;
        // The + 1 also joins ranges that merely touch: {65, 70} and {71, 80} become {65, 80}.
        // Taking the larger end matters for nested ranges, as {20, 30} after {10, 50} must not
        // shorten it.
        if (!out.empty() && r.first <= out.back().last + 1)
            out.back().last = std::max(out.back().last, r.last);
        else
            out.push_back(r);
    }
    return out;
}

// Emits the gaps between the ranges, so the input must already be normalized. {65, 90} gives {0,
// 64} and {91, 0x10FFFF}, and an empty list gives the whole code space.
std::vector<CodePointRange> NSCharacterSet::inverted(const std::vector<CodePointRange> &ranges) {
    std::vector<CodePointRange> out;
    UTF32Char next = 0;
    for (const CodePointRange &r : ranges) {
        if (r.first > next) out.push_back({next, r.first - 1});
        next = r.last + 1;
    }
    // A range ending at the last code point leaves next at 0x110000, and then there is no tail to
    // add.
    if (next <= kLastCodePoint) out.push_back({next, kLastCodePoint});
    return out;
}

// Walks both lists in step, so both must be normalized; the result then is too and needs no
// further sorting. {10, 20}, {30, 40} against {15, 35} gives {15, 20}, {30, 35}.
std::vector<CodePointRange> NSCharacterSet::intersection(const std::vector<CodePointRange> &a,
                                                         const std::vector<CodePointRange> &b) {
    std::vector<CodePointRange> out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        UTF32Char first = std::max(a[i].first, b[j].first), last = std::min(a[i].last, b[j].last);
        if (first <= last) out.push_back({first, last});
        // The range that ends first cannot meet anything further on, while the other may still
        // overlap the next one.
        if (a[i].last < b[j].last)
            ++i;
        else
            ++j;
    }
    return out;
}

std::vector<CodePointRange> NSCharacterSet::rangesOfString(const NSString *string) {
    std::vector<CodePointRange> out;
    if (!string) return out;
    const std::u16string &u = string->units();
    for (size_t i = 0; i < u.size(); ++i) {
        UTF32Char c = u[i];
        // A high surrogate followed by a low one counts as one code point: D83D DE00 becomes
        // 0x1F600. A surrogate without its partner is kept as its own value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back({c, c});
    }
    return normalized(std::move(out));
}

NSCharacterSet *NSCharacterSet::characterSetWithCharactersInString(const NSString *string) {
    return XAutorelease(new NSCharacterSet(rangesOfString(string)));
}

NSCharacterSet *NSCharacterSet::characterSetWithRange(NSRange range) {
    CodePointRange r;
    std::vector<CodePointRange> ranges;
    // A rejected range yields an empty set rather than null.
    if (codePointRange(range.location, range.length, r)) ranges.push_back(r);
    return XAutorelease(new NSCharacterSet(std::move(ranges)));
}

NSCharacterSet *NSCharacterSet::invertedSet() const { return XAutorelease(new NSCharacterSet(inverted(ranges_))); }

BOOL NSCharacterSet::longCharacterIsMember(UTF32Char c) const {
    // Finds the first range starting after c, so only the one before it can hold c. With {48, 57}
    // and {65, 90}, 60 lands on the second, and the first ends at 57, so it is no member.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](UTF32Char v, const CodePointRange &r) { return v < r.first; });
    return it != ranges_.begin() && c <= std::prev(it)->last;
}

BOOL NSCharacterSet::isSupersetOfSet(const NSCharacterSet *other) const {
    if (!other) return YES;
    // Every member of other is in this set exactly when the intersection gives other's list back
    // unchanged. A null set counts as empty, hence YES above.
    std::vector<CodePointRange> common = intersection(ranges_, other->ranges_);
    return common.size() == other->ranges_.size() && std::equal(common.begin(), common.end(), other->ranges_.begin(),
                                                                [](const CodePointRange &a, const CodePointRange &b) {
                                                                    return a.first == b.first && a.last == b.last;
                                                                });
}

BOOL NSCharacterSet::isEqual(const NSObject *other) const {
    const NSCharacterSet *set = XCast<NSCharacterSet>(other);
    if (!set) return NO;
    return set->ranges_.size() == ranges_.size() && std::equal(ranges_.begin(), ranges_.end(), set->ranges_.begin(),
                                                               [](const CodePointRange &a, const CodePointRange &b) {
                                                                   return a.first == b.first && a.last == b.last;
                                                               });
}

// Computed from the same values isEqual() compares, so equal sets hash alike. Editing a mutable
// set changes its hash, so it must not change while used as a key.
NSUInteger NSCharacterSet::hash() const {
    NSUInteger h = ranges_.size();
    for (const CodePointRange &r : ranges_)
        h = h * 31 + r.first * 7 + r.last;
    return h;
}

// An immutable set can stand in for its own copy, so this only adds a reference, which the caller
// owns.
id NSCharacterSet::copy() const { return const_cast<NSCharacterSet *>(this)->retain(); }

id NSCharacterSet::mutableCopy() const { return new NSMutableCharacterSet(ranges_); }

NSMutableCharacterSet *NSMutableCharacterSet::characterSet() { return XAutorelease(new NSMutableCharacterSet()); }

// A mutable set can't share itself as the base class does: the copy has to stay as it is when the
// receiver is edited later.
id NSMutableCharacterSet::copy() const { return new NSCharacterSet(ranges_); }

void NSMutableCharacterSet::addCharactersInRange(NSRange range) {
    CodePointRange r;
    if (!codePointRange(range.location, range.length, r)) return;
    std::vector<CodePointRange> all = ranges_;
    // Appending breaks the sort order, so the list goes through setRanges() instead of straight
    // into ranges_.
    all.push_back(r);
    setRanges(std::move(all));
}

void NSMutableCharacterSet::removeCharactersInRange(NSRange range) {
    CodePointRange r;
    if (!codePointRange(range.location, range.length, r)) return;
    // Removing means keeping what lies in the complement: {48, 57} without {50, 52} leaves {48,
    // 49} and {53, 57}. intersection() returns an ordered list, so it can be assigned directly.
    ranges_ = intersection(ranges_, inverted({r}));
}

void NSMutableCharacterSet::addCharactersInString(const NSString *string) {
    std::vector<CodePointRange> all = ranges_, more = rangesOfString(string);
    all.insert(all.end(), more.begin(), more.end());
    setRanges(std::move(all));
}

void NSMutableCharacterSet::removeCharactersInString(const NSString *string) {
    // A null or empty string has the whole code space as its complement, which leaves the set
    // unchanged.
    ranges_ = intersection(ranges_, inverted(rangesOfString(string)));
}

void NSMutableCharacterSet::formUnionWithCharacterSet(const NSCharacterSet *other) {
    if (!other) return;
    // Working on a copy means that a set joined with itself does not insert from the vector being
    // grown.
    std::vector<CodePointRange> all = ranges_;
    all.insert(all.end(), other->ranges().begin(), other->ranges().end());
    setRanges(std::move(all));
}

void NSMutableCharacterSet::formIntersectionWithCharacterSet(const NSCharacterSet *other) {
    // Null acts as the empty set and clears the receiver, whereas the union above ignores it.
    ranges_ = other ? intersection(ranges_, other->ranges()) : std::vector<CodePointRange>{};
}

void NSMutableCharacterSet::invert() { ranges_ = inverted(ranges_); }
