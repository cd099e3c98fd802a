/*
 * Builds file URLs from bundles and system folders, opens bundles from such URLs, and reads
 * localized strings. The URL functions find a folder and let appending add the component; the
 * bundle-creating functions then open the result. Where orMain is used, a null bundle stands for
 * the main one. Results of the Copy and Create functions belong to the caller, while intermediate
 * objects sit in rt::Owned and are released on return.
 */
#include <Toolkit/XCFBundleUtilities.h>

#include <Toolkit/XCFStringUtilities.h>

#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

namespace {

CFBundleRef orMain(CFBundleRef bundle) { return bundle ? bundle : CFBundleGetMainBundle(); }

// The folder (owned, may be null) with the component appended; the folder
// itself for a null component.
CFURLRef appending(rt::Owned<CFURLRef> folder, CFStringRef component, Boolean isDirectory) {
    // The folder is taken by value, so it is owned here: take passes it on unchanged, and
    // otherwise it is released once the longer URL has been made.
    if (!folder) return nullptr;
    if (!component) return folder.take();
    return CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, folder.get(), component, isDirectory);
}

CFURLRef parentOf(CFURLRef url) {
    // The check lets callers pass on the result of a failed copy; Core Foundation's URL functions
    // do not accept null.
    return url ? CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url) : nullptr;
}

} // namespace

CFURLRef CFBundleCopyDirectoryURL(CFBundleRef bundle) {
    bundle = orMain(bundle);
    if (!bundle) return nullptr;
    rt::Owned<CFURLRef> url(CFBundleCopyBundleURL(bundle));
    // This is the folder that holds the bundle, not one inside it: /Applications/Foo.app gives
    // /Applications.
    return parentOf(url.get());
}

CFURLRef CFBundleCopyDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component,
                                                        Boolean isDirectory) {
    return appending(rt::Owned<CFURLRef>(CFBundleCopyDirectoryURL(bundle)), component, isDirectory);
}

CFURLRef CFBundleCopyExecutableDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component,
                                                                  Boolean isDirectory) {
    bundle = orMain(bundle);
    if (!bundle) return nullptr;
    rt::Owned<CFURLRef> executable(CFBundleCopyExecutableURL(bundle));
    // The executable's own name is dropped first, so the component lands beside it: MacOS/Foo with
    // the component Bar gives MacOS/Bar.
    return appending(rt::Owned<CFURLRef>(parentOf(executable.get())), component, isDirectory);
}

CFURLRef CFBundleCopyResourcesDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component,
                                                                 Boolean isDirectory) {
    bundle = orMain(bundle);
    if (!bundle) return nullptr;
    return appending(rt::Owned<CFURLRef>(CFBundleCopyResourcesDirectoryURL(bundle)), component, isDirectory);
}

CFBundleRef CFBundleCreateFromFSRef(const FSRef *ref) {
    if (!ref) return nullptr;
    rt::Owned<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, ref));
    return url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr;
}

CFBundleRef CFBundleCreateFromPOSIXPath(CFStringRef path) {
    if (!path) return nullptr;
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true));
    return url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr;
}

CFBundleRef CFBundleCreateFromBundleExecutableDirectory(CFBundleRef bundle, CFStringRef name) {
    if (CFStringIsVoid(name)) return nullptr;
    rt::Owned<CFURLRef> url(CFBundleCopyExecutableDirectoryURLAppendingPathComponent(bundle, name, true));
    return url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr;
}

CFURLRef CFURLCreateWithFindFolder(SInt16 where, OSType folderType, Boolean create, CFStringRef component,
                                   Boolean isDirectory) {
    FSRef folder;
    if (FSFindFolder(where, folderType, create, &folder) != noErr) return nullptr;
    return appending(rt::Owned<CFURLRef>(CFURLCreateFromFSRef(kCFAllocatorDefault, &folder)), component, isDirectory);
}

CFBundleRef CFBundleCreateWithFindFolder(SInt16 where, OSType folderType, CFStringRef name) {
    // With a null name, appending would answer the folder itself, and that folder would then be
    // tried as a bundle.
    if (!name) return nullptr;
    // The create argument is false, so looking for a bundle does not make a missing folder.
    rt::Owned<CFURLRef> url(CFURLCreateWithFindFolder(where, folderType, false, name, true));
    return url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr;
}

Boolean CFBundleGetExecutableFSRef(CFBundleRef bundle, FSRef *out) {
    if (!out) return false;
    bundle = orMain(bundle);
    if (!bundle) return false;
    rt::Owned<CFURLRef> url(CFBundleCopyExecutableURL(bundle));
    // An FSRef can only refer to an existing item, so a URL whose file is missing gives false.
    return url && CFURLGetFSRef(url.get(), out);
}

Boolean CFBundleGetResourceFSRef(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subfolder,
                                 FSRef *out) {
    // A null bundle is refused here, not replaced by the main bundle as in
    // CFBundleGetExecutableFSRef.
    if (!bundle || !out) return false;
    rt::Owned<CFURLRef> url(CFBundleCopyResourceURL(bundle, name, type, subfolder));
    return url && CFURLGetFSRef(url.get(), out);
}

CFDictionaryRef CFBundleCopyStringsDictionaryForLocalization(CFBundleRef bundle, CFStringRef table,
                                                             CFStringRef localization) {
    bundle = orMain(bundle);
    if (!bundle) return nullptr;
    rt::Owned<CFURLRef> url(
        CFBundleCopyResourceURLForLocalization(bundle, table, CFSTR("strings"), nullptr, localization));
    if (!url) return nullptr;
    rt::Owned<CFDataRef> data;
    SInt32 error = 0;
    if (!CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url.get(), data.out(), nullptr, nullptr,
                                                  &error) ||
        !data)
        return nullptr;
    // The parser answers whatever type the file has at its top level, or null when it cannot be
    // read as a property list. The cast checks nothing, so a caller has to test the type, as
    // CFBundleCopyStringForLocalization does.
    return static_cast<CFDictionaryRef>(
        CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, nullptr));
}

CFStringRef CFBundleCopyStringForLocalization(CFBundleRef bundle, CFStringRef key, CFStringRef defaultValue,
                                              CFStringRef table, CFStringRef localization) {
    if (!key) return defaultValue ? static_cast<CFStringRef>(CFRetain(defaultValue)) : nullptr;
    // CFRetain does not accept null, so the fallback at the end needs an object even when the
    // caller gave no default.
    if (!defaultValue) defaultValue = CFSTR("");
    // The strings file is read and parsed again on each call; nothing is kept between lookups.
    rt::Owned<CFDictionaryRef> strings(CFBundleCopyStringsDictionaryForLocalization(bundle, table, localization));
    const void *value = nullptr;
    // The value found belongs to the dictionary, which is released on return, so it is retained
    // for the caller first. A missing table, another top-level type or an absent key leads to the
    // default.
    if (strings && CFGetTypeID(strings.get()) == CFDictionaryGetTypeID() &&
        CFDictionaryGetValueIfPresent(strings.get(), key, &value) && value)
        return static_cast<CFStringRef>(CFRetain(value));
    return static_cast<CFStringRef>(CFRetain(defaultValue));
}
