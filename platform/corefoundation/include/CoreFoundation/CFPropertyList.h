// Property lists: reading the XML, binary and text (strings file and
// old-style) forms, writing XML and binary, deep copies and validity.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef struct __CFError *CFErrorRef;

typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFOptionFlags {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    // Strings and data become mutable too.
    kCFPropertyListMutableContainersAndLeaves = 2
};

typedef CFIndex CFPropertyListFormat;
enum : CFIndex {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
};

CF_EXTERN_C_BEGIN
// Reads any of the three forms (the form is recognised from the bytes).
// Owned result, or null; then *errorString (when given) receives an owned
// string that says what was wrong and where.
CF_EXPORT CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, CFDataRef xmlData,
                                                            CFOptionFlags mutabilityOption, CFStringRef *errorString);
// The list as an XML property list in UTF-8; owned, or null when it is not a
// property list.
CF_EXPORT CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList);
// Owned; null when the object is not a property list.
CF_EXPORT CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                                         CFOptionFlags mutabilityOption);
// True when the object (and everything it holds) can be written in the format.
CF_EXPORT Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format);

// The newer interface. The error outputs receive null: the reasons are given
// by CFPropertyListCreateFromXMLData's error string.
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                                         CFOptionFlags options, CFPropertyListFormat *format,
                                                         CFErrorRef *error);
// XML or binary; the text form is read only, as on the platform (null).
CF_EXPORT CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                             CFPropertyListFormat format, CFOptionFlags options, CFErrorRef *error);
CF_EXTERN_C_END
