/*
 * Opens a nib of the main bundle, installs its menu bar and disposes of the nib reference whether
 * or not that worked.
 */
#include <Toolkit/XHIMenuUtilities.h>

Boolean MenuBarSetFromNibName(CFStringRef nibName, CFStringRef menuBarName) {
    if (!nibName || !menuBarName) return false;
    IBNibRef nib = nullptr;
    if (CreateNibReferenceWithCFBundle(CFBundleGetMainBundle(), nibName, &nib) != noErr) return false;
    const bool set = SetMenuBarFromNib(nib, menuBarName) == noErr;
    DisposeNibReference(nib);
    return set;
}
