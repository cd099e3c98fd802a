// Reading and writing the data and properties of the resource a URL names
// (file URLs).
#pragma once

#include <CoreFoundation/CFBase.h>

typedef SInt32 CFURLError;
enum : SInt32 {
    kCFURLUnknownError = -10,
    kCFURLUnknownSchemeError = -11,
    kCFURLResourceNotFoundError = -12,
    kCFURLResourceAccessViolationError = -13,
    kCFURLRemoteHostUnavailableError = -14,
    kCFURLImproperArgumentsError = -15,
    kCFURLUnknownPropertyKeyError = -16,
    kCFURLPropertyKeyUnavailableError = -17,
    kCFURLTimeoutError = -18
};

CF_EXTERN_C_BEGIN
// Property keys of file URLs.
CF_EXPORT extern const CFStringRef kCFURLFileExists;               // CFBoolean
CF_EXPORT extern const CFStringRef kCFURLFileDirectoryContents;    // CFArray of CFURLs
CF_EXPORT extern const CFStringRef kCFURLFileLength;               // CFNumber (bytes)
CF_EXPORT extern const CFStringRef kCFURLFileLastModificationTime; // CFDate
CF_EXPORT extern const CFStringRef kCFURLFilePOSIXMode;            // CFNumber (permission bits)
CF_EXPORT extern const CFStringRef kCFURLFileOwnerID;              // CFNumber (user ID)
CF_EXPORT extern const CFStringRef kCFURLHTTPStatusCode;
CF_EXPORT extern const CFStringRef kCFURLHTTPStatusLine;

// Reads the resource's bytes into *resourceData (owned) and the properties
// named in desiredProperties (null: all of them) into *properties (owned);
// either output may be null. *errorCode receives 0 or a kCFURL...Error.
CF_EXPORT Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url, CFDataRef *resourceData,
                                                           CFDictionaryRef *properties, CFArrayRef desiredProperties,
                                                           SInt32 *errorCode);
// Replaces the file with the data (a temporary file beside it, then a
// rename; the old file's mode is kept), then applies the properties
// (kCFURLFilePOSIXMode, kCFURLFileOwnerID). Either may be null.
CF_EXPORT Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite,
                                                        CFDictionaryRef propertiesToWrite, SInt32 *errorCode);
// Removes the file or the empty folder.
CF_EXPORT Boolean CFURLDestroyResource(CFURLRef url, SInt32 *errorCode);
// The one property's value, owned, or null.
CF_EXPORT CFTypeRef CFURLCreatePropertyFromResource(CFAllocatorRef alloc, CFURLRef url, CFStringRef property,
                                                    SInt32 *errorCode);
CF_EXTERN_C_END
