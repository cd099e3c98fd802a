/*
 * Looks up views and controls by a signature and ID pair, and turns an error status from the
 * toolbox into null.
 */
#include <Toolkit/XHIViewUtilities.h>

HIViewRef HIViewFindFromView(HIViewRef startView, OSType signature, SInt32 viewID) {
    if (!startView) return nullptr;
    HIViewRef found = nullptr;
    return HIViewFindByID(startView, HIViewID{signature, viewID}, &found) == noErr ? found : nullptr;
}

HIViewRef HIViewFindFromWindow(WindowRef window, OSType signature, SInt32 viewID) {
    // A null window skips HIViewGetRoot and ends as null, as does a window without a root view.
    HIViewRef root = window ? HIViewGetRoot(window) : nullptr;
    return root ? HIViewFindFromView(root, signature, viewID) : nullptr;
}

ControlRef ControlForControlID(WindowRef window, OSType signature, SInt32 controlID) {
    if (!window) return nullptr;
    const ControlID id{signature, controlID};
    ControlRef control = nullptr;
    return GetControlByID(window, &id, &control) == noErr ? control : nullptr;
}
