// DockController: configuration, the Dock's lists, matching by alias and the
// editing pass.
#include "DockController.h"
#include "PropertyListFile.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPreferences.h>

namespace {

const CFStringRef kDockDomain = CFSTR("com.apple.dock");
const CFStringRef kPersistentApps = CFSTR("persistent-apps");
const CFStringRef kPersistentOthers = CFSTR("persistent-others");

// The caller owns the result, which is null when the key is not set. User and host must stay the
// same as in the CFPreferencesSetValue call of DockArrayControlCore, or the list would be read
// from one place and written to another.
CFPropertyListRef CopyDockValue(CFStringRef key) {
    return CFPreferencesCopyValue(key, kDockDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

// tile-data → file-data → _CFURLAliasData, when every step is there and of its type.
CFDataRef GetTileAliasData(CFTypeRef tile) {
    // Null has to be ruled out first, because CFGetTypeID needs a real object.
    if (!tile || CFGetTypeID(tile) != CFDictionaryGetTypeID()) return nullptr;
    CFDictionaryRef tileData = GetDictionaryValue(static_cast<CFDictionaryRef>(tile), CFSTR("tile-data"));
    CFDictionaryRef fileData = tileData ? GetDictionaryValue(tileData, CFSTR("file-data")) : nullptr;
    return fileData ? static_cast<CFDataRef>(GetValueOfType(fileData, CFSTR("_CFURLAliasData"), CFDataGetTypeID()))
                    : nullptr;
}

// An alias handle owned for one scope.
struct AliasHolder {
    Handle handle = nullptr;
    // Frees the handle on each way out of the scope, including the continue in ArrayValidation's
    // loop.
    ~AliasHolder() {
        if (handle) DisposeHandle(handle);
    }
};

} // namespace

DockController::DockController() {
    // When setup fails, ready stays false and the editing methods return false before they touch a
    // list.
    if (SetupInstance())
        ready = true;
    else
        debug.Print("%s : SetupInstance()\n", "DockController::DockController()");
}

Boolean DockController::SetupInstance() {
    const char *name = "Boolean DockController::SetupInstance()";
    CFBundleRef main = CFBundleGetMainBundle();
    rt::Owned<CFURLRef> url(
        main ? CFBundleCopyResourceURL(main, CFSTR("DockController"), CFSTR("plist"), CFSTR("Configuration"))
             : nullptr);
    if (!url) {
        debug.Print("%s : CFBundleCopyResourceURL()\n", name);
        return false;
    }
    rt::Owned<CFDictionaryRef> configuration;
    if (!GetURLContentToDictionary(url.get(), configuration.out())) {
        debug.Print("%s : GetURLContentToDictionary()\n", name);
        return false;
    }
    const void *target = nullptr;
    if (!CFDictionaryGetValueIfPresent(configuration.get(), CFSTR("Target"), &target) || !target ||
        CFGetTypeID(target) != CFArrayGetTypeID()) {
        debug.Print("%s : CFDictionaryGetValueIfPresent()\n", name);
        return false;
    }
    // The array is borrowed from configuration, which goes away when this method returns, so
    // targets needs a reference of its own.
    targets.assign(static_cast<CFArrayRef>(target));
    if (!targets) {
        debug.Print("%s : CFRetain()\n", name);
        return false;
    }
    // A list that is there but no array counts as missing.
    rt::Owned<CFPropertyListRef> apps(CopyDockValue(kPersistentApps));
    // take hands the reference over, so that apps and dockApps do not both release it. A value of
    // another type stays with apps and is released there.
    if (apps && CFGetTypeID(apps.get()) == CFArrayGetTypeID()) dockApps.reset(static_cast<CFArrayRef>(apps.take()));
    if (!dockApps) {
        debug.Print("%s : CFPreferencesCopyValue()\n", name);
        return false;
    }
    rt::Owned<CFPropertyListRef> others(CopyDockValue(kPersistentOthers));
    if (others && CFGetTypeID(others.get()) == CFArrayGetTypeID())
        dockOthers.reset(static_cast<CFArrayRef>(others.take()));
    // A missing persistent-others list fails the setup too, although the editing pass below
    // changes persistent-apps alone.
    if (!dockOthers) {
        debug.Print("%s : CFPreferencesCopyValue()\n", name);
        return false;
    }
    return true;
}

Boolean DockController::GetURLContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary) {
    const char *name = "Boolean DockController::GetURLContentToDictionary(const __CFURL*, const __CFDictionary**)";
    *dictionary = nullptr;
    if (!url) return false;
    PropertyListFailure failure;
    rt::Owned<CFStringRef> error;
    *dictionary = CopyDictionaryAtURL(url, failure, error.out());
    // The failure kind only picks the message; the return value depends on the dictionary alone.
    if (failure == PropertyListFailure::Read) debug.Print("%s : CFURLCreateDataAndPropertiesFromResource()\n", name);
    if (failure == PropertyListFailure::Parse) debug.Print("%s : CFPropertyListCreateFromXMLData()\n", name);
    return *dictionary != nullptr;
}

Boolean DockController::MakeWorkingList(const char *name) {
    // Each pass starts from the list as it was read at setup, not from the result of an earlier
    // pass, and dockApps itself is never edited. The 0 sets no limit on the size, so tiles can be
    // added.
    workingList.reset(CFArrayCreateMutableCopy(nullptr, 0, dockApps.get()));
    if (!workingList) {
        debug.Print("%s : CFArrayCreateMutableCopy()\n", name);
        return false;
    }
    return true;
}

Boolean DockController::AppendTargetsToAppsArray() {
    if (!ready || !MakeWorkingList("Boolean DockController::AppendTargetsToAppsArray()")) return false;
    return DockArrayControlCore(true, true);
}

Boolean DockController::RemoveTargetsFromAppsArray() {
    if (!ready || !MakeWorkingList("Boolean DockController::RemoveTargetsFromAppsArray()")) return false;
    return DockArrayControlCore(true, false);
}

// Edits the working list for each target, then stores it and restarts the Dock. True means that
// something changed, was written and the Dock was told to restart; false can also mean that there
// was nothing to do.
Boolean DockController::DockArrayControlCore(Boolean remove, Boolean append) {
    const char *name = "Boolean DockController::DockArrayControlCore(Boolean, Boolean)";
    if (!ready || !workingList) return false;
    bool changed = false;
    CFIndex count = CFArrayGetCount(targets.get());
    for (CFIndex i = 0; i < count; ++i) {
        const void *element = CFArrayGetValueAtIndex(targets.get(), i);
        if (!element || CFGetTypeID(element) != CFStringGetTypeID()) {
            debug.Print("%s : CFArrayGetValueAtIndex()\n", name);
            continue;
        }
        CFStringRef target = static_cast<CFStringRef>(element);
        // Each target starts from the end: a new application goes to the end
        // of the Dock, not to the place of an earlier target's tile.
        CFIndex position = -1;
        // position is set only on a match, so the new tile takes the old one's place: with tiles
        // A, T, B and target T it becomes 1, the removal leaves A, B, and the new tile goes in at
        // 1. Without a match it stays -1.
        if (remove && ArrayValidation(target, &position)) {
            CFArrayRemoveValueAtIndex(workingList.get(), position);
            changed = true;
        }
        if (append) {
            if (AppendNewTileToDockArray(target, position))
                changed = true;
            else
                debug.Print("%s : AppendNewTileToDockArray()\n", name);
        }
    }
    // With no change, neither the preferences nor the running Dock is touched.
    if (!changed) return false;
    CFPreferencesSetValue(kPersistentApps, workingList.get(), kDockDomain, kCFPreferencesCurrentUser,
                          kCFPreferencesAnyHost);
    // The order matters from here on. The new list must be flushed out of this process before the
    // Dock restarts, or the Dock could start with the old one, and the file's owner and mode are
    // set after the write that may replace the file.
    if (!CFPreferencesSynchronize(kDockDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost)) return false;
    CorrectPrivileges();
    if (RestartDock() == noErr) return true;
    // By now the new list is already stored, so this false does not mean that the Dock's
    // preferences are unchanged.
    debug.Print("%s : RestartDock()\n", name);
    return false;
}

// Compares files, not paths: each tile's alias is resolved to an FSRef and held against the
// target's, so an application that was moved can still match through its alias.
Boolean DockController::ArrayValidation(CFStringRef target, CFIndex *position) {
    const char *name = "Boolean DockController::ArrayValidation(const __CFString*, CFIndex*)";
    // The last argument marks the path as a directory, which an application bundle is.
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, target, kCFURLPOSIXPathStyle, true));
    if (!url) {
        debug.Print("%s : CFURLCreateWithFileSystemPath()\n", name);
        return false;
    }
    FSRef targetRef;
    // An FSRef exists only for something on disk, so a target that is not installed is never found
    // and its tile stays in the list.
    if (!CFURLGetFSRef(url.get(), &targetRef)) {
        debug.Print("%s : CFURLGetFSRef()\n", name);
        return false;
    }
    bool found = false;
    CFIndex count = CFArrayGetCount(workingList.get());
    for (CFIndex i = 0; i < count; ++i) {
        CFDataRef data = GetTileAliasData(CFArrayGetValueAtIndex(workingList.get(), i));
        if (!data) continue;
        AliasHolder alias;
        FSRef tileRef;
        Boolean wasChanged = false;
        // FSResolveAlias wants a handle, so the bytes are copied into a new one. The || keeps it
        // from running when that copy failed, and an alias that no longer resolves skips just this
        // tile.
        if (PtrToHand(CFDataGetBytePtr(data), &alias.handle, CFDataGetLength(data)) != noErr ||
            FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(alias.handle), &tileRef, &wasChanged) != noErr) {
            debug.Print("%s : FSResolveAlias()\n", name);
            continue;
        }
        if (FSCompareFSRefs(&tileRef, &targetRef) == noErr) {
            *position = i;
            // The loop goes on after a match, so with matches at 1 and 4 position ends as 4.
            found = true;
        }
    }
    return found;
}
