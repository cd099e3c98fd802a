// NSView (XViewRect): the view's frame read as coordinates of its window's
// content view and converted into the view's own.
#pragma once

#include <AppKit/NSGeometry.h>

class NSView;

namespace XViewRect {

// The frame itself without a window (or content view); NSZeroRect for nil.
NSRect frameFromWindow(const NSView *view);

} // namespace XViewRect
