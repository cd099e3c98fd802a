// NSSavePanel (XSavePanel): a save panel set up and begun as a sheet in one
// call.
#pragma once

#include <Runtime/XClass.h>

class NSSavePanel;
class NSString;
class NSWindow;

namespace XSavePanel {
// panel nil: a new save panel; window nil: the application's main window.
// Nil strings leave the panel's own; can create directories, the name
// field label and the message are set only where the panel answers their
// setters. NO, showing nothing, when there is no panel or no window; else
// YES, and the delegate's didEndSelector gets (panel, returnCode,
// contextInfo).
BOOL beginSheetWithSetting(NSSavePanel *panel, NSString *requiredFileType, BOOL canCreateDirectories,
                           BOOL canSelectHiddenExtension, BOOL extensionHidden, BOOL treatsFilePackagesAsDirectories,
                           NSString *prompt, NSString *title, NSString *nameFieldLabel, NSString *message,
                           NSWindow *window, NSString *directory, NSString *file, id modalDelegate, SEL didEndSelector,
                           void *contextInfo);
} // namespace XSavePanel
