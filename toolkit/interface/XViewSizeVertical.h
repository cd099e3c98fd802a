// NSView (XViewSizeVertical): the vertical edges and height of a view's
// frame, each operation that of the NSRect function of the same name (see
// XNSRectUtilities.h) on the frame, given back with setFrame:. A nil view
// answers 0 and is left alone.
#pragma once

class NSView;

namespace XViewSizeVertical {

float top(const NSView *view);
float bottom(const NSView *view);
float height(const NSView *view);
// The y of the frame's centre.
float verticalCenter(const NSView *view);

void verticalMove(NSView *view, float dy);
void topMoveTo(NSView *view, float y);
void bottomMoveTo(NSView *view, float y);
// Centre moved to y, x kept.
void verticalCenterMoveTo(NSView *view, float y);
void topResize(NSView *view, float d);
void bottomResize(NSView *view, float d);
void topResizeTo(NSView *view, float y);
void bottomResizeTo(NSView *view, float y);
void setHeightResizingTop(NSView *view, float height);
void setHeightResizingBottom(NSView *view, float height);

} // namespace XViewSizeVertical
