/*
 * Answers questions about a path through Launch Services, and opens items. The kind tests all go
 * through isLSItemInfoRecordFlagOn, which keeps the flags of the last string in two globals, so
 * several tests on one string object need one successful lookup. The type and creator functions
 * call getLSItemInfoRecord directly and leave that cache alone. launchWithLaunchFlags uses a kind
 * test to decide how to fill its launch spec.
 */
#include <Toolkit/XStringLaunchServices.h>

#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringOSType.h>

#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <utility>

namespace XStringLaunchServices {

const NSString *gLSLatestLSSelf = nullptr;
LSItemInfoRecord gLSLatestLSItemInfoRecord = {};

BOOL launchWithLaunchFlags(const NSString *path, LSLaunchFlags flags) {
    FSRef ref;
    if (!XStringFiles::getFSRef(path, &ref)) return NO;
    LSLaunchFSRefSpec spec = {};
    if (isApplication(path)) {
        // With appRef set and no documents the application itself is started; with a document and
        // no appRef Launch Services picks the application. The spec holds pointers to ref, which
        // must outlive the open call.
        spec.appRef = &ref;
    } else {
        spec.numDocs = 1;
        spec.itemRefs = &ref;
    }
    spec.launchFlags = flags;
    return LSOpenFromRefSpec(&spec, nullptr) == noErr ? YES : NO;
}

NSString *applicationOfRole(const NSString *path, LSRolesMask roles) {
    FSRef ref, app;
    if (!XStringFiles::getFSRef(path, &ref)) return nil;
    if (LSGetApplicationForItem(&ref, roles, &app, nullptr) != noErr) return nil;
    return XStringFiles::stringWithFSRef(&app);
}

BOOL getLSItemInfoRecord(const NSString *path, LSItemInfoRecord *record, LSRequestedInfo which) {
    if (!record) return NO;
    *record = LSItemInfoRecord{};
    if (!path) return NO;
    NSString *expanded = path->stringByExpandingTildeInPath();
    rt::Owned<CFURLRef> url(expanded ? CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(expanded),
                                                                     kCFURLPOSIXPathStyle, false)
                                     : nullptr);
    if (url && LSCopyItemInfoForURL(url.get(), which, record) == noErr) return YES;
    // What a failed copy may have left behind belongs to us.
    rt::Owned<CFStringRef> extension(std::exchange(record->extension, nullptr));
    // The exchange leaves null in the record while the Owned local releases the string, so the
    // caller is not left with a dangling pointer.
    rt::Owned<CFStringRef> iconFileName(std::exchange(record->iconFileName, nullptr));
    return NO;
}

OSType HFSFileType(const NSString *path) {
    LSItemInfoRecord record;
    // The result can be ignored: the record is zeroed before the lookup, so a null path gives 0.
    // Type and creator alone bring no strings to release.
    getLSItemInfoRecord(path, &record, kLSRequestTypeCreator);
    return record.filetype;
}

NSString *HFSFileTypeString(const NSString *path) { return XStringOSType::stringWithOSType(HFSFileType(path)); }

OSType HFSCreator(const NSString *path) {
    LSItemInfoRecord record;
    getLSItemInfoRecord(path, &record, kLSRequestTypeCreator);
    return record.creator;
}

NSString *HFSCreatorString(const NSString *path) { return XStringOSType::stringWithOSType(HFSCreator(path)); }

BOOL isLSItemInfoRecordFlagOn(const NSString *path, LSItemInfoFlags mask, BOOL defaultResult) {
    // A null path answers NO even when defaultResult is YES, so isPlainFile(nullptr) is NO.
    if (!path) return NO;
    if (path != gLSLatestLSSelf) {
        // The lookup overwrites the shared record, so the cache is marked empty first and claimed
        // again after success. Otherwise a failed lookup would leave the old string paired with a
        // zeroed record. The key is the pointer, not the text: an equal string in another object
        // is looked up anew.
        gLSLatestLSSelf = nullptr;
        if (!getLSItemInfoRecord(path, &gLSLatestLSItemInfoRecord, kLSRequestAllFlags)) return defaultResult;
        gLSLatestLSSelf = path;
    }
    // A mask of several bits needs all of them: flags 5 with mask 4 is YES, with mask 6 NO.
    return (gLSLatestLSItemInfoRecord.flags & mask) == mask ? YES : NO;
}

BOOL isPlainFile(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsPlainFile, YES); }
BOOL isPackage(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsPackage, NO); }
BOOL isApplication(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsApplication, NO); }
BOOL isContainer(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsContainer, NO); }
BOOL isAlias(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsAliasFile, NO); }
BOOL isSymbolicLink(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsSymlink, NO); }
BOOL isInvisible(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsInvisible, NO); }
BOOL isVolume(const NSString *path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsVolume, NO); }

BOOL isDirectory(const NSString *path) { return isContainer(path) && !isVolume(path) ? YES : NO; }

// A package that is also a container passes isDirectory but not this test. When the kind cannot be
// obtained, the first two tests pass and isContainer gives the NO.
BOOL isFolder(const NSString *path) { return !isPackage(path) && !isVolume(path) && isContainer(path) ? YES : NO; }

} // namespace XStringLaunchServices
