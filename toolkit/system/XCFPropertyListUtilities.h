// Property-list dictionaries in files and resources, and property lists as
// XML text. Create results are released with CFRelease.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

// A dictionary with mutable containers and leaves; null when the file cannot
// be read, is not a property list (one message on standard error) or holds
// something else than a dictionary.
CFMutableDictionaryRef CFDictionaryCreateMutableWithContentsOfURL(CFURLRef url);
CFMutableDictionaryRef CFDictionaryCreateMutableWithResource(CFStringRef name, CFStringRef type, CFStringRef subfolder,
                                                             CFBundleRef bundle);
// Replaces the file with the dictionary as an XML property list.
Boolean CFDictionaryWriteToURL(CFDictionaryRef dictionary, CFURLRef url);
// The value under the key that is the number in decimal; not owned.
const void *CFDictionaryGetValueForNumber(CFDictionaryRef dictionary, SInt32 number);

CFPropertyListRef CFPropertyListCreateFromXMLString(CFAllocatorRef allocator, CFStringRef text,
                                                    CFOptionFlags mutability, CFStringRef *errorString);
CFStringRef CFPropertyListCreateXMLString(CFAllocatorRef allocator, CFPropertyListRef list);

CF_EXTERN_C_END
