/*
 * Edits a range in place: the moves change the location and keep the length, the left resizes hold
 * the end fixed, and the right resizes hold the start fixed.
 */
#include <Toolkit/XCFRangeUtilities.h>

#include <algorithm>

void CFRangeMove(CFRange *range, CFIndex delta) {
    if (!range) return;
    range->location = std::max<CFIndex>(range->location + delta, 0);
}

void CFRangeMoveLeftTo(CFRange *range, CFIndex location) {
    if (!range || location < 0) return;
    range->location = location;
}

void CFRangeMoveRightTo(CFRange *range, CFIndex end) {
    if (!range) return;
    range->location = std::max<CFIndex>(end - range->length, 0);
}

void CFRangeResizeLeft(CFRange *range, CFIndex delta) {
    if (!range) return;
    // Both limits apply before either field changes, so the end stays put: {10, 5} with delta 12
    // becomes {0, 15}, and with delta -8 becomes {15, 0}.
    if (delta > range->location) delta = range->location;
    if (delta < -range->length) delta = -range->length;
    range->location -= delta;
    range->length += delta;
}

void CFRangeResizeLeftTo(CFRange *range, CFIndex start) {
    if (!range) return;
    CFIndex end = range->location + range->length;
    // The inner max keeps the clamp's bounds in order, which std::clamp requires.
    start = std::clamp<CFIndex>(start, 0, std::max<CFIndex>(end, 0));
    range->location = start;
    range->length = end - start;
}

void CFRangeResizeRight(CFRange *range, CFIndex delta, CFIndex limit) {
    if (!range) return;
    // {10, 5} with delta 4 and limit 12 first gets length 9, then the cap at 12 leaves 2. A
    // negative limit means no cap.
    if (delta < -range->length) delta = -range->length;
    range->length += delta;
    // A range that starts beyond the limit keeps no length rather than a
    // negative one.
    if (limit >= 0 && range->location + range->length > limit)
        range->length = std::max<CFIndex>(limit - range->location, 0);
}

void CFRangeResizeRightTo(CFRange *range, CFIndex end) {
    if (!range) return;
    range->length = range->location <= end ? end - range->location : 0;
}
