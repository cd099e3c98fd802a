// CFArray: the C interface of NSArray / NSMutableArray (one object per array).
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

// Lets C callers create, read and change arrays whose treatment of values is chosen at creation by
// a callback table. Reading functions take a CFArrayRef, and changing ones need a
// CFMutableArrayRef. By CoreFoundation's naming rule, a reference from a Create function belongs
// to the caller, while a value from a Get function does not and must be retained to outlive its
// array.
typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);

// By CoreFoundation convention a null member turns off that one step: no retain, no release, or
// comparison by address. Retain and release should be set as a pair to keep counts balanced.
struct X_EXPORT CFArrayCallBacks {
    CFIndex version;
    // The returned pointer is what gets stored, so a callback may hand back a copy.
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
};

typedef void (*CFArrayApplierFunction)(const void *value, void *context);
// Negative puts val1 before val2, zero treats them as equal, and positive puts val1 after.
typedef CFComparisonResult (*CFComparatorFunction)(const void *val1, const void *val2, void *context);

CF_EXTERN_C_BEGIN
// Retain, release, description and equality of objects.
CF_EXPORT extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CF_EXPORT CFTypeID CFArrayGetTypeID(void);
// Null callbacks: the values are stored as they are, neither retained nor
// released, and compared by address.
CF_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void **values, CFIndex numValues,
                                   const CFArrayCallBacks *callBacks);
CF_EXPORT CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray);
CF_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks *callBacks);
CF_EXPORT CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFArrayRef theArray);

CF_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);
// Indices out of range raise NSRangeException.
CF_EXPORT const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
// The caller's buffer needs room for range.length pointers: {2, 3} writes the values at indices 2,
// 3 and 4.
CF_EXPORT void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void **values);
CF_EXPORT Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void *value);
// The answer counts from the start of the array, not of the range: a match at index 5 within {3,
// 4} gives 5. No match gives kCFNotFound.
CF_EXPORT CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void *value);
CF_EXPORT CFIndex CFArrayGetLastIndexOfValue(CFArrayRef theArray, CFRange range, const void *value);
CF_EXPORT CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void *value);
CF_EXPORT void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void *context);

CF_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value);
CF_EXPORT void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
// An index equal to the count appends.
CF_EXPORT void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
CF_EXPORT void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
CF_EXPORT void CFArrayRemoveAllValues(CFMutableArrayRef theArray);
// The count changes by newCount - range.length: replacing {1, 2} with three values turns 5 entries
// into 6. A zero length inserts, and a zero newCount deletes.
CF_EXPORT void CFArrayReplaceValues(CFMutableArrayRef theArray, CFRange range, const void **newValues,
                                    CFIndex newCount);
CF_EXPORT void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2);
// The range selects from otherArray, not from the array being extended.
CF_EXPORT void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange);
CF_EXPORT void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator,
                                 void *context);
CF_EXTERN_C_END
