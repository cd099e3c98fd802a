// NSWindow (XWindowPoint): the mouse in a window's base coordinates.
#pragma once

#include <AppKit/NSGeometry.h>

class NSWindow;

namespace XWindowPoint {
// NSEvent's mouseLocation converted from the screen to the receiver's base
// coordinates; the screen position for a nil window.
NSPoint mouseLocation(const NSWindow *window);
} // namespace XWindowPoint
