// Null-tolerant comparisons of objects and strings.
#pragma once

#include <Foundation/NSString.h>

// 0 when equal, -1 when a < b, 1 when a > b (signed).
NSComparisonResult NSComparisonResultFromLong(int32_t a, int32_t b);
// Both non-nil and a isEqual: b.
BOOL NSIsEqualTo(const NSObject *a, const NSObject *b);
// Nil or an NSNull.
BOOL NSIsNull(const NSObject *object);
// Nil or "".
BOOL NSStringIsVoid(const NSString *string);
// Both non-nil and a isEqualToString: b.
BOOL NSStringIsEqual(const NSString *a, const NSString *b);
