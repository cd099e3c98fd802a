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

Boolean ProductInfoController::WriteInstallerPInfo() {
    const char *name = "WriteInstallerPInfo";
    product_info scratch;
    memset(&scratch, 0, sizeof scratch);
    const mode_t previousMask = umask(kWriteMask);

    if (!WriteProductInfo(&installerPInfo, &scratch)) {
        debug.Print("%s : WriteProductInfo()\n", name);
        umask(previousMask);
        return false;
    }
    if (applicationPath) {
        rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, applicationPath, kCFURLPOSIXPathStyle, false));
        if (!url) {
            debug.Print("%s : CFURLCreateWithFileSystemPath()\n", name);
            umask(previousMask);
            return true;
        }
        FSRef ref;
        tessaly_location location;
        UInt32 creator = 0;
        if (!CFURLGetFSRef(url.get(), &ref)) {
            debug.Print("%s : CFURLGetFSRef()\n", name);
        } else if (!GetApplicationLocation(ref, location)) {
            debug.Print("%s : FSGetCatalogInfo()\n", name);
        } else if (!CFBundleGetPackageInfoInDirectory(url.get(), nullptr, &creator)) {
            debug.Print("%s : CFBundleGetPackageInfoInDirectory()\n", name);
        } else if (!WriteProductPath(&installerPInfo, installerPInfo.name, &location, &creator)) {
            debug.Print("%s : WriteProductPath()\n", name);
        }
    }
    umask(previousMask);
    return true;
}
