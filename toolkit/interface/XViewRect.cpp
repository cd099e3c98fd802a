/*
 * Converts a view's frame into the view's own coordinates by way of the content view, falling back
 * to the unconverted frame.
 */
#include <Toolkit/XViewRect.h>

#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

namespace XViewRect {

NSRect frameFromWindow(const NSView *view) {
    if (!view) return NSZeroRect;
    NSWindow *window = view->window();
    NSView *content = window ? window->contentView() : nullptr;
    if (!content) return view->frame();
    return view->convertRectFromView(view->frame(), content);
}

} // namespace XViewRect
