/*
 * Starts and ends sheets through the shared application object.
 */
#include <Toolkit/XWindowSheet.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSWindow.h>

namespace XWindowSheet {

void beginSheetForWindow(NSWindow *sheet, NSWindow *parent, id delegate, SEL didEndSelector, void *contextInfo) {
    NSApplication::sharedApplication()->beginSheet(sheet, parent, delegate, didEndSelector, contextInfo);
}

void closeSheet(NSWindow *sheet) {
    if (!sheet) return;
    // Held because ending the sheet can run the delegate's did-end callback, which may release the
    // sheet before close is called on it.
    rt::Owned<NSWindow *> keep = rt::retained(sheet);
    NSApplication::sharedApplication()->endSheet(sheet);
    sheet->close();
}

void closeSheetWithReturnCode(NSWindow *sheet, int returnCode) {
    if (!sheet) return;
    rt::Owned<NSWindow *> keep = rt::retained(sheet);
    NSApplication::sharedApplication()->endSheet(sheet, returnCode);
    sheet->close();
}

} // namespace XWindowSheet
