/*
 * Implements the CFCharacterSet functions as a thin layer over NSCharacterSet and
 * NSMutableCharacterSet. Each call turns its CF references into Foundation objects through the
 * small helpers, does the work on the object or its list of ranges, and converts a new object back
 * to a CF reference. Ranges coming from the caller pass through one check before they reach
 * Foundation. When the set itself converts to null, queries answer false, copies return null and
 * edits do nothing.
 */
#include <CoreFoundation/CFCharacterSet.h>

#include "ValueSupport.h"

#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>

namespace {

// The cast result can be null, and the callers test it before using the set.
const NSCharacterSet *setOf(CFCharacterSetRef s) { return XCast<NSCharacterSet>(XBridge<NSObject>(s)); }
NSMutableCharacterSet *mutableSetOf(CFMutableCharacterSetRef s) {
    return XCast<NSMutableCharacterSet>(XBridge<NSObject>(s));
}
const NSString *stringOf(CFStringRef s) { return XCast<NSString>(XBridge<NSObject>(s)); }

// Accepts ranges inside the Unicode code space, 0 to 0x10FFFF. Testing location first keeps the
// subtraction positive, and comparing length with what is left avoids a sum that could overflow:
// at 0x10FFFF a length of 1 passes and 2 fails. A zero length is accepted. out is written only on
// success.
bool toRange(CFRange r, NSRange &out) {
    if (r.location < 0 || r.length < 0 || r.location > 0x10FFFF || r.length > 0x110000 - r.location) return false;
    out = NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length));
    return true;
}

} // namespace

CFTypeID CFCharacterSetGetTypeID(void) { return cfvalue::kTypeCharacterSet; }

CFCharacterSetRef CFCharacterSetGetPredefined(CFCharacterSetPredefinedSet theSetIdentifier) {
    // Handed out without a retain, following the Get rule: the caller does not own the set and
    // must not release it.
    return XToCF<CFCharacterSetRef>(NSCharacterSet::predefined(theSetIdentifier));
}

CFCharacterSetRef CFCharacterSetCreateWithCharactersInRange(CFAllocatorRef, CFRange theRange) {
    NSRange range;
    if (!toRange(theRange, range)) return nullptr;
    // The retain gives the caller the reference that a Create function promises; the other
    // creators here get theirs from new.
    return XToCF<CFCharacterSetRef>(XRetain(NSCharacterSet::characterSetWithRange(range)));
}

CFCharacterSetRef CFCharacterSetCreateWithCharactersInString(CFAllocatorRef, CFStringRef theString) {
    const NSString *s = stringOf(theString);
    if (!s) return nullptr;
    return XToCF<CFCharacterSetRef>(new NSCharacterSet(NSCharacterSet::rangesOfString(s)));
}

CFCharacterSetRef CFCharacterSetCreateCopy(CFAllocatorRef, CFCharacterSetRef theSet) {
    const NSCharacterSet *s = setOf(theSet);
    // Builds a new NSCharacterSet from the ranges, even when the source is a mutable set, instead
    // of retaining the source.
    return s ? XToCF<CFCharacterSetRef>(new NSCharacterSet(s->ranges())) : nullptr;
}

CFCharacterSetRef CFCharacterSetCreateInvertedSet(CFAllocatorRef, CFCharacterSetRef theSet) {
    const NSCharacterSet *s = setOf(theSet);
    // Leaves the source as it is, unlike CFCharacterSetInvert, which changes the set in place.
    return s ? XToCF<CFCharacterSetRef>(new NSCharacterSet(NSCharacterSet::inverted(s->ranges()))) : nullptr;
}

CFMutableCharacterSetRef CFCharacterSetCreateMutable(CFAllocatorRef) {
    return XToCF<CFMutableCharacterSetRef>(new NSMutableCharacterSet());
}

CFMutableCharacterSetRef CFCharacterSetCreateMutableCopy(CFAllocatorRef, CFCharacterSetRef theSet) {
    const NSCharacterSet *s = setOf(theSet);
    return s ? XToCF<CFMutableCharacterSetRef>(new NSMutableCharacterSet(s->ranges())) : nullptr;
}

// A UniChar is 16 bits wide, so this can only ask about code points up to 0xFFFF; one such as
// U+1F600 needs the long variant.
Boolean CFCharacterSetIsCharacterMember(CFCharacterSetRef theSet, UniChar theChar) {
    const NSCharacterSet *s = setOf(theSet);
    return s && s->characterIsMember(theChar);
}

Boolean CFCharacterSetIsLongCharacterMember(CFCharacterSetRef theSet, UTF32Char theChar) {
    const NSCharacterSet *s = setOf(theSet);
    return s && s->longCharacterIsMember(theChar);
}

Boolean CFCharacterSetIsSupersetOfSet(CFCharacterSetRef theSet, CFCharacterSetRef theOtherset) {
    const NSCharacterSet *s = setOf(theSet);
    return s && s->isSupersetOfSet(setOf(theOtherset));
}

void CFCharacterSetAddCharactersInRange(CFMutableCharacterSetRef theSet, CFRange theRange) {
    NSRange range;
    // A negative range or one running past 0x10FFFF leaves the set unchanged, with no report to
    // the caller.
    if (NSMutableCharacterSet *s = mutableSetOf(theSet); s && toRange(theRange, range)) s->addCharactersInRange(range);
}

void CFCharacterSetRemoveCharactersInRange(CFMutableCharacterSetRef theSet, CFRange theRange) {
    NSRange range;
    if (NSMutableCharacterSet *s = mutableSetOf(theSet); s && toRange(theRange, range))
        s->removeCharactersInRange(range);
}

void CFCharacterSetAddCharactersInString(CFMutableCharacterSetRef theSet, CFStringRef theString) {
    if (NSMutableCharacterSet *s = mutableSetOf(theSet)) s->addCharactersInString(stringOf(theString));
}

void CFCharacterSetRemoveCharactersInString(CFMutableCharacterSetRef theSet, CFStringRef theString) {
    if (NSMutableCharacterSet *s = mutableSetOf(theSet)) s->removeCharactersInString(stringOf(theString));
}

void CFCharacterSetUnion(CFMutableCharacterSetRef theSet, CFCharacterSetRef theOtherSet) {
    // Only the set being changed is tested here; the other one is passed on as converted.
    if (NSMutableCharacterSet *s = mutableSetOf(theSet)) s->formUnionWithCharacterSet(setOf(theOtherSet));
}

void CFCharacterSetIntersect(CFMutableCharacterSetRef theSet, CFCharacterSetRef theOtherSet) {
    if (NSMutableCharacterSet *s = mutableSetOf(theSet)) s->formIntersectionWithCharacterSet(setOf(theOtherSet));
}

void CFCharacterSetInvert(CFMutableCharacterSetRef theSet) {
    if (NSMutableCharacterSet *s = mutableSetOf(theSet)) s->invert();
}
