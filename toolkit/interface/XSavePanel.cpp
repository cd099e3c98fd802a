/*
 * Copies the caller's settings onto a save panel, finds a window for it and begins the sheet. YES
 * means only that the sheet was begun; whether the user saved or cancelled reaches the delegate's
 * selector later.
 */
#include <Toolkit/XSavePanel.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSSavePanel.h>

namespace XSavePanel {

BOOL beginSheetWithSetting(NSSavePanel *panel, NSString *requiredFileType, BOOL canCreateDirectories,
                           BOOL canSelectHiddenExtension, BOOL extensionHidden, BOOL treatsFilePackagesAsDirectories,
                           NSString *prompt, NSString *title, NSString *nameFieldLabel, NSString *message,
                           NSWindow *window, NSString *directory, NSString *file, id modalDelegate, SEL didEndSelector,
                           void *contextInfo) {
    if (!panel) panel = NSSavePanel::savePanel();
    if (!panel) return NO;
    if (requiredFileType) panel->setRequiredFileType(requiredFileType);
    // The panel is asked for this setter, and for those of the name field label and message,
    // before the call, since an unanswered selector would fail at run time. The other setters are
    // called directly.
    if (panel->respondsToSelector(X_SEL("setCanCreateDirectories:")))
        panel->setCanCreateDirectories(canCreateDirectories);
    panel->setCanSelectHiddenExtension(canSelectHiddenExtension);
    panel->setExtensionHidden(extensionHidden);
    panel->setTreatsFilePackagesAsDirectories(treatsFilePackagesAsDirectories);
    if (prompt) panel->setPrompt(prompt);
    if (title) panel->setTitle(title);
    if (nameFieldLabel && panel->respondsToSelector(X_SEL("setNameFieldLabel:")))
        panel->setNameFieldLabel(nameFieldLabel);
    if (message && panel->respondsToSelector(X_SEL("setMessage:"))) panel->setMessage(message);
    if (!window) window = NSApplication::sharedApplication()->mainWindow();
    // The window is looked for only after the settings are applied, so a caller's own panel keeps
    // them when this returns NO.
    if (!window) return NO;
    panel->beginSheetForDirectory(directory, file, window, modalDelegate, didEndSelector, contextInfo);
    return YES;
}

} // namespace XSavePanel
