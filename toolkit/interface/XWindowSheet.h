// NSWindow (XWindowSheet): running a window as a sheet and ending it.
#pragma once

#include <Runtime/XClass.h>

class NSWindow;

namespace XWindowSheet {
// Runs the receiver as a sheet on the parent window (the application's
// beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:).
void beginSheetForWindow(NSWindow *sheet, NSWindow *parent, id delegate, SEL didEndSelector, void *contextInfo);
// Ends the receiver's sheet (endSheet:) and closes the receiver.
void closeSheet(NSWindow *sheet);
// Ends the receiver's sheet with the code (endSheet:returnCode:) and closes it.
void closeSheetWithReturnCode(NSWindow *sheet, int returnCode);
} // namespace XWindowSheet
