// Launch Services: item kinds, type and creator, extension and icon.
#include "FilesInternal.h"
#include "LaunchServicesInternal.h"

#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <sys/sysmacros.h>
#include <vector>

namespace xls {

namespace {

// Works out what a path names and fills an item record with its flags, type and creator, extension
// and icon file name. Both entry points reduce their argument to a path and a statx record and
// pass the pair to fill, which computes just the groups the request asks for. kindOf makes the
// central decision: the flags, the type lookup for folders and isApplication all rest on its
// result. No state is kept between calls, so the answers follow what is on disk at the time.
bool hasPackageExtension(const std::string &extension) {
    static const char *const known[] = {"app", "bundle", "framework", "plugin"};
    std::string e = lower(extension);
    return std::any_of(std::begin(known), std::end(known), [&](const char *k) { return e == k; });
}

// stat follows symbolic links, so a dangling link counts as absent, as does a path that cannot be
// reached for any other reason.
bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isMountRoot(const std::string &path, const struct statx &st) {
    if (path == "/") return true;
    // The attribute bit means something only when the mask says it is supported. If it is
    // unsupported or clear, the device numbers below decide.
    if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return true;
    struct statx parent;
    if (xfiles::statPath(xfiles::parentPath(path), parent) != noErr) return false;
    // A folder on another device than its parent is where a file system is mounted. Major and
    // minor must both be equal for the two to share one.
    return parent.stx_dev_major != st.stx_dev_major || parent.stx_dev_minor != st.stx_dev_minor;
}

UInt16 finderFlagsOf(const std::string &path) {
    // A failed read counts as no flags, so callers can test bits without handling an error.
    UInt8 info[32] = {};
    return XFinderInfoRead(path.c_str(), info) == noErr ? XFinderInfoFlags(info) : 0;
}

// The bundle's package type from its information property list or PkgInfo.
bool packageInfoOf(const std::string &path, OSType &type, OSType &creator) {
    // A null URL ends the test before CFBundle is called and leaves both outputs untouched, which
    // is why callers set them to 0 first.
    rt::Owned<CFURLRef> url(createURL(path, true));
    return url && CFBundleGetPackageInfoInDirectory(url.get(), &type, &creator);
}

OSType packageTypeOf(const std::string &path) {
    OSType type = 0, creator = 0;
    return packageInfoOf(path, type, creator) ? type : 0;
}

// The flags of the item's kind that a query asked for.
LSItemInfoFlags flagsFor(const std::string &path, const struct statx &st, LSRequestedInfo which) {
    // A query for none of the flag groups returns here and avoids the disk reads of kindOf.
    if (!(which & (kLSRequestBasicFlagsOnly | kLSRequestAppTypeFlags | kLSRequestAllFlags))) return 0;
    LSItemInfoFlags flags = kindOf(path, st);
    // With basic flags alone, an application still reports its container, package and application
    // bits, but the two finer application bits are removed.
    if (!(which & (kLSRequestAppTypeFlags | kLSRequestAllFlags)))
        flags &= ~LSItemInfoFlags(kLSItemInfoIsNativeApp | kLSItemInfoAppIsScriptable);
    return flags;
}

CFStringRef createString(const std::string &s) {
    // An empty string becomes a null reference, so an item without an extension leaves that field
    // null. A non-null result belongs to whoever receives the record.
    return s.empty() ? nullptr : CFStringCreateWithCString(kCFAllocatorDefault, s.c_str(), kCFStringEncodingUTF8);
}

OSStatus fill(const std::string &path, const struct statx &st, LSRequestedInfo which, LSItemInfoRecord *out) {
    // Holds the autoreleased dictionary from infoOf. The strings stored in the record are created
    // separately and outlive the pool.
    rt::AutoreleasePool pool;
    *out = LSItemInfoRecord{};
    out->flags = flagsFor(path, st, which);
    if (which & kLSRequestTypeCreator) typeAndCreatorOf(path, st, out->filetype, out->creator);
    if (which & kLSRequestExtension) out->extension = createString(extensionOf(path));
    if ((which & kLSRequestIconAndKind) && S_ISDIR(st.stx_mode))
        if (NSDictionary *info = infoOf(path))
            if (auto *icon = XCast<NSString>(info->objectForKey(XSTR("CFBundleIconFile"))))
                out->iconFileName = createString(icon->utf8());
    // Details that cannot be read leave their fields zero or null; they do not fail the query.
    return noErr;
}

} // namespace

std::string lower(std::string s) {
    // The parameter is unsigned because tolower is undefined for negative values other than EOF,
    // and bytes of UTF-8 text above 0x7F are negative where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool pathOfURL(CFURLRef url, std::string &path) {
    // The type check comes before any URL function because callers may pass an unchecked object,
    // such as an array element.
    if (!url || CFGetTypeID(url) != CFURLGetTypeID()) return false;
    rt::Owned<CFStringRef> scheme(CFURLCopyScheme(url));
    // A URL without a scheme is let through and treated as a path.
    if (scheme && !XBridge<NSString>(scheme.get())->isEqualToString(XSTR("file"))) return false;
    // A path too long for the buffer makes the conversion fail, which is reported as false.
    std::vector<UInt8> buffer(PATH_MAX + 1);
    if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(), CFIndex(buffer.size()))) return false;
    path.assign(reinterpret_cast<const char *>(buffer.data()));
    return !path.empty();
}

OSStatus itemOfRef(const FSRef *ref, std::string &path, struct statx &st) {
    if (!ref) return paramErr;
    return xfiles::resolve(ref, path, st);
}

