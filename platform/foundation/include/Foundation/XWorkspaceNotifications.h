// The workspace's notification center (what NSWorkspace's
// notificationCenter answers) and its power-off notification.
//
// NSWorkspaceWillPowerOffNotification is posted on this center, on the main
// run loop, with a nil object, when
//   - the login manager announces a shutdown: the signal PrepareForShutdown
//     of org.freedesktop.login1.Manager on the system bus while its
//     property PreparingForShutdown is true (no system bus: never), or
//   - someone of the session (the session bus admits the user only) sends
//     the signal "WillPowerOff" of interface "org.x.Workspace" on the path
//     "/org/x/Workspace", without arguments:
//       dbus-send --session --type=signal /org/x/Workspace org.x.Workspace.WillPowerOff
// The process listens for both from the first call of
// XWorkspaceNotificationCenter on (which makes the Qt application when
// there is none, see NSRunLoop.h).
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSNotificationCenter.h>

X_EXPORT extern NSString *const NSWorkspaceWillPowerOffNotification; // "NSWorkspaceWillPowerOffNotification"

// The center (never freed); a center of its own, not the default center.
X_EXPORT NSNotificationCenter *XWorkspaceNotificationCenter();
