/*
 * Loads a property list through CFURL and hands the dictionary to the caller, who releases it;
 * values looked up in it stay owned by the dictionary.
 */
#include "PropertyListFile.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

CFDictionaryRef CopyDictionaryAtURL(CFURLRef url, PropertyListFailure &failure, CFStringRef *errorString) {
    if (errorString) *errorString = nullptr;
    rt::Owned<CFDataRef> data;
    SInt32 errorCode = 0;
    if (!CFURLCreateDataAndPropertiesFromResource(nullptr, url, data.out(), nullptr, nullptr, &errorCode) ||
        errorCode != 0 || !data) {
        failure = PropertyListFailure::Read;
        return nullptr;
    }
    rt::Owned<CFPropertyListRef> list(
        CFPropertyListCreateFromXMLData(nullptr, data.get(), kCFPropertyListImmutable, errorString));
    // The type check comes before the cast because a property list may equally have an array or a
    // string at its top; such a list is released here.
    if (!list || CFGetTypeID(list.get()) != CFDictionaryGetTypeID()) {
        failure = PropertyListFailure::Parse;
        return nullptr;
    }
    failure = PropertyListFailure::None;
    return static_cast<CFDictionaryRef>(list.take());
}

CFTypeRef GetValueOfType(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type) {
    const void *value = nullptr;
    // A stored null must be caught here, since CFGetTypeID needs a real object.
    if (!dictionary || !CFDictionaryGetValueIfPresent(dictionary, key, &value) || !value) return nullptr;
    return CFGetTypeID(value) == type ? value : nullptr;
}
