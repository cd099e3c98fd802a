/*
 * Implements the C array functions on top of NSArray and NSMutableArray, so an array reference is
 * the Foundation object itself under another type. Calls cast the reference back with array() or
 * mutableArray(), check the index or range, and then let the object read or change its values
 * under the callbacks it was created with. When the cast yields null, a call returns null, zero or
 * kCFNotFound, or does nothing, whereas a bad index or range on a real array raises. The creation
 * functions hand a new reference to the caller.
 */
#include <CoreFoundation/CFArray.h>

#include "ValueSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

namespace {

const void *retainObject(CFAllocatorRef, const void *value) { return XObjectRetain(value); }
void releaseObject(CFAllocatorRef, const void *value) { XObjectRelease(value); }
CFStringRef describeObject(const void *value) { return CFCopyDescription(value); }
Boolean equalObjects(const void *a, const void *b) { return CFEqual(a, b); }

const NSArray *array(CFArrayRef a) { return XCast<NSArray>(XBridge<NSObject>(a)); }
NSMutableArray *mutableArray(CFMutableArrayRef a) { return XCast<NSMutableArray>(XBridge<NSObject>(a)); }

// Raises NSRangeException unless the range lies inside the array.
void checkRange(const NSArray *a, CFRange range, const char *function) {
    // Negative values are tested first because the casts below would turn them into huge unsigned
    // numbers. With a count of 5, {2, 3} passes since 2 + 3 is not above 5, and so does the empty
    // range {5, 0}; {3, 3} raises.
    if (range.location < 0 || range.length < 0 ||
        static_cast<NSUInteger>(range.location) + static_cast<NSUInteger>(range.length) > a->count())
        cfvalue::raiseRange(function, static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length),
                            a->count());
}

// The limit is exclusive. Callers that need an existing element pass count(), and those that may
// also address the place just past the end pass count() + 1.
void checkIndex(CFIndex idx, NSUInteger limit, const char *function) {
    if (idx < 0 || static_cast<NSUInteger>(idx) >= limit)
        cfvalue::raiseIndex(function, static_cast<NSUInteger>(idx), limit);
}

NSArray *makeArray(bool isMutable, const CFArrayCallBacks *callBacks, CFIndex capacity) {
    NSArray *a = isMutable ? new NSMutableArray() : new NSArray();
    // The callbacks are set while the array is still empty, so callers append values only after
    // the rules for retaining and comparing them are in place.
    a->setCallBacks(callBacks);
    if (isMutable && capacity > 0) static_cast<NSMutableArray *>(a)->reserve(static_cast<NSUInteger>(capacity));
    return a;
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainObject, releaseObject, describeObject, equalObjects};

CFTypeID CFArrayGetTypeID(void) { return cfvalue::kTypeArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex numValues, const CFArrayCallBacks *callBacks) {
    // A null values pointer is accepted only together with a count of zero, which creates an empty
    // array.
    if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
    NSArray *a = makeArray(false, callBacks, 0);
    a->appendValues(values, static_cast<NSUInteger>(numValues));
    return XToCF<CFArrayRef>(a);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    const NSArray *source = array(theArray);
    if (!source) return nullptr;
    // The copy takes over the callbacks of the source. When callBacks() returns null, the copy
    // gets the object callbacks instead, so its values must then be real objects.
    NSArray *a = makeArray(false, source->callBacks() ? source->callBacks() : &kCFTypeArrayCallBacks, 0);
    a->appendValues(source->values().data(), source->count());
    return XToCF<CFArrayRef>(a);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks *callBacks) {
    if (capacity < 0) return nullptr;
    return XToCF<CFMutableArrayRef>(makeArray(true, callBacks, capacity));
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef theArray) {
    const NSArray *source = array(theArray);
    if (!source || capacity < 0) return nullptr;
    // The requested capacity is only a hint and is raised to the source's count: asking for 2 with
    // 5 values reserves room for 5.
    NSArray *a = makeArray(true, source->callBacks() ? source->callBacks() : &kCFTypeArrayCallBacks,
                           std::max<CFIndex>(capacity, static_cast<CFIndex>(source->count())));
    a->appendValues(source->values().data(), source->count());
    return XToCF<CFMutableArrayRef>(a);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    const NSArray *a = array(theArray);
    return a ? static_cast<CFIndex>(a->count()) : 0;
}

const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const NSArray *a = array(theArray);
    if (!a) return nullptr;
    checkIndex(idx, a->count(), "CFArrayGetValueAtIndex");
    return a->values()[static_cast<size_t>(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void **values) {
    const NSArray *a = array(theArray);
    if (!a) return;
    checkRange(a, range, "CFArrayGetValues");
    // Comes after the range check, so a bad range raises even when there is no buffer to fill.
    if (!values) return;
    for (CFIndex i = 0; i < range.length; ++i)
        values[i] = a->values()[static_cast<size_t>(range.location + i)];
}

namespace {
// Calls f with index and value in ascending order until f returns false. It walks the live array,
// so f must not change it; CFArrayApplyFunction takes a snapshot for that reason.
template <class F> void eachInRange(const NSArray *a, CFRange range, const char *function, F f) {
    checkRange(a, range, function);
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (!f(i, a->values()[static_cast<size_t>(i)])) return;
}
} // namespace

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void *value) {
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void *value) {
    const NSArray *a = array(theArray);
    if (!a) return kCFNotFound;
    CFIndex found = kCFNotFound;
    eachInRange(a, range, "CFArrayGetFirstIndexOfValue", [&](CFIndex i, const void *v) {
        if (a->valuesEqual(v, value)) found = i;
        // Returning false at the first match ends the walk, so later equal values are not
        // compared.
        return found == kCFNotFound;
    });
    return found;
}

