/*
 * Reads and changes the horizontal side of a view's frame through two helpers: query hands a copy
 * of the frame to an NSRect function, and change lets one edit the copy before setting it on the
 * view. The centre operations go through XViewPoint instead, which handles x and y together.
 */
#include <Toolkit/XNSRectUtilities.h>
#include <Toolkit/XViewGeometrySupport.h>
#include <Toolkit/XViewPoint.h>
#include <Toolkit/XViewSizeHorizontal.h>

using xviewgeometry::change;
using xviewgeometry::query;

namespace XViewSizeHorizontal {

float left(const NSView *view) { return query(view, NSRectLeft); }
float right(const NSView *view) { return query(view, NSRectRight); }
float width(const NSView *view) { return query(view, NSRectWidth); }
float horizontalCenter(const NSView *view) { return float(XViewPoint::center(view).x); }

void horizontalMove(NSView *view, float dx) { change(view, NSRectHorizontalMove, dx); }
void leftMoveTo(NSView *view, float x) { change(view, NSRectLeftMoveTo, x); }
void rightMoveTo(NSView *view, float x) { change(view, NSRectRightMoveTo, x); }
void leftResize(NSView *view, float d) { change(view, NSRectLeftResize, d); }
void rightResize(NSView *view, float d) { change(view, NSRectRightResize, d); }
void leftResizeTo(NSView *view, float x) { change(view, NSRectLeftResizeTo, x); }
void rightResizeTo(NSView *view, float x) { change(view, NSRectRightResizeTo, x); }
void setWidthResizingLeft(NSView *view, float w) { change(view, NSRectSetWidthResizingLeft, w); }
void setWidthResizingRight(NSView *view, float w) { change(view, NSRectSetWidthResizingRight, w); }

void horizontalCenterMoveTo(NSView *view, float x) {
    if (!view) return;
    // The current y is read back from the frame, so only x changes: a centre of (50, 30) moved to
    // x 80 becomes (80, 30).
    XViewPoint::centerMoveTo(view, NSMakePoint(x, XViewPoint::center(view).y));
}

} // namespace XViewSizeHorizontal
