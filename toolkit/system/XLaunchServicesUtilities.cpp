/*
 * Opens URLs through Launch Services and answers yes-or-no questions about file-system items. Both
 * openers fill an LSLaunchURLSpec: one names the URL as the application to launch, the other as an
 * item to open. The item tests all go through FSIsLSItemInfoRecordFlagOn, which compares a mask
 * with the item's flags.
 */
#include <Toolkit/XLaunchServicesUtilities.h>

#include <CoreFoundation/CFArray.h>
#include <Runtime/Owned.h>

const FSRef *gLatestFSRef = nullptr;
LSItemInfoRecord gLatestLSItemInfoRecord = {};

extern "C" {

Boolean LSLaunchURLWithLaunchFlags(CFURLRef url, LSLaunchFlags flags) {
    if (!url) return false;
    LSLaunchURLSpec spec = {};
    spec.appURL = url;
    spec.launchFlags = flags;
    return LSOpenFromURLSpec(&spec, nullptr) == noErr;
}

Boolean CFURLOpenWithLSLaunchFlags(CFURLRef url, LSLaunchFlags flags) {
    if (!url || CFGetTypeID(url) != CFURLGetTypeID()) return false;
    const void *values[] = {url};
    rt::Owned<CFArrayRef> items(CFArrayCreate(kCFAllocatorDefault, values, 1, &kCFTypeArrayCallBacks));
    if (!items) return false;
    LSLaunchURLSpec spec = {};
    // With appURL left null, Launch Services picks the preferred application for the item.
    spec.itemURLs = items.get();
    spec.launchFlags = flags;
    return LSOpenFromURLSpec(&spec, nullptr) == noErr;
}

Boolean FSIsLSItemInfoRecordFlagOn(const FSRef *ref, LSItemInfoFlags mask, Boolean defaultResult) {
    if (!ref) return defaultResult;
    if (ref != gLatestFSRef) {
        gLatestFSRef = nullptr;
        if (LSCopyItemInfoForRef(ref, kLSRequestAllFlags, &gLatestLSItemInfoRecord) != noErr) return defaultResult;
        gLatestFSRef = ref;
    }
    // Every bit of the mask must be set: flags 0b0101 satisfy mask 0b0100 but not 0b0110.
    return (gLatestLSItemInfoRecord.flags & mask) == mask;
}

Boolean FSIsInvisible(const FSRef *ref) { return FSIsLSItemInfoRecordFlagOn(ref, kLSItemInfoIsInvisible, false); }
Boolean FSIsContainer(const FSRef *ref) { return FSIsLSItemInfoRecordFlagOn(ref, kLSItemInfoIsContainer, false); }
Boolean FSIsPackage(const FSRef *ref) { return FSIsLSItemInfoRecordFlagOn(ref, kLSItemInfoIsPackage, false); }
Boolean FSIsVolume(const FSRef *ref) { return FSIsLSItemInfoRecordFlagOn(ref, kLSItemInfoIsVolume, false); }

// A package counts as a directory here but not as a folder below; volumes are neither.
Boolean FSIsDirectory(const FSRef *ref) { return FSIsContainer(ref) && !FSIsVolume(ref); }

Boolean FSIsFolder(const FSRef *ref) { return !FSIsPackage(ref) && !FSIsVolume(ref) && FSIsContainer(ref); }

} // extern "C"
