/*
 * Opens a nib, makes one window from it and disposes of the nib reference before returning.
 */
#include <Toolkit/XHIWindowUtilities.h>

WindowRef WindowCreateFromNibNameInBundle(CFStringRef nibName, CFStringRef windowName, CFBundleRef bundle) {
    if (!bundle) bundle = CFBundleGetMainBundle();
    if (!nibName || !windowName || !bundle) return nullptr;
    IBNibRef nib = nullptr;
    if (CreateNibReferenceWithCFBundle(bundle, nibName, &nib) != noErr) return nullptr;
    WindowRef window = nullptr;
    // Reset so that a failure answers null whatever the call left behind; the nib reference is
    // still disposed of below.
    if (CreateWindowFromNib(nib, windowName, &window) != noErr) window = nullptr;
    DisposeNibReference(nib);
    return window;
}

WindowRef WindowCreateFromNibName(CFStringRef nibName, CFStringRef windowName) {
    return WindowCreateFromNibNameInBundle(nibName, windowName, nullptr);
}
