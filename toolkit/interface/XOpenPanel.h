// NSOpenPanel (XOpenPanel): an open panel set up and begun as a sheet in one
// call.
#pragma once

#include <Runtime/XClass.h>

class NSArray;
class NSOpenPanel;
class NSString;
class NSWindow;

namespace XOpenPanel {
// panel nil: a new open panel; window nil: the application's main window.
// A nil prompt or message leaves the panel's own; can create directories
// and the message are set only where the panel answers their setters. NO,
// showing nothing, when there is no panel or no window; else YES, and the
// delegate's didEndSelector gets (panel, returnCode, contextInfo).
BOOL beginSheetWithSetting(NSOpenPanel *panel, NSString *prompt, BOOL canChooseDirectories, BOOL canChooseFiles,
                           BOOL allowsMultipleSelection, BOOL treatsFilePackagesAsDirectories,
                           BOOL canCreateDirectories, NSString *message, NSWindow *window, NSString *directory,
                           NSString *file, NSArray *types, id modalDelegate, SEL didEndSelector, void *contextInfo);
} // namespace XOpenPanel
