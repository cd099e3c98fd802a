/*
 * Null-checked wrappers for retaining and comparing, and two byte copiers that leave the caller
 * owning the result.
 */
#include <Toolkit/XCFDataUtilities.h>

#include <Runtime/Owned.h>

#include <cstdlib>
#include <cstring>

CFTypeRef CFRETAIN(CFTypeRef object) { return object ? CFRetain(object) : nullptr; }

Boolean CFIsEqualTo(CFTypeRef a, CFTypeRef b) { return a && b && CFEqual(a, b); }

UInt8 *CFDataAllocByte(CFDataRef data) {
    if (!data) return nullptr;
    CFIndex length = CFDataGetLength(data);
    UInt8 *bytes = static_cast<UInt8 *>(calloc(static_cast<size_t>(length), 1));
    if (!bytes) return nullptr;
    if (length > 0) memcpy(bytes, CFDataGetBytePtr(data), static_cast<size_t>(length));
    return bytes;
}

// The bytes pass through a temporary immutable object that is released on return. A capacity of 0
// means no limit; a fixed one must be at least length.
CFMutableDataRef CFDataCreateMutableWithBytes(CFAllocatorRef allocator, CFIndex capacity, const UInt8 *bytes,
                                              SInt32 length) {
    if (!bytes || length < 1) return nullptr;
    rt::Owned<CFDataRef> data(CFDataCreate(allocator, bytes, length));
    return data ? CFDataCreateMutableCopy(allocator, capacity, data.get()) : nullptr;
}
