/*
 * Takes the mouse's current screen position, not an event's, and converts it when a window is
 * given.
 */
#include <Toolkit/XWindowPoint.h>

#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>

namespace XWindowPoint {

NSPoint mouseLocation(const NSWindow *window) {
    const NSPoint screen = NSEvent::mouseLocation();
    return window ? window->convertScreenToBase(screen) : screen;
}

} // namespace XWindowPoint
