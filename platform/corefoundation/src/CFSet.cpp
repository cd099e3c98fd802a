/*
 * Implements the CFSet C interface on top of NSSet and NSMutableSet, so a CFSetRef is a bridged
 * pointer to one of those objects. The create functions build an empty object, install its
 * callbacks and then store the values one by one. Lookups of a single member funnel through
 * CFSetGetValueIfPresent, while edits go through a cast to the mutable class whose null result
 * turns the call into a no-op. Nothing is cached here: the set object holds the state.
 */
#include <CoreFoundation/CFSet.h>

#include "ValueSupport.h"

#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <vector>

namespace {

const void *retainObject(CFAllocatorRef, const void *value) { return XObjectRetain(value); }
void releaseObject(CFAllocatorRef, const void *value) { XObjectRelease(value); }
CFStringRef describeObject(const void *value) { return CFCopyDescription(value); }
Boolean equalObjects(const void *a, const void *b) { return CFEqual(a, b); }
CFHashCode hashObject(const void *value) { return CFHash(value); }

// The cast can yield null, so callers test the result before use; a null set then reads as empty
// or makes a copy fail.
const NSSet *setOf(CFSetRef s) { return XCast<NSSet>(XBridge<NSObject>(s)); }
NSMutableSet *mutableSetOf(CFMutableSetRef s) { return XCast<NSMutableSet>(XBridge<NSObject>(s)); }

// Callbacks go in while the set is still empty, so that members stored later are retained, hashed
// and compared under one set of rules.
NSSet *makeSet(bool isMutable, const CFSetCallBacks *callBacks) {
    NSSet *s = isMutable ? new NSMutableSet() : new NSSet();
    s->setCallBacks(callBacks);
    return s;
}

} // namespace

const CFSetCallBacks kCFTypeSetCallBacks = {0, retainObject, releaseObject, describeObject, equalObjects, hashObject};
const CFSetCallBacks kCFCopyStringSetCallBacks = kCFTypeSetCallBacks;

CFTypeID CFSetGetTypeID(void) { return cfvalue::kTypeSet; }

// Repeated values collapse, so storing {a, b, a} gives a count of 2 although numValues is 3. A
// null array is accepted if numValues is 0.
CFSetRef CFSetCreate(CFAllocatorRef, const void **values, CFIndex numValues, const CFSetCallBacks *callBacks) {
    if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
    NSSet *s = makeSet(false, callBacks);
    for (CFIndex i = 0; i < numValues; ++i)
        s->storeValue(values[i], NSSet::SetMode::Add);
    return XToCF<CFSetRef>(s);
}

CFSetRef CFSetCreateCopy(CFAllocatorRef, CFSetRef theSet) {
    const NSSet *source = setOf(theSet);
    if (!source) return nullptr;
    NSSet *s = makeSet(false, source->callBacks() ? source->callBacks() : &kCFTypeSetCallBacks);
    for (const void *v : source->values())
        s->storeValue(v, NSSet::SetMode::Add);
    return XToCF<CFSetRef>(s);
}

CFMutableSetRef CFSetCreateMutable(CFAllocatorRef, CFIndex, const CFSetCallBacks *callBacks) {
    return XToCF<CFMutableSetRef>(makeSet(true, callBacks));
}

CFMutableSetRef CFSetCreateMutableCopy(CFAllocatorRef, CFIndex, CFSetRef theSet) {
    const NSSet *source = setOf(theSet);
    if (!source) return nullptr;
    NSSet *s = makeSet(true, source->callBacks() ? source->callBacks() : &kCFTypeSetCallBacks);
    for (const void *v : source->values())
        s->storeValue(v, NSSet::SetMode::Add);
    return XToCF<CFMutableSetRef>(s);
}

CFIndex CFSetGetCount(CFSetRef theSet) {
    const NSSet *s = setOf(theSet);
    return s ? static_cast<CFIndex>(s->count()) : 0;
}

CFIndex CFSetGetCountOfValue(CFSetRef theSet, const void *value) { return CFSetContainsValue(theSet, value) ? 1 : 0; }

Boolean CFSetContainsValue(CFSetRef theSet, const void *value) {
    const void *found = nullptr;
    return CFSetGetValueIfPresent(theSet, value, &found);
}

const void *CFSetGetValue(CFSetRef theSet, const void *value) {
    const void *found = nullptr;
    return CFSetGetValueIfPresent(theSet, value, &found) ? found : nullptr;
}

// The hit lands in a local first, so a miss leaves the caller's variable untouched, and a null
// value pointer merely asks whether the member exists.
Boolean CFSetGetValueIfPresent(CFSetRef theSet, const void *candidate, const void **value) {
    const NSSet *s = setOf(theSet);
    const void *found = nullptr;
    if (!s || !s->lookupValue(candidate, &found)) return false;
    if (value) *value = found;
    return true;
}

// No size is passed, so the buffer must have room for CFSetGetCount pointers.
void CFSetGetValues(CFSetRef theSet, const void **values) {
    const NSSet *s = setOf(theSet);
    if (!s || !values) return;
    std::copy(s->values().begin(), s->values().end(), values);
}

void CFSetApplyFunction(CFSetRef theSet, CFSetApplierFunction applier, void *context) {
    const NSSet *s = setOf(theSet);
    if (!s || !applier) return;
    // Iterating over a copy keeps the loop valid if applier adds or removes members. The copy
    // holds bare pointers and takes no references.
    std::vector<const void *> snapshot = s->values();
    for (const void *v : snapshot)
        applier(v, context);
}

void CFSetAddValue(CFMutableSetRef theSet, const void *value) {
    if (NSMutableSet *s = mutableSetOf(theSet)) s->storeValue(value, NSSet::SetMode::Add);
}

void CFSetReplaceValue(CFMutableSetRef theSet, const void *value) {
    if (NSMutableSet *s = mutableSetOf(theSet)) s->storeValue(value, NSSet::SetMode::Replace);
}

void CFSetSetValue(CFMutableSetRef theSet, const void *value) {
    if (NSMutableSet *s = mutableSetOf(theSet)) s->storeValue(value, NSSet::SetMode::Set);
}

void CFSetRemoveValue(CFMutableSetRef theSet, const void *value) {
    if (NSMutableSet *s = mutableSetOf(theSet)) s->eraseValue(value);
}

void CFSetRemoveAllValues(CFMutableSetRef theSet) {
    if (NSMutableSet *s = mutableSetOf(theSet)) s->eraseAll();
}
