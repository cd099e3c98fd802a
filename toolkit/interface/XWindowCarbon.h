// NSWindow (XWindowCarbon): placing a window where the Carbon window manager
// would place a window of its size.
#pragma once

#include <Carbon/MacWindows.h>
#include <Runtime/XClass.h>

class NSWindow;

namespace XWindowCarbon {
// Moves the receiver (its size kept) to where RepositionWindow puts an
// invisible document window of that size with that method and parent
// (which may be NULL). NO, the receiver left where it was, on any Carbon
// failure.
BOOL reposition(NSWindow *window, WindowPositionMethod method, WindowRef parentWindow);
} // namespace XWindowCarbon
