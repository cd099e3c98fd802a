/*
 * Finds applications, launches them and reports the front process, with paths as the result or the
 * step between. Launch Services and the process functions answer with an FSRef, which
 * stringWithFSRef turns into a path. Launching goes the other way, from name to path to
 * launchWithLaunchFlags.
 */
#include <Toolkit/XWorkspaceLaunchServices.h>

#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringLaunchServices.h>
#include <Toolkit/XStringOSType.h>

#include <Foundation/NSBundle.h>

namespace XWorkspaceLaunchServices {

NSString *applicationForName(NSWorkspace *, const NSString *name, const NSString *creator, const NSString *identifier) {
    FSRef app;
    // A creator such as "abc" is turned into 0 by OSType, so the search then rests on name and
    // identifier.
    if (LSFindApplicationForInfo(XStringOSType::OSType(creator), XToCF<CFStringRef>(identifier),
                                 XToCF<CFStringRef>(name), &app, nullptr) != noErr)
        return nil;
    return XStringFiles::stringWithFSRef(&app);
}

BOOL launchApplication(NSWorkspace *workspace, const NSString *application, LSLaunchFlags flags) {
    if (!workspace || !application) return NO;
    NSString *path = workspace->fullPathForApplication(application);
    if (!path) return NO;
    return XStringLaunchServices::launchWithLaunchFlags(path, flags);
}

NSString *frontProcessPath(NSWorkspace *) {
    FSRef front;
    if (!FSGetFrontProcess(&front)) return nil;
    return XStringFiles::stringWithFSRef(&front);
}

NSString *frontProcessIdentifier(NSWorkspace *workspace) {
    NSString *path = frontProcessPath(workspace);
    if (!path) return nil;
    NSBundle *bundle = NSBundle::bundleWithPath(path);
    // The identifier is read from the bundle at the front process's path; if no bundle can be made
    // there, the answer is nil.
    return bundle ? bundle->bundleIdentifier() : nil;
}

} // namespace XWorkspaceLaunchServices
