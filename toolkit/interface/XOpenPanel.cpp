/*
 * Copies the caller's settings onto an open panel, finds a window to attach it to and begins the
 * sheet. The result only says whether the sheet was begun; the user's choice arrives later through
 * the delegate's selector.
 */
#include <Toolkit/XOpenPanel.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSSavePanel.h>

namespace XOpenPanel {

BOOL beginSheetWithSetting(NSOpenPanel *panel, NSString *prompt, BOOL canChooseDirectories, BOOL canChooseFiles,
                           BOOL allowsMultipleSelection, BOOL treatsFilePackagesAsDirectories,
                           BOOL canCreateDirectories, NSString *message, NSWindow *window, NSString *directory,
                           NSString *file, NSArray *types, id modalDelegate, SEL didEndSelector, void *contextInfo) {
    if (!panel) panel = NSOpenPanel::openPanel();
    if (!panel) return NO;
    if (prompt) panel->setPrompt(prompt);
    panel->setCanChooseDirectories(canChooseDirectories);
    panel->setCanChooseFiles(canChooseFiles);
    panel->setAllowsMultipleSelection(allowsMultipleSelection);
    panel->setTreatsFilePackagesAsDirectories(treatsFilePackagesAsDirectories);
    // This setter and setMessage: are asked for first, because sending a selector the panel does
    // not answer would fail at run time.
    if (panel->respondsToSelector(X_SEL("setCanCreateDirectories:")))
        panel->setCanCreateDirectories(canCreateDirectories);
    if (message && panel->respondsToSelector(X_SEL("setMessage:"))) panel->setMessage(message);
    if (!window) window = NSApplication::sharedApplication()->mainWindow();
    // The settings are already applied here, so a panel passed in by the caller keeps them even
    // when the answer is NO.
    if (!window) return NO;
    panel->beginSheetForDirectory(directory, file, types, window, modalDelegate, didEndSelector, contextInfo);
    return YES;
}

} // namespace XOpenPanel
