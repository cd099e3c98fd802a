/*
 * Converts between path strings and FSRefs, and reads or writes catalog records through them. The
 * catalog functions first resolve the path with getFSRef and answer NO when that fails.
 * logicalSize builds on them: it asks XStringLaunchServices whether the path is a container, then
 * takes the fork sizes of the one item or adds up those of the items below.
 */
#include <Toolkit/XStringFiles.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XStringLaunchServices.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSFileManager.h>

#include <cstring>

namespace XStringFiles {

BOOL getFSRef(const NSString *path, FSRef *out) {
    if (!path || !out) return NO;
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path->fileSystemRepresentation()), out, nullptr) == noErr;
}

NSString *initWithFSRef(NSString *receiver, const FSRef *ref) {
    if (!receiver) return nil;
    UInt8 buffer[1025] = {};
    // An empty path counts as failure too. initFailed gives up the receiver, so a caller must go
    // on with the returned value, not the pointer it passed in.
    if (!ref || FSRefMakePath(ref, buffer, sizeof buffer) != noErr || buffer[0] == 0) {
        return rt::initFailed(receiver);
    }
    const char *bytes = reinterpret_cast<const char *>(buffer);
    return receiver->initWithString(NSString::stringWithFileSystemRepresentation(bytes, strlen(bytes)));
}

NSString *stringWithFSRef(Class receiver, const FSRef *ref) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithFSRef(made, ref)) : nil;
}
NSString *stringWithFSRef(const FSRef *ref) { return stringWithFSRef(NSString::class_(), ref); }

BOOL getFSCatalogInfo(const NSString *path, FSCatalogInfo *info, FSCatalogInfoBitmap bitmap) {
    if (!info) return NO;
    // FSGetCatalogInfo fills just the fields that bitmap names; zeroing first makes the others
    // read as 0.
    memset(info, 0, sizeof *info);
    FSRef ref;
    if (!getFSRef(path, &ref)) return NO;
    return FSGetCatalogInfo(&ref, bitmap, info, nullptr, nullptr, nullptr) == noErr;
}

BOOL setFSCatalogInfo(const NSString *path, const FSCatalogInfo *info, FSCatalogInfoBitmap bitmap) {
    if (!info) return NO;
    FSRef ref;
    if (!getFSRef(path, &ref)) return NO;
    return FSSetCatalogInfo(&ref, bitmap, info) == noErr;
}

namespace {
unsigned long long forkSizes(const NSString *path) {
    FSCatalogInfo info;
    if (!getFSCatalogInfo(path, &info, kFSCatInfoGettableInfo)) return 0;
    return info.dataLogicalSize + info.rsrcLogicalSize;
}
} // namespace

unsigned long long logicalSize(const NSString *path) {
    if (!path) return 0;
    if (!XStringLaunchServices::isContainer(path)) return forkSizes(path);
    unsigned long long total = 0;
    NSArray *subpaths = NSFileManager::defaultManager()->subpathsAtPath(path);
    if (!subpaths) return 0;
    // The subpaths reach into subfolders and are relative to path, hence the join. An item that
    // cannot be read adds 0 without ending the sum: 120, unreadable, 30 gives 150.
    for (id o : *subpaths)
        if (auto *sub = XCast<NSString>(o)) total += forkSizes(path->stringByAppendingPathComponent(sub));
    return total;
}

NSNumber *logicalSizeNumber(const NSString *path) { return NSNumber::numberWithUnsignedLongLong(logicalSize(path)); }

} // namespace XStringFiles
