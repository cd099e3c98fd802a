/*
 * Moves property lists between XML and CoreFoundation objects, with a URL, a bundle resource or a
 * string as the other end. The resource loader finds a URL and passes it to the URL loader, which
 * reads, parses and checks the root type. Intermediate objects are held by rt::Owned, so the early
 * returns need no cleanup.
 */
#include <Toolkit/XCFPropertyListUtilities.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

CFMutableDictionaryRef CFDictionaryCreateMutableWithContentsOfURL(CFURLRef url) {
    if (!url) return nullptr;
    rt::Owned<CFDataRef> data;
    SInt32 error = 0;
    if (!CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, data.out(), nullptr, nullptr, &error) ||
        error != 0 || !data)
        return nullptr;
    rt::Owned<CFStringRef> problem;
    rt::Owned<CFPropertyListRef> list(CFPropertyListCreateFromXMLData(
        kCFAllocatorDefault, data.get(), kCFPropertyListMutableContainersAndLeaves, problem.out()));
    if (problem) {
        rt::Owned<CFStringRef> message(CFStringCreateWithFormat(
            kCFAllocatorDefault, nullptr, CFSTR("CFPropertyListCreateFromXMLData:%@"), problem.get()));
        CFShow(message.get());
        return nullptr;
    }
    // The parser accepts other root types, so an array, for example, is refused here and the cast
    // below holds.
    if (!list || CFGetTypeID(list.get()) != CFDictionaryGetTypeID()) return nullptr;
    // The parse option made the containers mutable, which justifies the const_cast; take passes
    // the reference to the caller.
    return static_cast<CFMutableDictionaryRef>(const_cast<void *>(list.take()));
}

CFMutableDictionaryRef CFDictionaryCreateMutableWithResource(CFStringRef name, CFStringRef type, CFStringRef subfolder,
                                                             CFBundleRef bundle) {
    if (!bundle) bundle = CFBundleGetMainBundle();
    if (!bundle) return nullptr;
    rt::Owned<CFURLRef> url(CFBundleCopyResourceURL(bundle, name, type, subfolder));
    return url ? CFDictionaryCreateMutableWithContentsOfURL(url.get()) : nullptr;
}

Boolean CFDictionaryWriteToURL(CFDictionaryRef dictionary, CFURLRef url) {
    if (!dictionary || !url) return false;
    // Serializing comes before writing, so a dictionary with a value that XML cannot hold fails
    // with the file untouched.
    rt::Owned<CFDataRef> data(CFPropertyListCreateXMLData(kCFAllocatorDefault, dictionary));
    if (!data) return false;
    SInt32 error = 0;
    return CFURLWriteDataAndPropertiesToResource(url, data.get(), nullptr, &error) && error == 0;
}

const void *CFDictionaryGetValueForNumber(CFDictionaryRef dictionary, SInt32 number) {
    if (!dictionary) return nullptr;
    // The keys are strings: 42 looks up "42" and -5 looks up "-5", so an entry under a CFNumber
    // key is not found.
    rt::Owned<CFStringRef> key(
        CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%ld"), static_cast<long>(number)));
    return key ? CFDictionaryGetValue(dictionary, key.get()) : nullptr;
}

CFPropertyListRef CFPropertyListCreateFromXMLString(CFAllocatorRef allocator, CFStringRef text,
                                                    CFOptionFlags mutability, CFStringRef *errorString) {
    // The returns before the parser leave errorString unwritten, so the caller sets it to null
    // first.
    if (!text) return nullptr;
    rt::Owned<CFDataRef> bytes(CFStringCreateExternalRepresentation(allocator, text, kCFStringEncodingUTF8, 0));
    if (!bytes) return nullptr;
    return CFPropertyListCreateFromXMLData(allocator, bytes.get(), mutability, errorString);
}

CFStringRef CFPropertyListCreateXMLString(CFAllocatorRef allocator, CFPropertyListRef list) {
    if (!list) return nullptr;
    rt::Owned<CFDataRef> data(CFPropertyListCreateXMLData(allocator, list));
    if (!data) return nullptr;
    return CFStringCreateFromExternalRepresentation(allocator, data.get(), kCFStringEncodingUTF8);
}
