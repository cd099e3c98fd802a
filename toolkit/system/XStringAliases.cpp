/*
 * Converts between paths and alias records, and combines both in a dictionary from which a path
 * can be recovered later. Saving runs from path to file reference to alias handle to bytes;
 * restoring runs the same chain backwards. The init functions consume an allocated receiver, which
 * they release on failure, and the string functions wrap them with allocation and autorelease.
 * Alias handles are plain Memory Manager blocks, so HandleHolder disposes of them within a call.
 */
#include <Toolkit/XStringAliases.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XLog.h>
#include <Toolkit/XStringFileManager.h>
#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringLaunchServices.h>

#include <Carbon/MacMemory.h>
#include <Runtime/NSException.h>

namespace XStringAliases {
namespace {

// Disposes of a handle on every way out.
struct HandleHolder {
    AliasHandle handle = nullptr;
    ~HandleHolder() {
        if (handle) DisposeHandle(reinterpret_cast<Handle>(handle));
    }
};

} // namespace

AliasHandle aliasHandle(const NSString *path) {
    FSRef ref;
    if (!path || !XStringFiles::getFSRef(path->stringByExpandingTildeInPath(), &ref)) return nullptr;
    AliasHandle alias = nullptr;
    if (FSNewAlias(nullptr, &ref, &alias) != noErr) {
        // A handle delivered along with an error is still disposed of here.
        if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
        return nullptr;
    }
    return alias;
}

NSData *aliasData(const NSString *path) {
    HandleHolder alias{aliasHandle(path)};
    if (!alias.handle) return nil;
    Size size = GetHandleSize(reinterpret_cast<Handle>(alias.handle));
    // GetHandleSize reports failure as a size of 0, so both the size and MemError are checked.
    if (size <= 0 || MemError() != noErr) return nil;
    // The bytes are copied into the data object before the holder disposes of the handle.
    return NSData::dataWithBytes(*reinterpret_cast<Handle>(alias.handle), NSUInteger(size));
}

NSString *initWithAliasData(NSString *receiver, const NSData *data) {
    if (!receiver) return nil;
    if (!data || data->length() == 0) return rt::initFailed(receiver);
    HandleHolder alias;
    Handle copy = nullptr;
    // Resolving needs a handle, so the bytes are copied into a new one; the caller's data is not
    // modified.
    if (PtrToHand(data->bytes(), &copy, long(data->length())) != noErr || MemError() != noErr || !copy)
        return rt::initFailed(receiver);
    alias.handle = reinterpret_cast<AliasHandle>(copy);
    FSRef target;
    Boolean changed = false;
    if (FSResolveAliasWithMountFlags(nullptr, alias.handle, &target, &changed, 0) != noErr)
        return rt::initFailed(receiver);
    return XStringFiles::initWithFSRef(receiver, &target);
}

NSString *stringWithAliasData(Class receiver, const NSData *data) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithAliasData(made, data)) : nil;
}
NSString *stringWithAliasData(const NSData *data) { return stringWithAliasData(NSString::class_(), data); }

NSString *stringByResolveAliasFile(NSString *path) {
    // Each failure from here on returns the path unchanged, so callers can use the result without
    // a nil check unless they passed nil.
    if (!path || !XStringLaunchServices::isAlias(path)) return path;
    FSRef ref;
    if (!XStringFiles::getFSRef(path, &ref)) return path;
    Boolean folder = false, aliased = false;
    // The reference is replaced in place by the target, and true makes the call follow an alias
    // that points to another alias.
    if (FSResolveAliasFileWithMountFlags(&ref, true, &folder, &aliased, 0) != noErr) return path;
    NSString *target = XStringFiles::stringWithFSRef(&ref);
    return target ? target : path;
}

NSDictionary *storeableDictionary(const NSString *path) {
    try {
        NSData *alias = aliasData(path);
        // This also covers a nil path, for which aliasData returns nil, so path can be used below.
        if (!alias) return nil;
        NSMutableDictionary *d = NSMutableDictionary::dictionary();
        d->setObject(path->stringByAbbreviatingWithTildeInPath(), XSTR("Path"));
        d->setObject(alias, XSTR("Alias"));
        return d;
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {"-[NSString(XStringAliases) storeableDictionary]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return nil;
    }
}

NSString *initWithStoreableDictionary(NSString *receiver, const NSDictionary *dictionary, BOOL resolveAliasFirst) {
    if (!receiver) return nil;
    if (!dictionary) return rt::initFailed(receiver);
    NSString *stored = XCast<NSString>(dictionary->objectForKey(XSTR("Path")));
    NSString *path = stored ? stored->stringByExpandingTildeInPath() : nil;
    // Resolved in every case, also when the path is then preferred.
    NSData *aliasBytes = XCast<NSData>(dictionary->objectForKey(XSTR("Alias")));
    // Holds the resolved string until the end of the function, because chosen may merely borrow
    // it.
    rt::Owned<NSString *> resolved(aliasBytes ? initWithAliasData(NSString::alloc(), aliasBytes) : nil);
    const bool pathExists = path && XStringFileManager::exists(path);
    NSString *chosen = nil;
    if (resolveAliasFirst)
        chosen = resolved ? resolved.get() : (pathExists ? path : nil);
    else
        chosen = pathExists ? path : resolved.get();
    if (!chosen) return rt::initFailed(receiver);
    return receiver->initWithString(chosen);
}

NSString *stringWithStoreableDictionary(Class receiver, const NSDictionary *dictionary, BOOL resolveAliasFirst) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithStoreableDictionary(made, dictionary, resolveAliasFirst)) : nil;
}
NSString *stringWithStoreableDictionary(const NSDictionary *dictionary, BOOL resolveAliasFirst) {
    return stringWithStoreableDictionary(NSString::class_(), dictionary, resolveAliasFirst);
}

} // namespace XStringAliases
