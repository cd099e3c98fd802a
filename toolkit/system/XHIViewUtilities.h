// Finding views and controls by their signature and ID.
#pragma once

#include <Carbon/HIToolbox.h>

// The view with that ID at or below the start view, or null.
HIViewRef HIViewFindFromView(HIViewRef startView, OSType signature, SInt32 viewID);
// The same from the window's root view.
HIViewRef HIViewFindFromWindow(WindowRef window, OSType signature, SInt32 viewID);
// The window's control with that ID, or null.
ControlRef ControlForControlID(WindowRef window, OSType signature, SInt32 controlID);