CFIndex CFArrayGetLastIndexOfValue(CFArrayRef theArray, CFRange range, const void *value) {
    const NSArray *a = array(theArray);
    if (!a) return kCFNotFound;
    CFIndex found = kCFNotFound;
    // Walks forwards through the whole range and lets later matches overwrite earlier ones: with
    // equal values at 1 and 4 the result is 4.
    eachInRange(a, range, "CFArrayGetLastIndexOfValue", [&](CFIndex i, const void *v) {
        if (a->valuesEqual(v, value)) found = i;
        return true;
    });
    return found;
}

CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void *value) {
    const NSArray *a = array(theArray);
    if (!a) return 0;
    CFIndex n = 0;
    eachInRange(a, range, "CFArrayGetCountOfValue", [&](CFIndex, const void *v) {
        if (a->valuesEqual(v, value)) ++n;
        return true;
    });
    return n;
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void *context) {
    const NSArray *a = array(theArray);
    if (!a || !applier) return;
    // Must come before the snapshot, whose iterators are computed from the range without further
    // checks.
    checkRange(a, range, "CFArrayApplyFunction");
    // The applier may change the array: walk a retained snapshot.
    struct Snapshot {
        // Only the values are retained, not the array, and the destructor still calls the array.
        // The caller must therefore keep the array alive until the call returns, whatever the
        // applier does.
        const NSArray *array;
        std::vector<const void *> values;
        ~Snapshot() {
            for (const void *v : values)
                array->releaseValue(v); // on every way out, an applier that raises included
        }
    } snapshot{a, {a->values().begin() + range.location, a->values().begin() + range.location + range.length}};
    // Pairs with the releases in the destructor. Retaining the whole snapshot before the first
    // applier call keeps later values alive when an early call removes them from the array.
    for (const void *v : snapshot.values)
        a->retainValue(v);
    for (const void *v : snapshot.values)
        applier(v, context);
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value) {
    NSMutableArray *a = mutableArray(theArray);
    if (a) a->insertValue(value, a->count());
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a) return;
    // With 3 values, indices 0 to 3 are accepted, and 3 appends.
    checkIndex(idx, a->count() + 1, "CFArrayInsertValueAtIndex");
    a->insertValue(value, static_cast<NSUInteger>(idx));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a) return;
    checkIndex(idx, a->count() + 1, "CFArraySetValueAtIndex");
    // An index equal to the count has no element to replace, so the array grows by one instead.
    if (static_cast<NSUInteger>(idx) == a->count())
        a->insertValue(value, a->count());
    else
        a->setValue(value, static_cast<NSUInteger>(idx));
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a) return;
    checkIndex(idx, a->count(), "CFArrayRemoveValueAtIndex");
    a->removeValue(static_cast<NSUInteger>(idx));
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    NSMutableArray *a = mutableArray(theArray);
    if (a) a->removeValues(NSMakeRange(0, a->count()));
}

void CFArrayReplaceValues(CFMutableArrayRef theArray, CFRange range, const void **newValues, CFIndex newCount) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a || newCount < 0 || (newCount > 0 && !newValues)) return;
    checkRange(a, range, "CFArrayReplaceValues");
    // Retain the new values first: they may be the ones being removed.
    for (CFIndex i = 0; i < newCount; ++i)
        a->retainValue(newValues[i]);
    // The range is emptied first and the new values then go in one by one from its start. For A B
    // C D, range {1, 2} and the single new value X, the result is A X D; a range of length 0 makes
    // this a plain insertion.
    a->removeValues(NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)));
    for (CFIndex i = 0; i < newCount; ++i) {
        a->insertValue(newValues[i], static_cast<NSUInteger>(range.location + i));
        // Gives back the temporary reference from the first loop, and only after the value is in
        // the array again.
        a->releaseValue(newValues[i]);
    }
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a) return;
    // Both indices are checked before anything moves, so a bad second index leaves the array as it
    // was.
    checkIndex(idx1, a->count(), "CFArrayExchangeValuesAtIndices");
    checkIndex(idx2, a->count(), "CFArrayExchangeValuesAtIndices");
    a->exchangeObjectAtIndex(static_cast<NSUInteger>(idx1), static_cast<NSUInteger>(idx2));
}

void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange) {
    NSMutableArray *a = mutableArray(theArray);
    const NSArray *other = array(otherArray);
    if (!a || !other) return;
    checkRange(other, otherRange, "CFArrayAppendArray");
    // The values are copied out first because both arguments may be the same array, and appending
    // could move the storage that the source iterators point into.
    std::vector<const void *> values(other->values().begin() + otherRange.location,
                                     other->values().begin() + otherRange.location + otherRange.length);
    a->appendValues(values.data(), values.size());
}

void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator, void *context) {
    NSMutableArray *a = mutableArray(theArray);
    if (!a || !comparator) return;
    checkRange(a, range, "CFArraySortValues");
    // Only positions inside the range are handed to the sort; context goes along for the
    // comparator.
    a->sortValues(NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)),
                  comparator, context);
}
