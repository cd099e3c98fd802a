// Null-tolerant object helpers and data objects.
#pragma once

#include <CoreFoundation/CFData.h>

CF_EXTERN_C_BEGIN

// The object with one more reference; null for null.
CFTypeRef CFRETAIN(CFTypeRef object);
// Both non-null and CFEqual.
Boolean CFIsEqualTo(CFTypeRef a, CFTypeRef b);
// A calloc'd copy of the bytes (free it), or null.
UInt8 *CFDataAllocByte(CFDataRef data);
// A mutable copy of the bytes with the capacity; null for no bytes or a
// length below 1.
CFMutableDataRef CFDataCreateMutableWithBytes(CFAllocatorRef allocator, CFIndex capacity, const UInt8 *bytes,
                                              SInt32 length);

CF_EXTERN_C_END
