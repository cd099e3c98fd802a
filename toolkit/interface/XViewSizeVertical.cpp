/*
 * Reads and changes the vertical side of a view's frame, with query for the readers and change for
 * the edits, each given the NSRect function that does the arithmetic. The centre operations use
 * XViewPoint, whose centre covers both axes, so the x that is not wanted is dropped or passed
 * back.
 */
#include <Toolkit/XNSRectUtilities.h>
#include <Toolkit/XViewGeometrySupport.h>
#include <Toolkit/XViewPoint.h>
#include <Toolkit/XViewSizeVertical.h>

using xviewgeometry::change;
using xviewgeometry::query;

namespace XViewSizeVertical {

float top(const NSView *view) { return query(view, NSRectTop); }
float bottom(const NSView *view) { return query(view, NSRectBottom); }
float height(const NSView *view) { return query(view, NSRectHeight); }
float verticalCenter(const NSView *view) { return float(XViewPoint::center(view).y); }

void verticalMove(NSView *view, float dy) { change(view, NSRectVerticalMove, dy); }
void topMoveTo(NSView *view, float y) { change(view, NSRectTopMoveTo, y); }
void bottomMoveTo(NSView *view, float y) { change(view, NSRectBottomMoveTo, y); }
void topResize(NSView *view, float d) { change(view, NSRectTopResize, d); }
void bottomResize(NSView *view, float d) { change(view, NSRectBottomResize, d); }
void topResizeTo(NSView *view, float y) { change(view, NSRectTopResizeTo, y); }
void bottomResizeTo(NSView *view, float y) { change(view, NSRectBottomResizeTo, y); }
void setHeightResizingTop(NSView *view, float h) { change(view, NSRectSetHeightResizingTop, h); }
void setHeightResizingBottom(NSView *view, float h) { change(view, NSRectSetHeightResizingBottom, h); }

void verticalCenterMoveTo(NSView *view, float y) {
    if (!view) return;
    // The current x is read back from the frame, so only y changes: a centre of (50, 30) moved to
    // y 10 becomes (50, 10).
    XViewPoint::centerMoveTo(view, NSMakePoint(XViewPoint::center(view).x, y));
}

} // namespace XViewSizeVertical
