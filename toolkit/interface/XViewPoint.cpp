/*
 * Reads points of a view's frame and moves a view by its centre. The corner and centre readers
 * share ofFrame, which hands a copy of the frame to an NSRect function. centerMoveTo edits such a
 * copy and has to give it back with setFrame:, since changing the copy alone leaves the view where
 * it was.
 */
#include <Toolkit/XNSRectUtilities.h>
#include <Toolkit/XViewGeometrySupport.h>
#include <Toolkit/XViewPoint.h>
#include <Toolkit/XWindowPoint.h>

#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

namespace XViewPoint {

namespace {
NSPoint ofFrame(const NSView *view, NSPoint (*corner)(const NSRect *)) {
    if (!view) return NSZeroPoint;
    const NSRect frame = view->frame();
    return corner(&frame);
}
} // namespace

NSPoint leftBottom(const NSView *view) { return ofFrame(view, NSRectLeftBottom); }
NSPoint leftTop(const NSView *view) { return ofFrame(view, NSRectLeftTop); }
NSPoint rightBottom(const NSView *view) { return ofFrame(view, NSRectRightBottom); }
NSPoint rightTop(const NSView *view) { return ofFrame(view, NSRectRightTop); }
NSPoint center(const NSView *view) { return ofFrame(view, NSRectCenter); }

void centerMoveTo(NSView *view, NSPoint point) {
    if (!view) return;
    NSRect frame = view->frame();
    NSRectCenterMoveTo(&frame, &point);
    view->setFrame(frame);
}

NSPoint mouseLocation(const NSView *view) {
    constexpr double kNoLocation = 2147483648.0;
    NSWindow *window = view ? view->window() : nullptr;
    NSView *content = window ? window->contentView() : nullptr;
    if (!content) return NSMakePoint(kNoLocation, kNoLocation);
    // The window's base point is passed as a point of the content view, so the result relies on
    // the two sharing one coordinate system.
    const NSPoint p = view->convertPointFromView(XWindowPoint::mouseLocation(window), content);
    return NSMakePoint(xviewgeometry::single(p.x), xviewgeometry::single(p.y));
}

} // namespace XViewPoint
