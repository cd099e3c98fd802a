/*
 * Spans of unsigned positions as a start and a length, the end excluded.
 */
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/NSObject.h>

struct X_EXPORT NSRange {
    NSUInteger location;
    NSUInteger length;
};
typedef NSRange *NSRangePointer;
inline NSRange NSMakeRange(NSUInteger loc, NSUInteger len) { return NSRange{loc, len}; }
inline NSUInteger NSMaxRange(NSRange r) { return r.location + r.length; }
/* Subtracts because location + length can wrap; {5, 3} holds 7 (2 < 3) but not 8. */
inline bool NSLocationInRange(NSUInteger loc, NSRange r) { return loc >= r.location && loc - r.location < r.length; }
inline bool NSEqualRanges(NSRange a, NSRange b) { return a.location == b.location && a.length == b.length; }
