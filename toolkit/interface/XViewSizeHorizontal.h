// NSView (XViewSizeHorizontal): the horizontal edges and width of a view's
// frame, each operation that of the NSRect function of the same name (see
// XNSRectUtilities.h) on the frame, given back with setFrame:. A nil view
// answers 0 and is left alone.
#pragma once

class NSView;

namespace XViewSizeHorizontal {

float left(const NSView *view);
float right(const NSView *view);
float width(const NSView *view);
// The x of the frame's centre.
float horizontalCenter(const NSView *view);

void horizontalMove(NSView *view, float dx);
void leftMoveTo(NSView *view, float x);
void rightMoveTo(NSView *view, float x);
// Centre moved to x, y kept.
void horizontalCenterMoveTo(NSView *view, float x);
void leftResize(NSView *view, float d);
void rightResize(NSView *view, float d);
void leftResizeTo(NSView *view, float x);
void rightResizeTo(NSView *view, float x);
void setWidthResizingLeft(NSView *view, float width);
void setWidthResizingRight(NSView *view, float width);

} // namespace XViewSizeHorizontal