std::string extensionOf(const std::string &path) {
    rt::AutoreleasePool pool;
    NSString *name = NSString::stringWithUTF8(xfiles::leafName(path));
    NSString *extension = name ? name->pathExtension() : nullptr;
    // The text is copied into the returned std::string before the pool drains and takes the
    // NSString with it.
    return extension ? extension->utf8() : std::string();
}

NSDictionary *infoOf(const std::string &bundle) {
    // The result is autoreleased, so a caller needs a pool in place for as long as it uses the
    // dictionary.
    NSString *path = NSString::stringWithUTF8(bundle + "/Contents/Info.plist");
    return path ? NSDictionary::dictionaryWithContentsOfFile(path) : nullptr;
}

LSItemInfoFlags kindOf(const std::string &path, const struct statx &st) {
    LSItemInfoFlags flags = 0;
    std::string name = xfiles::leafName(path);
    bool link = S_ISLNK(st.stx_mode);
    UInt16 finder = finderFlagsOf(path);
    // The length test keeps a lone "." from counting as hidden, while ".profile" does.
    if (name.size() > 1 && name[0] == '.') flags |= kLSItemInfoIsInvisible;
    if (finder & kIsInvisible) flags |= kLSItemInfoIsInvisible;
    // Whatever is not a directory leaves here, so it never gets the container, package or
    // application bits.
    if (!S_ISDIR(st.stx_mode)) {
        flags |= kLSItemInfoIsPlainFile;
        // A symbolic link sets both the symlink and alias bits; a Finder alias sets the alias bit
        // alone.
        if (link) flags |= kLSItemInfoIsSymlink | kLSItemInfoIsAliasFile;
        if (finder & kIsAlias) flags |= kLSItemInfoIsAliasFile;
        return flags;
    }
    flags |= kLSItemInfoIsContainer;
    if (isMountRoot(path, st)) flags |= kLSItemInfoIsVolume;
    std::string extension = extensionOf(path);
    // One sign is enough, and the stat comes last so that it runs only when needed. "Foo.plugin"
    // passes by name; a folder "Foo" needs the bundle bit or an Info.plist.
    bool package = hasPackageExtension(extension) || (finder & kHasBundle) || exists(path + "/Contents/Info.plist");
    if (!package) return flags;
    flags |= kLSItemInfoIsPackage;
    // The name settles it without reading package information: "X.app" is an application whatever
    // type it declares, and "Tool.bundle" is one if its type is APPL.
    if (lower(extension) == "app" || packageTypeOf(path) == XFourCC("APPL")) {
        flags |= kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;
        rt::AutoreleasePool pool;
        NSDictionary *info = infoOf(path);
        // The key may hold a boolean or number, or a string such as "YES", so the value is tried
        // as both classes.
        auto *scriptable = info ? XCast<NSNumber>(info->objectForKey(XSTR("NSAppleScriptEnabled"))) : nullptr;
        auto *scriptableText = info ? XCast<NSString>(info->objectForKey(XSTR("NSAppleScriptEnabled"))) : nullptr;
        if ((scriptable && scriptable->boolValue()) || (scriptableText && scriptableText->boolValue()))
            flags |= kLSItemInfoAppIsScriptable;
    }
    return flags;
}

void typeAndCreatorOf(const std::string &path, const struct statx &st, OSType &type, OSType &creator) {
    // Cleared first, so every early return below reports zeros.
    type = creator = 0;
    if (!S_ISDIR(st.stx_mode)) {
        UInt8 info[32] = {};
        if (XFinderInfoRead(path.c_str(), info) == noErr) {
            type = XFinderInfoFileType(info);
            creator = XFinderInfoCreator(info);
        }
        return;
    }
    LSItemInfoFlags kind = kindOf(path, st);
    // An ordinary folder has neither type nor creator and keeps the zeros.
    if (!(kind & kLSItemInfoIsPackage)) return;
    OSType packageType = 0, packageCreator = 0;
    if (packageInfoOf(path, packageType, packageCreator)) {
        type = packageType;
        creator = packageCreator == XFourCC("????") ? 0 : packageCreator;
    }
    // Reached by a bundle that kindOf accepted for its ".app" name although it declares no package
    // type.
    if ((kind & kLSItemInfoIsApplication) && type == 0) type = XFourCC("APPL");
}

bool isApplication(const std::string &path) {
    struct statx st;
    // The order matters: st holds a usable status only after statPath succeeds.
    return xfiles::statPath(path, st) == noErr && (kindOf(path, st) & kLSItemInfoIsApplication);
}

CFURLRef createURL(const std::string &path, bool isDirectory) {
    // The length is passed explicitly. The caller owns the URL and must check it for null.
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.data()),
                                                   CFIndex(path.size()), isDirectory);
}

} // namespace xls

extern "C" {

OSStatus LSCopyItemInfoForRef(const FSRef *inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord *outItemInfo) {
    if (!inItemRef || !outItemInfo) return paramErr;
    std::string path;
    struct statx st;
    if (OSStatus err = xls::itemOfRef(inItemRef, path, st); err != noErr) return err;
    return xls::fill(path, st, inWhichInfo, outItemInfo);
}

OSStatus LSCopyItemInfoForURL(CFURLRef inURL, LSRequestedInfo inWhichInfo, LSItemInfoRecord *outItemInfo) {
    if (!inURL || !outItemInfo) return paramErr;
    std::string path;
    // A URL that gives no file path is reported as unavailable data, not as a parameter error.
    if (!xls::pathOfURL(inURL, path)) return kLSDataUnavailableErr;
    struct statx st;
    if (OSErr err = xfiles::statPath(path, st); err != noErr) return err;
    return xls::fill(path, st, inWhichInfo, outItemInfo);
}

} // extern "C"
