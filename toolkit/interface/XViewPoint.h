// NSView (XViewPoint): the corners and centre of a view's frame, moving it
// by its centre, and the mouse in the view. Values are single precision
// (see XNSRectUtilities.h); a nil view answers (0, 0) and is left alone.
#pragma once

#include <AppKit/NSGeometry.h>

class NSView;

namespace XViewPoint {

NSPoint leftBottom(const NSView *view);
NSPoint leftTop(const NSView *view);
NSPoint rightBottom(const NSView *view);
NSPoint rightTop(const NSView *view);
NSPoint center(const NSView *view);
// Moves the frame so that its centre is at the point (size kept).
void centerMoveTo(NSView *view, NSPoint point);
// The mouse in the view's own coordinates; (2147483648, 2147483648), no
// location, for a view without a window or a window without a content view.
NSPoint mouseLocation(const NSView *view);

} // namespace XViewPoint
