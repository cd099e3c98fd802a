/*
 * Compares objects and strings with nil allowed on either side: the equality tests answer NO even
 * for two nils, while the null and void tests count nil as a match.
 */
#include <Toolkit/XObjectUtilities.h>

#include <Foundation/NSNull.h>

NSComparisonResult NSComparisonResultFromLong(int32_t a, int32_t b) {
    // Compared rather than subtracted, as a difference such as INT32_MIN - 1 would overflow.
    return a == b ? NSOrderedSame : a < b ? NSOrderedAscending : NSOrderedDescending;
}

BOOL NSIsEqualTo(const NSObject *a, const NSObject *b) { return a && b && a->isEqual(b); }

BOOL NSIsNull(const NSObject *object) { return !object || object->isKindOfClass(NSNull::class_()); }

BOOL NSStringIsVoid(const NSString *string) { return !string || string->length() == 0; }

BOOL NSStringIsEqual(const NSString *a, const NSString *b) { return a && b && a->isEqualToString(b); }
