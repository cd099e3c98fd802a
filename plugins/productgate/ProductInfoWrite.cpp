// Recording the installed product after the installation.
#include "ProductInfoController.h"

#include <Carbon/Files.h>
#include <CoreFoundation/CFBundle.h>
#include <Runtime/Owned.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Nothing that the write creates is executable or searchable.
constexpr mode_t kWriteMask = 0111;

// The application's location as the registry takes it: its path and its
// identity in the catalog. False when the catalog does not give them.
bool GetApplicationLocation(const FSRef &ref, tessaly_location &location) {
    FSCatalogInfo info;
    if (FSGetCatalogInfo(&ref, kFSCatInfoVolume | kFSCatInfoParentDirID | kFSCatInfoNodeID, &info, nullptr, nullptr,
                         nullptr) != noErr)
        return false;
    memset(&location, 0, sizeof location);
    location.volume = info.volume;
    location.parent_id = info.parentDirID;
    location.node_id = info.nodeID;
    return FSRefMakePath(&ref, reinterpret_cast<UInt8 *>(location.path), sizeof location.path) == noErr;
}

} // namespace

// The application's place is looked up first, so that the record and the
// place are written in one registry transaction: a failure or a kill leaves
// the old record with its old place, or the new record with the new one.
Boolean ProductInfoController::WriteInstallerPInfo() {
    const char *name = "WriteInstallerPInfo";
    product_info scratch;
    memset(&scratch, 0, sizeof scratch);
    const mode_t previousMask = umask(kWriteMask);

    tessaly_location location;
    UInt32 creator = 0;
    bool located = false;
    if (applicationPath) {
        rt::Owned<CFURLRef> url(
            CFURLCreateWithFileSystemPath(nullptr, applicationPath.get(), kCFURLPOSIXPathStyle, false));
        FSRef ref;
        if (!url) {
            debug.Print("%s : CFURLCreateWithFileSystemPath()\n", name);
        } else if (!CFURLGetFSRef(url.get(), &ref)) {
            debug.Print("%s : CFURLGetFSRef()\n", name);
        } else if (!GetApplicationLocation(ref, location)) {
            debug.Print("%s : FSGetCatalogInfo()\n", name);
        } else if (!CFBundleGetPackageInfoInDirectory(url.get(), nullptr, &creator)) {
            debug.Print("%s : CFBundleGetPackageInfoInDirectory()\n", name);
        } else {
            located = true;
        }
    }

    const bool written = WriteProductRecord(&installerPInfo, &scratch, installerPInfo.name,
                                            located ? &location : nullptr, located ? &creator : nullptr);
    if (!written) debug.Print("%s : WriteProductInfo()\n", name);
    umask(previousMask);
    return written;
}
