// NSWorkspace(XWorkspaceLaunchServices): applications by name, creator or
// bundle identifier, launching by name, and the front process.
#pragma once

#include <AppKit/NSWorkspace.h>
#include <Carbon/LaunchServices.h>
#include <Foundation/NSString.h>

namespace XWorkspaceLaunchServices {

// -applicationForName:creator:identifier: each may be nil; a creator that is
// not exactly four characters matches any. Autoreleased path, or nil.
NSString *applicationForName(NSWorkspace *workspace, const NSString *name, const NSString *creator,
                             const NSString *identifier);
// -launchApplication:withLaunchFlags: a name or a path.
BOOL launchApplication(NSWorkspace *workspace, const NSString *application, LSLaunchFlags flags);
// -frontProcessPath: autoreleased, or nil.
NSString *frontProcessPath(NSWorkspace *workspace);
// -frontProcessIdentifier: not owned, or nil.
NSString *frontProcessIdentifier(NSWorkspace *workspace);

} // namespace XWorkspaceLaunchServices
