/*
 * Converts between FSRefs, path or name strings, C strings and URLs by chaining a few basic steps.
 * The name and path getters produce a CFString, and the C-string variants pass that string to
 * allocInEncoding, which converts and releases it. A null from an earlier step travels through the
 * chain, so a failure anywhere ends as a null result. The reverse functions build an FSRef from a
 * path, a child name or a bundle, and succeed only for objects that exist, because an FSRef cannot
 * name a missing one.
 */
#include <Toolkit/XFSRefUtilities.h>

#include <Toolkit/XCFBundleUtilities.h>
#include <Toolkit/XCFStringUtilities.h>

#include <Runtime/Owned.h>

#include <cstdlib>

namespace {

// The string in the encoding, zero-terminated (free it); null when the
// encoding cannot hold it. Sized for the encoding, so that names and paths
// of characters taking three bytes each (CJK in UTF-8) convert too.
char *allocExact(CFStringRef string, CFStringEncoding encoding) {
    if (!string) return nullptr;
    // Three UTF-16 units in UTF-8 need at most 9 bytes, so the size passed is 9 + 1 = 10, the
    // extra byte being the terminator.
    return xtk::allocCString(string, encoding,
                             CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), encoding) + 1);
}

// The same of an owned string, which is released.
char *allocInEncoding(CFStringRef string, CFStringEncoding encoding) {
    rt::Owned<CFStringRef> owned(string);
    // The conversion finishes before owned leaves scope and releases the string. A null string
    // gives null here, so callers pass their copy results on unchecked.
    return allocExact(owned.get(), encoding);
}

} // namespace

CFStringRef FSCopyNameString(const FSRef *ref) {
    if (!ref) return nullptr;
    HFSUniStr255 name = {};
    if (FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) != noErr) return nullptr;
    // HFSUniStr255 counts its units and has no terminator, so the length has to be passed along.
    return CFStringCreateWithCharacters(kCFAllocatorDefault, name.unicode, name.length);
}

char *FSAllocNameCString(const FSRef *ref, CFStringEncoding encoding) {
    return allocInEncoding(FSCopyNameString(ref), encoding);
}

char *FSAllocPathUTF8String(const FSRef *ref) {
    if (!ref) return nullptr;
    UInt8 *buffer = static_cast<UInt8 *>(calloc(1025, 1));
    if (!buffer) return nullptr;
    // A path that does not fit the buffer makes the call fail, which gives null rather than a
    // shortened path.
    if (FSRefMakePath(ref, buffer, 1025) != noErr) {
        free(buffer);
        return nullptr;
    }
    return reinterpret_cast<char *>(buffer);
}

CFStringRef FSCopyPathString(const FSRef *ref) {
    char *path = FSAllocPathUTF8String(ref);
    if (!path) return nullptr;
    // The string keeps its own characters, so the C path can be freed at once.
    CFStringRef string = CFStringCreateWithFileSystemRepresentation(kCFAllocatorDefault, path);
    free(path);
    return string;
}

char *FSAllocPathCString(const FSRef *ref, CFStringEncoding encoding) {
    return allocInEncoding(FSCopyPathString(ref), encoding);
}

CFStringRef FSCopyPathStringOfStyle(const FSRef *ref, CFURLPathStyle style) {
    if (!ref) return nullptr;
    rt::Owned<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, ref));
    return url ? CFURLCopyFileSystemPath(url.get(), style) : nullptr;
}

char *FSAllocPathCStringOfStyle(const FSRef *ref, CFURLPathStyle style, CFStringEncoding encoding) {
    return allocInEncoding(FSCopyPathStringOfStyle(ref, style), encoding);
}

Boolean FSMakeFromPosixPath(CFStringRef path, FSRef *out) {
    if (!path || !out) return false;
    const CFIndex size = CFStringGetMaximumSizeOfFileSystemRepresentation(path);
    char *bytes = static_cast<char *>(malloc(size_t(size)));
    if (!bytes) return false;
    // A path that cannot be converted is turned into paramErr, so both outcomes share the one free
    // below.
    OSStatus err = CFStringGetFileSystemRepresentation(path, bytes, size)
                       ? FSPathMakeRef(reinterpret_cast<const UInt8 *>(bytes), out, nullptr)
                       : OSStatus(paramErr);
    free(bytes);
    return err == noErr;
}

Boolean FSMakeFromPathString(CFStringRef path, CFURLPathStyle style, Boolean isDirectory, FSRef *out) {
    if (!path || !out) return false;
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, style, isDirectory));
    // isDirectory only shapes the URL; the object must still exist for CFURLGetFSRef to succeed.
    return url && CFURLGetFSRef(url.get(), out);
}

Boolean FSGetChild(const FSRef *folder, FSRef *out, CFStringRef name) {
    if (!folder || !out || !name) return false;
    HFSUniStr255 unicode;
    if (!CFStringGetHFSUniStr255(name, &unicode)) return false;
    return FSMakeFSRefUnicode(folder, unicode.length, unicode.unicode, kTextEncodingUnknown, out) == noErr;
}

Boolean FSBundleGetExecutableFSRef(const FSRef *bundle, FSRef *out) {
    if (!bundle || !out) return false;
    rt::Owned<CFBundleRef> object(CFBundleCreateFromFSRef(bundle));
    // An FSRef is a plain value, so out stays usable after the bundle object is released.
    return object && CFBundleGetExecutableFSRef(object.get(), out);
}

Boolean CFURLIsExist(CFURLRef url) {
    FSRef ref;
    // The reference is thrown away; being able to make one is the test of existence.
    return url && CFURLGetFSRef(url, &ref);
}

CFStringRef CFURLCopyPosixPath(CFURLRef url) {
    FSRef ref;
    if (!url || !CFURLGetFSRef(url, &ref)) return nullptr;
    rt::Owned<CFURLRef> again(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref));
    return again ? CFURLCopyFileSystemPath(again.get(), kCFURLPOSIXPathStyle) : nullptr;
}
