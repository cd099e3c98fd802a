/*
 * Implements the CFData functions on top of NSData and NSMutableData. References are converted by
 * two helpers, signed CF lengths are tested before they become unsigned, and the work is then left
 * to the Foundation object. Bad input is handled in two ways: a null object or negative length
 * gives null, zero or no effect, while a range outside the data is raised as a range error.
 */
#include <CoreFoundation/CFData.h>

#include "ValueSupport.h"

#include <Foundation/NSData.h>

#include <cstdlib>
#include <cstring>

namespace {

const NSData *data(CFDataRef d) { return XCast<NSData>(XBridge<NSObject>(d)); }
NSMutableData *mutableData(CFMutableDataRef d) { return XCast<NSMutableData>(XBridge<NSObject>(d)); }

// The casts follow the sign tests, and two non-negative signed values cannot wrap when added as
// unsigned. For 10 bytes, {10, 0} is valid and {8, 3} is not, as 11 exceeds 10.
bool validRange(const NSData *d, CFRange range) {
    return range.location >= 0 && range.length >= 0 &&
           static_cast<NSUInteger>(range.location) + static_cast<NSUInteger>(range.length) <= d->length();
}

NSRange toNS(CFRange r) { return NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length)); }

// Needs a non-null d, so callers test the object first. It returns nothing, and toNS is applied
// only after it.
void checkRange(const NSData *d, CFRange range, const char *function) {
    if (!validRange(d, range))
        cfvalue::raiseRange(function, static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length),
                            d->length());
}

} // namespace

CFTypeID CFDataGetTypeID(void) { return cfvalue::kTypeData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8 *bytes, CFIndex length) {
    // A null pointer is fine for zero bytes. A negative length has to stop here, since the cast
    // would turn it into a huge one.
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    return XToCF<CFDataRef>(NSData::alloc()->initWithBytes(bytes, static_cast<NSUInteger>(length)));
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8 *bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
    // On this early return the buffer is not freed and stays with the caller.
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    // Has to come before the free, because it reads the buffer.
    NSData *d = NSData::alloc()->initWithBytes(bytes, static_cast<NSUInteger>(length));
    // The buffer is the caller's heap block unless it said kCFAllocatorNull.
    if (bytesDeallocator != kCFAllocatorNull) free(const_cast<UInt8 *>(bytes));
    return XToCF<CFDataRef>(d);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData) {
    const NSData *d = data(theData);
    return d ? XToCF<CFDataRef>(new NSData(d->storage())) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    if (capacity < 0) return nullptr;
    return XToCF<CFMutableDataRef>(NSMutableData::alloc()->initWithCapacity(static_cast<NSUInteger>(capacity)));
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef theData) {
    const NSData *d = data(theData);
    if (!d || capacity < 0) return nullptr;
    NSMutableData *m = new NSMutableData(d->storage());
    // Capacity is room, not a limit: with 10 bytes in the source, 64 reserves more, while 4
    // changes nothing and all 10 are kept.
    if (static_cast<NSUInteger>(capacity) > m->length()) m->mutableStorage().reserve(static_cast<size_t>(capacity));
    return XToCF<CFMutableDataRef>(m);
}

CFIndex CFDataGetLength(CFDataRef theData) {
    const NSData *d = data(theData);
    return d ? static_cast<CFIndex>(d->length()) : 0;
}

const UInt8 *CFDataGetBytePtr(CFDataRef theData) {
    const NSData *d = data(theData);
    return d ? static_cast<const UInt8 *>(d->bytes()) : nullptr;
}

UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef theData) {
    NSMutableData *d = mutableData(theData);
    return d ? static_cast<UInt8 *>(d->mutableBytes()) : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8 *buffer) {
    const NSData *d = data(theData);
    if (!d) return;
    // Checked ahead of the buffer test, so a bad range is raised even when buffer is null.
    checkRange(d, range, "CFDataGetBytes");
    if (!buffer) return;
    d->getBytes(buffer, toNS(range));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
    NSMutableData *d = mutableData(theData);
    if (d && length >= 0) d->setLength(static_cast<NSUInteger>(length));
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength) {
    NSMutableData *d = mutableData(theData);
    // Zero and negative amounts are ignored, so this cannot shrink the data.
    if (d && extraLength > 0) d->increaseLengthBy(static_cast<NSUInteger>(extraLength));
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8 *bytes, CFIndex length) {
    NSMutableData *d = mutableData(theData);
    if (d && bytes && length > 0) d->appendBytes(bytes, static_cast<NSUInteger>(length));
}

void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8 *newBytes, CFIndex newLength) {
    NSMutableData *d = mutableData(theData);
    if (!d || newLength < 0) return;
    checkRange(d, range, "CFDataReplaceBytes");
    // The two lengths may differ, and the data grows or shrinks to fit: putting 5 bytes over {2,
    // 3} of 10 leaves 12.
    d->replaceBytesInRange(toNS(range), newBytes, static_cast<NSUInteger>(newLength));
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) {
    NSMutableData *d = mutableData(theData);
    if (!d) return;
    checkRange(d, range, "CFDataDeleteBytes");
    // Deleting is replacing with nothing: removing {2, 3} from 10 bytes leaves 7, with the tail
    // moved down.
    d->replaceBytesInRange(toNS(range), nullptr, 0);
}
