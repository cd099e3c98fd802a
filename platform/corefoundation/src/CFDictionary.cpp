/*
 * Implements the C dictionary calls on top of NSDictionary objects, with the CF reference and the
 * object being the same thing seen through a bridge cast. Creation builds an object, gives it its
 * callbacks and only then stores pairs, because the callbacks govern how keys and values are held
 * and compared. Look-ups go through findEntry, searches by value walk the entries, and changes go
 * through a cast to the mutable class. When a cast yields null, readers answer as for an empty
 * dictionary and setters do nothing.
 */
#include <CoreFoundation/CFDictionary.h>

#include "ValueSupport.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

namespace {

const void *retainObject(CFAllocatorRef, const void *value) { return XObjectRetain(value); }
// Copying the key keeps the entry findable: if a caller later alters a mutable string it passed
// in, the stored key and its hash stay as they were.
const void *copyObject(CFAllocatorRef, const void *value) { return value ? XBridge<NSObject>(value)->copy() : nullptr; }
void releaseObject(CFAllocatorRef, const void *value) { XObjectRelease(value); }
CFStringRef describeObject(const void *value) { return CFCopyDescription(value); }
Boolean equalObjects(const void *a, const void *b) { return CFEqual(a, b); }
CFHashCode hashObject(const void *value) { return CFHash(value); }

const NSDictionary *dictionary(CFDictionaryRef d) { return XCast<NSDictionary>(XBridge<NSObject>(d)); }
NSMutableDictionary *mutableDictionary(CFMutableDictionaryRef d) {
    return XCast<NSMutableDictionary>(XBridge<NSObject>(d));
}

// The caller owns the result. Capacity only reserves room, and the test for a positive value also
// keeps a negative one from becoming a huge unsigned count.
NSDictionary *makeDictionary(bool isMutable, CFIndex capacity) {
    NSDictionary *d = isMutable ? new NSMutableDictionary() : new NSDictionary();
    if (capacity > 0) d->reserve(static_cast<NSUInteger>(capacity));
    return d;
}

NSDictionary *copyOf(const NSDictionary *source, bool isMutable, CFIndex capacity) {
    // Room is reserved for the larger of the two: a capacity of 0 with 5 source entries reserves
    // 5, a capacity of 20 reserves 20.
    NSDictionary *d = makeDictionary(isMutable, std::max<CFIndex>(capacity, static_cast<CFIndex>(source->count())));
    // Must come before the first store, so that the copy holds, hashes and compares its entries by
    // the source's rules.
    d->copyCallBacksFrom(source);
    for (const NSDictionary::Entry &e : *source)
        d->storeValue(e.key, e.value, NSDictionary::SetMode::Set);
    return d;
}

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainObject, releaseObject, describeObject, equalObjects, hashObject};
// Differs from the plain type callbacks just in the retain slot, which copies the key. Release is
// the same, since a copy is owned like a retained object.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyObject, releaseObject, describeObject, equalObjects, hashObject};
// Values have no hash callback, so finding one means comparing entry by entry.
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainObject, releaseObject, describeObject,
                                                                    equalObjects};

CFTypeID CFDictionaryGetTypeID(void) { return cfvalue::kTypeDictionary; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void **keys, const void **values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
    // Null arrays are accepted when there are no pairs, which gives an empty dictionary. A
    // negative count gives null.
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
    NSDictionary *d = makeDictionary(false, numValues);
    d->setCallBacks(keyCallBacks, valueCallBacks);
    for (CFIndex i = 0; i < numValues; ++i)
        d->storeValue(keys[i], values[i], NSDictionary::SetMode::Set);
    return XToCF<CFDictionaryRef>(d);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    const NSDictionary *source = dictionary(theDict);
    return source ? XToCF<CFDictionaryRef>(copyOf(source, false, 0)) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
    if (capacity < 0) return nullptr;
    NSDictionary *d = makeDictionary(true, capacity);
    d->setCallBacks(keyCallBacks, valueCallBacks);
    return XToCF<CFMutableDictionaryRef>(d);
}

// The copy has room for at least the source's entries, even when a smaller capacity is asked for.
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDictionaryRef theDict) {
    const NSDictionary *source = dictionary(theDict);
    if (!source || capacity < 0) return nullptr;
    return XToCF<CFMutableDictionaryRef>(copyOf(source, true, capacity));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    const NSDictionary *d = dictionary(theDict);
    return d ? static_cast<CFIndex>(d->count()) : 0;
}

// A key occurs at most once, so the count is 1 or 0.
CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void *key) {
    return CFDictionaryContainsKey(theDict, key) ? 1 : 0;
}

// Walks the whole dictionary and compares with its own value callback: for a=1, b=1, c=2, the
// value 1 counts 2.
CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void *value) {
    const NSDictionary *d = dictionary(theDict);
    if (!d) return 0;
    CFIndex n = 0;
    for (const NSDictionary::Entry &e : *d)
        if (d->valuesEqual(e.value, value)) ++n;
    return n;
}

// Null means either a missing key or a stored null; CFDictionaryGetValueIfPresent tells them
// apart. The value is not retained for the caller.
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key) {
    const NSDictionary *d = dictionary(theDict);
    const NSDictionary::Entry *e = d ? d->findEntry(key) : nullptr;
    return e ? e->value : nullptr;
}

// The output is written only when the key is found, and may be null for a plain presence test.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value) {
    const NSDictionary *d = dictionary(theDict);
    const NSDictionary::Entry *e = d ? d->findEntry(key) : nullptr;
    if (!e) return false;
    if (value) *value = e->value;
    return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key) {
    const NSDictionary *d = dictionary(theDict);
    return d && d->findEntry(key);
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void *value) {
    return CFDictionaryGetCountOfValue(theDict, value) > 0;
}

// Index i in both arrays belongs to the same pair. Each array passed must have room for the full
// count; either may be null to skip it. The pointers are not retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values) {
    const NSDictionary *d = dictionary(theDict);
    if (!d) return;
    size_t i = 0;
    for (const NSDictionary::Entry &e : *d) {
        if (keys) keys[i] = e.key;
        if (values) values[i] = e.value;
        ++i;
    }
}

// Entries the applier removes are still visited and ones it adds are not. The snapshot is released
// on return.
void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void *context) {
    const NSDictionary *d = dictionary(theDict);
    if (!d || !applier) return;
    // The applier may change the dictionary: walk a snapshot that holds its
    // own references.
    rt::Owned<NSDictionary *> snapshot(copyOf(d, false, 0));
    for (const NSDictionary::Entry &e : *snapshot.get())
        applier(e.key, e.value, context);
}

// This setter and the next two differ just in the mode handed to storeValue, which decides what
// happens when the key is or isn't there yet.
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    if (NSMutableDictionary *d = mutableDictionary(theDict)) d->storeValue(key, value, NSDictionary::SetMode::Set);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    if (NSMutableDictionary *d = mutableDictionary(theDict)) d->storeValue(key, value, NSDictionary::SetMode::Add);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    if (NSMutableDictionary *d = mutableDictionary(theDict)) d->storeValue(key, value, NSDictionary::SetMode::Replace);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key) {
    if (NSMutableDictionary *d = mutableDictionary(theDict)) d->eraseKey(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    if (NSMutableDictionary *d = mutableDictionary(theDict)) d->eraseAll();
}
