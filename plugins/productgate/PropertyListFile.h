// Reading a property-list file whose top level is a dictionary, and typed
// dictionary lookups.
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

enum class PropertyListFailure { None, Read, Parse };

// Owned dictionary, or null with the failing step in failure. A top level
// that is not a dictionary counts as a parse failure. errorString (may be
// null) receives the parser's owned error text, when it gives one.
CFDictionaryRef CopyDictionaryAtURL(CFURLRef url, PropertyListFailure &failure, CFStringRef *errorString);

// The value of key when present and of the type; null otherwise.
CFTypeRef GetValueOfType(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type);
inline CFStringRef GetStringValue(CFDictionaryRef d, CFStringRef key) {
    return static_cast<CFStringRef>(GetValueOfType(d, key, CFStringGetTypeID()));
}
inline CFDictionaryRef GetDictionaryValue(CFDictionaryRef d, CFStringRef key) {
    return static_cast<CFDictionaryRef>(GetValueOfType(d, key, CFDictionaryGetTypeID()));
}
