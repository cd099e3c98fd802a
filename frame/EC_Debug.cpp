/*
 * Looks for a "_DEBUG" marker in three places and lets debug messages through when one of them has
 * it. The EC_Debug constructor runs the checks and keeps the answer in debugOn, which Print tests
 * on each call, so a marker added later does not affect an existing object. A check that cannot
 * reach its place names the failed call on standard error and answers false, so the next one is
 * still tried.
 */
#include "EC_Debug.h"

#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <cstdarg>
#include <cstdio>

namespace {

void failed(const char *function, const char *call) { fprintf(stderr, "%s : %s()\n", function, call); }

// Whether an item called "_DEBUG" exists in the folder of the URL.
Boolean debugItemExists(const char *function, CFURLRef folder) {
    rt::Owned<CFURLRef> item(CFURLCreateCopyAppendingPathComponent(nullptr, folder, CFSTR("_DEBUG"), false));
    if (!item) {
        failed(function, "CFURLCreateCopyAppendingPathComponent");
        return false;
    }
    FSRef ref;
    // An FSRef can only be made for an item that exists, so success is the answer and the ref
    // itself goes unused. A file and a folder count alike.
    return CFURLGetFSRef(item.get(), &ref);
}

} // namespace

Boolean GetDebugFlagFromInstallersInfoPlist() {
    const char *name =
        X_FRAME_NAME("GetDebugFlagFromInstallersInfoPlist", "Boolean GetDebugFlagFromInstallersInfoPlist()");
    CFBundleRef main = CFBundleGetMainBundle();
    // Borrowed from the bundle under the Get rule, so it is not released here.
    CFDictionaryRef info = main ? CFBundleGetInfoDictionary(main) : nullptr;
    if (!info) {
        failed(name, "CFBundleGetInfoDictionary");
        return false;
    }
    // Any value counts, false included.
    return CFDictionaryContainsKey(info, CFSTR("_DEBUG"));
}

Boolean GetDebugFlagFromInstallerDirectory() {
    const char *name =
        X_FRAME_NAME("GetDebugFlagFromInstallerDirectory", "Boolean GetDebugFlagFromInstallerDirectory()");
    CFBundleRef main = CFBundleGetMainBundle();
    // With no main bundle the URL stays null, and both cases end in the failure below.
    rt::Owned<CFURLRef> bundleURL(main ? CFBundleCopyBundleURL(main) : nullptr);
    if (!bundleURL) {
        failed(name, "CFBundleCopyBundleURL");
        return false;
    }
    // For /Volumes/CD/Installer.app this gives /Volumes/CD/, so the marker is looked for beside
    // the application and not inside it.
    rt::Owned<CFURLRef> folder(CFURLCreateCopyDeletingLastPathComponent(nullptr, bundleURL.get()));
    if (!folder) {
        failed(name, "CFURLCreateCopyDeletingLastPathComponent");
        return false;
    }
    return debugItemExists(name, folder.get());
}

Boolean GetDebugFlagFromHomeDirectory() {
    const char *name = X_FRAME_NAME("GetDebugFlagFromHomeDirectory", "Boolean GetDebugFlagFromHomeDirectory()");
    FSRef home;
    if (FSFindFolder(kUserDomain, kRootFolderType, kDontCreateFolder, &home) != noErr) {
        failed(name, "FSFindFolder");
        return false;
    }
    rt::Owned<CFURLRef> homeURL(CFURLCreateFromFSRef(nullptr, &home));
    if (!homeURL) {
        failed(name, "CFURLCreateFromFSRef");
        return false;
    }
    return debugItemExists(name, homeURL.get());
}

EC_Debug::EC_Debug() : debugOn(false) {
    // Once one check answers true the later ones do not run, so their failure messages do not
    // appear either.
    debugOn = GetDebugFlagFromInstallersInfoPlist() || GetDebugFlagFromInstallerDirectory() ||
              GetDebugFlagFromHomeDirectory();
}

EC_Debug::~EC_Debug() { debugOn = false; }

void EC_Debug::Print(const char *format, ...) const {
    if (!debugOn) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}
