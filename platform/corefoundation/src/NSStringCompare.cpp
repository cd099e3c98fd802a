/*
 * Orders two strings of UTF-16 units and looks for one inside another, unit by unit, with no
 * locale or normalization. compareUnits walks both strings in step, while findUnits tries
 * candidate positions through sameAt. Both fold case through key, so the case-insensitive option
 * means the same in each, and no state is kept between calls.
 */
#include "NSStringCompare.h"

#include <CoreFoundation/StringEncodingInternal.h>

namespace xstr {

namespace {
constexpr NSUInteger kCaseInsensitive = 1, kBackwards = 4, kAnchored = 8, kNumeric = 64;

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

char16_t key(char16_t c, bool fold) { return fold ? foldCase(c) : c; }

bool sameAt(std::u16string_view h, size_t at, std::u16string_view n, bool fold) {
    for (size_t k = 0; k < n.size(); ++k)
        if (key(h[at + k], fold) != key(n[k], fold)) return false;
    return true;
}
} // namespace

int compareUnits(std::u16string_view a, std::u16string_view b, NSUInteger options) {
    const bool fold = options & kCaseInsensitive;
    const bool numeric = options & kNumeric;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (numeric && isDigit(a[i]) && isDigit(b[j])) {
            // Digit runs compare as numbers: without leading zeros, the
            // longer run is larger, then digit by digit.
            size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0')
                ++ai;
            while (bj < b.size() && b[bj] == '0')
                ++bj;
            size_t ae = ai, be = bj;
            while (ae < a.size() && isDigit(a[ae]))
                ++ae;
            while (be < b.size() && isDigit(b[be]))
                ++be;
            // "file2" sorts before "file10", because the run "2" is shorter than "10".
            if (ae - ai != be - bj) return ae - ai < be - bj ? -1 : 1;
            for (size_t k = 0; k < ae - ai; ++k)
                if (a[ai + k] != b[bj + k]) return a[ai + k] < b[bj + k] ? -1 : 1;
            // Equal numbers move both sides past their runs, which may differ in length: "01" and
            // "1" compare as equal.
            i = ae;
            j = be;
            continue;
        }
        char16_t x = key(a[i], fold), y = key(b[j], fold);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

NSUInteger findUnits(std::u16string_view h, std::u16string_view n, NSUInteger location, NSUInteger length,
                     NSUInteger options) {
    // These tests come first so that the unsigned arithmetic below cannot wrap and sameAt stays
    // inside the haystack.
    if (n.empty() || n.size() > length || location > h.size() || length > h.size() - location) return NSNotFound;
    const bool fold = options & kCaseInsensitive;
    // Location 2, length 5 and a needle of 3 give starts 2 to 4.
    const size_t first = location, last = location + length - n.size(); // candidate starts
    if (options & kAnchored) {
        size_t at = (options & kBackwards) ? last : first;
        return sameAt(h, at, n, fold) ? at : NSNotFound;
    }
    if (options & kBackwards) {
        // Counting from last + 1 and decrementing in the test lets the loop try position 0 and
        // still stop with an unsigned index.
        for (size_t at = last + 1; at-- > first;)
            if (sameAt(h, at, n, fold)) return at;
        return NSNotFound;
    }
    for (size_t at = first; at <= last; ++at)
        if (sameAt(h, at, n, fold)) return at;
    return NSNotFound;
}

} // namespace xstr
