// Moving and resizing a character range with fixed clamping rules. A null
// range pointer does nothing.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

// location += delta, not below 0; length kept.
void CFRangeMove(CFRange *range, CFIndex delta);
// location = a value of 0 or more; a negative value changes nothing.
void CFRangeMoveLeftTo(CFRange *range, CFIndex location);
// location = end - length, not below 0; length kept.
void CFRangeMoveRightTo(CFRange *range, CFIndex end);
// The start moves left by delta, the end stays; the start stops at 0 and the
// length at 0.
void CFRangeResizeLeft(CFRange *range, CFIndex delta);
// The start moves to the value (within 0 and the end), the end stays.
void CFRangeResizeLeftTo(CFRange *range, CFIndex start);
// length += delta (not below 0); then a limit of 0 or more caps the end
// (the length stops at 0 when the range starts beyond the limit).
void CFRangeResizeRight(CFRange *range, CFIndex delta, CFIndex limit);
// length = end - location, or 0 when the end is before the location.
void CFRangeResizeRightTo(CFRange *range, CFIndex end);

CF_EXTERN_C_END
