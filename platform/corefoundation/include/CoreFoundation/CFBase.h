// CoreFoundation's base: every CFTypeRef is an object of the runtime
// (an NSObject *), so CoreFoundation and Foundation share one object per value.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/MacTypes.h>

#include <cstdarg>

#ifdef __cplusplus
#define CF_EXTERN_C_BEGIN extern "C" {
#define CF_EXTERN_C_END }
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#endif
#define CF_EXPORT X_EXPORT

typedef const void *CFTypeRef;
typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFArray *CFArrayRef;
typedef struct __CFArray *CFMutableArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFData *CFDataRef;
typedef struct __CFData *CFMutableDataRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFDate *CFDateRef;
typedef const struct __CFNull *CFNullRef;
typedef const struct __CFURL *CFURLRef;
typedef const struct __CFUUID *CFUUIDRef;
typedef const struct __CFBundle *CFBundleRef;
typedef struct __CFBundle *CFPlugInRef;
typedef CFTypeRef CFPropertyListRef;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

typedef enum : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 } CFComparisonResult;

struct X_EXPORT CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex loc, CFIndex len) { return CFRange{loc, len}; }

enum : CFIndex { kCFNotFound = -1 };

CF_EXTERN_C_BEGIN
// Allocators are accepted and ignored: every object lives on the heap.
CF_EXPORT extern const CFAllocatorRef kCFAllocatorDefault;
CF_EXPORT extern const CFAllocatorRef kCFAllocatorSystemDefault;
CF_EXPORT extern const CFAllocatorRef kCFAllocatorNull;

CF_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
CF_EXPORT void CFRelease(CFTypeRef cf);
CF_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);
CF_EXPORT Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CF_EXPORT CFHashCode CFHash(CFTypeRef cf);
CF_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);
CF_EXPORT CFStringRef CFCopyDescription(CFTypeRef cf);
CF_EXPORT CFStringRef CFCopyTypeIDDescription(CFTypeID type);
// Writes the object's description and a line end to standard error.
CF_EXPORT void CFShow(CFTypeRef obj);
CF_EXPORT CFTypeRef CFMakeCollectable(CFTypeRef cf);
CF_EXTERN_C_END

#ifdef __cplusplus
class NSObject;
// Bridging: a CoreFoundation reference and the object it is are one pointer.
template <class T> inline T *XBridge(const void *cf) {
    return static_cast<T *>(reinterpret_cast<NSObject *>(const_cast<void *>(cf)));
}
template <class R> inline R XToCF(const NSObject *object) {
    return reinterpret_cast<R>(const_cast<NSObject *>(object));
}
#endif
