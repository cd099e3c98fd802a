/*
 * Finds a position by creating a temporary Carbon window of the same size, letting
 * RepositionWindow place it, and reading its frame through an NSWindow wrapper, which gives the
 * origin in the coordinates setFrame: expects.
 */
#include <Toolkit/XWindowCarbon.h>

#include <AppKit/NSWindow.h>

namespace {
// Truncated toward zero, then to 16 bits.
SInt16 quickDrawLength(CGFloat v) { return SInt16(static_cast<long>(v)); }
} // namespace

namespace XWindowCarbon {

BOOL reposition(NSWindow *window, WindowPositionMethod method, WindowRef parentWindow) {
    if (!window) return NO;
    const NSRect frame = window->frame();
    // Rect is ordered top, left, bottom, right, so the height comes before the width; a height of
    // 480.7 becomes 480.
    const Rect bounds = {0, 0, quickDrawLength(frame.size.height), quickDrawLength(frame.size.width)};
    WindowRef carbon = nullptr;
    if (CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &carbon) != noErr) return NO;
    if (!carbon) return NO;
    BOOL placed = NO;
    if (RepositionWindow(carbon, parentWindow, method) == noErr) {
        rt::Owned<NSWindow *> wrapper = rt::owned(NSWindow::alloc()->initWithWindowRef(carbon));
        if (wrapper) {
            const NSRect where = wrapper->frame();
            window->setFrame(NSMakeRect(where.origin.x, where.origin.y, frame.size.width, frame.size.height), NO);
            placed = YES;
        }
    }
    DisposeWindow(carbon);
    return placed;
}

} // namespace XWindowCarbon
