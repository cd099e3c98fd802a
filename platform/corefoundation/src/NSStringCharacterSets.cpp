// NSString and CFString: searching, trimming and splitting by character set,
// and composed character sequences.
#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

#include <vector>

namespace {

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at i and the index after it; a lone surrogate is itself.
UTF32Char codePointAt(const std::u16string &u, size_t i, size_t *next) {
    if (isHigh(u[i]) && i + 1 < u.size() && isLow(u[i + 1])) {
        *next = i + 2;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((UTF32Char(u[i]) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
    }
    *next = i + 1;
    return u[i];
}

// The start of the code point that ends just before i.
size_t previousStart(const std::u16string &u, size_t i) {
    // Needs i >= 1, since i - 1 would wrap at zero; the callers test for that first.
    if (i >= 2 && isLow(u[i - 1]) && isHigh(u[i - 2])) return i - 2;
    return i - 1;
}

constexpr UTF32Char kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(UTF32Char c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Extends the character before it: combining marks, variation selectors,
// emoji modifiers, tag characters and the joiner itself.
bool isExtending(UTF32Char c) {
    return c == kZeroWidthJoiner || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           NSCharacterSet::nonBaseCharacterSet()->longCharacterIsMember(c);
}

// The end of the sequence that starts at i.
size_t sequenceEnd(const std::u16string &u, size_t i) {
    size_t next;
    UTF32Char c = codePointAt(u, i, &next);
    if (c == u'\r' && next < u.size() && u[next] == u'\n') return next + 1;
    if (isRegionalIndicator(c) && next < u.size()) {
        size_t after;
        if (isRegionalIndicator(codePointAt(u, next, &after))) next = after;
    }
    while (next < u.size()) {
        size_t after;
        UTF32Char e = codePointAt(u, next, &after);
        if (!isExtending(e)) break;
        next = after;
        // A joiner takes the character after it into the sequence.
        if (e == kZeroWidthJoiner && next < u.size()) codePointAt(u, next, &next);
    }
    return next;
}

// Finds the sequence that holds index. The index must be below u.size(), because u[start] can be
// read straight away.
NSRange sequenceAt(const std::u16string &u, size_t index) {
    // Back up to a point where a sequence surely starts, then walk forward.
    size_t start = index;
    if (start > 0 && isLow(u[start]) && isHigh(u[start - 1])) --start;
    // Steps back while the boundary before start could lie inside a sequence. A run of regional
    // indicators is followed to its beginning, because pairing counts from there: for the fourth
    // of four, the walk goes back to the first, and the forward pass then yields units 0 to 4 and
    // 4 to 8.
    while (start > 0) {
        size_t next;
        UTF32Char c = codePointAt(u, start, &next);
        size_t before = previousStart(u, start);
        UTF32Char p = codePointAt(u, before, &next);
        if (isExtending(c) || p == kZeroWidthJoiner || (p == u'\r' && c == u'\n') ||
            (isRegionalIndicator(c) && isRegionalIndicator(p)))
            start = before;
        else
            break;
    }
    // Backing up may go further than needed, so sequences that end at or before index are skipped.
    // sequenceEnd moves at least one unit forward, so the loop ends.
    for (;;) {
        size_t end = sequenceEnd(u, start);
        if (index < end) return NSMakeRange(start, end - start);
        start = end;
    }
}

void checkRange(const NSString *s, NSRange range, const char *method) {
    // The length is compared with what is left after location instead of with a sum, since
    // location + length could wrap for huge values. The first test keeps the subtraction from
    // going below zero.
    if (range.location > s->length() || range.length > s->length() - range.location)
        NSException::raise(NSRangeException, "-[NSString %s]: range {%lu, %lu} out of bounds; string length %lu",
                           method, static_cast<unsigned long>(range.location), static_cast<unsigned long>(range.length),
                           static_cast<unsigned long>(s->length()));
}

} // namespace

NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet *set, NSUInteger options) const {
    return rangeOfCharacterFromSet(set, options, NSMakeRange(0, length()));
}

// Walks by code point from the chosen end of the range and returns the first member met, as one or
// two units. Bounds are checked before the null set and the empty range, so a bad range raises
// even then.
NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet *set, NSUInteger options, NSRange range) const {
    checkRange(this, range, "rangeOfCharacterFromSet:options:range:");
    const NSRange none = NSMakeRange(NSNotFound, 0);
    if (!set || range.length == 0) return none;
    const std::u16string &u = units_;
    size_t begin = range.location, end = NSMaxRange(range);
    bool anchored = options & NSAnchoredSearch;
    if (options & NSBackwardsSearch) {
        for (size_t i = end; i > begin;) {
            size_t at = previousStart(u, i);
            // When the range begins on the low half of a pair, previousStart lands outside it, so
            // the low unit is tested alone.
            if (at < begin) at = i - 1;
            size_t next;
            UTF32Char c = codePointAt(u, at, &next);
            // A pair cut by the end of the range counts as its lone high unit, which keeps the
            // result inside the range.
            if (next > end) c = u[at], next = at + 1;
            if (set->longCharacterIsMember(c)) return NSMakeRange(at, next - at);
            if (anchored) break;
            i = at;
        }
        return none;
    }
    for (size_t i = begin; i < end;) {
        size_t next;
        UTF32Char c = codePointAt(u, i, &next);
        if (next > end) c = u[i], next = i + 1;
        if (set->longCharacterIsMember(c)) return NSMakeRange(i, next - i);
        if (anchored) break;
        i = next;
    }
    return none;
}

// If the whole string consists of members, the first loop brings begin up to end, the second does
// not run and the result is empty. A null set trims nothing.
NSString *NSString::stringByTrimmingCharactersInSet(const NSCharacterSet *set) const {
    if (!set) return substringFromIndex(0);
    size_t begin = 0, end = units_.size();
    while (begin < end) {
        size_t next;
        if (!set->longCharacterIsMember(codePointAt(units_, begin, &next))) break;
        begin = next;
    }
    while (end > begin) {
        size_t at = previousStart(units_, end), next;
        if (at < begin) at = end - 1;
        if (!set->longCharacterIsMember(codePointAt(units_, at, &next))) break;
        end = at;
    }
    return substringWithRange(NSMakeRange(begin, end - begin));
}

// A member closes the piece before it, so neighbouring or outer members give empty pieces: "a,,b"
// split at commas gives "a", "" and "b". With a null set or an empty string the loop does nothing,
// and the array holds one piece, the entire string.
NSArray *NSString::componentsSeparatedByCharactersInSet(const NSCharacterSet *set) const {
    std::vector<id> pieces;
    size_t start = 0;
    for (size_t i = 0; set && i < units_.size();) {
        size_t next;
        if (set->longCharacterIsMember(codePointAt(units_, i, &next))) {
            pieces.push_back(substringWithRange(NSMakeRange(start, i - start)));
            start = next;
        }
        i = next;
    }
    pieces.push_back(substringFromIndex(start));
    return NSArray::arrayWithObjects(pieces.data(), pieces.size());
}

NSRange NSString::rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const {
    // Unlike the location of a range, an index equal to the length is rejected, since no unit
    // stands there for sequenceAt to read.
    if (index >= units_.size())
        NSException::raise(NSRangeException,
                           "-[NSString rangeOfComposedCharacterSequenceAtIndex:]: index %lu beyond bounds %lu",
                           static_cast<unsigned long>(index), static_cast<unsigned long>(units_.size()));
    return sequenceAt(units_, index);
}

NSRange NSString::rangeOfComposedCharacterSequencesForRange(NSRange range) const {
    checkRange(this, range, "rangeOfComposedCharacterSequencesForRange:");
    if (units_.empty()) return NSMakeRange(range.location, 0);
    // An empty range stays empty but moves back to the start of the sequence around it. At the end
    // of the string there is no sequence to look up.
    if (range.length == 0) {
        if (range.location == units_.size()) return range;
        return NSMakeRange(sequenceAt(units_, range.location).location, 0);
    }
    NSRange first = sequenceAt(units_, range.location);
    NSRange last = sequenceAt(units_, NSMaxRange(range) - 1);
    return NSMakeRange(first.location, NSMaxRange(last) - first.location);
}

Boolean CFStringFindCharacterFromSet(CFStringRef theString, CFCharacterSetRef theSet, CFRange rangeToSearch,
                                     CFOptionFlags searchOptions, CFRange *result) {
    const NSString *s = XCast<NSString>(XBridge<NSObject>(theString));
    const NSCharacterSet *set = XCast<NSCharacterSet>(XBridge<NSObject>(theSet));
    // Negative values must be refused before the casts below, which would turn them into huge
    // unsigned numbers. A range past the end is not caught here and raises in checkRange.
    if (!s || !set || rangeToSearch.location < 0 || rangeToSearch.length < 0) return false;
    NSRange found = s->rangeOfCharacterFromSet(
        set, searchOptions & (kCFCompareBackwards | kCFCompareAnchored),
        NSMakeRange(static_cast<NSUInteger>(rangeToSearch.location), static_cast<NSUInteger>(rangeToSearch.length)));
    if (found.location == NSNotFound) return false;
    if (result) *result = CFRangeMake(static_cast<CFIndex>(found.location), static_cast<CFIndex>(found.length));
    return true;
}

CFRange CFStringGetRangeOfComposedCharactersAtIndex(CFStringRef theString, CFIndex theIndex) {
    const NSString *s = XCast<NSString>(XBridge<NSObject>(theString));
    // Tests the bounds itself, so that a bad index gives kCFNotFound instead of the exception the
    // method would raise.
    if (!s || theIndex < 0 || static_cast<NSUInteger>(theIndex) >= s->length()) return CFRangeMake(kCFNotFound, 0);
    NSRange r = s->rangeOfComposedCharacterSequenceAtIndex(static_cast<NSUInteger>(theIndex));
    return CFRangeMake(static_cast<CFIndex>(r.location), static_cast<CFIndex>(r.length));
}
