// Drag and drop over Qt's: what a destination learns about a drag (the
// dragging-info protocol), the operations, and starting a drag from a
// pasteboard's contents.
//
// A view that registers for dragged types (NSView registerForDraggedTypes:)
// gets draggingEntered:, draggingUpdated:, draggingExited:,
// prepareForDragOperation:, performDragOperation: and
// concludeDragOperation: for the drags whose contents carry one of those
// types; the drag pasteboard (NSDragPboard) then holds the drag's contents.
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class NSImage;
class NSPasteboard;
class NSView;
class NSWindow;

typedef NSUInteger NSDragOperation;
enum : NSDragOperation {
    NSDragOperationNone = 0,
    NSDragOperationCopy = 1,
    NSDragOperationLink = 2,
    NSDragOperationGeneric = 4,
    NSDragOperationPrivate = 8,
    NSDragOperationMove = 16,
    NSDragOperationDelete = 32,
    NSDragOperationEvery = ~NSUInteger(0),
};

// The dragging-info protocol: an object that answers draggingPasteboard,
// draggingSourceOperationMask, draggingLocation and draggingSource. The drop
// handling hands destinations an instance of this class; anything answering
// the published selectors serves callers that take the protocol by selector.
class X_EXPORT NSDraggingInfo : public NSObject {
    X_OBJECT(NSDraggingInfo, NSObject)
  public:
    virtual NSPasteboard *draggingPasteboard() const { return pasteboard_.get(); }
    virtual NSDragOperation draggingSourceOperationMask() const { return mask_; }
    // In the destination window's base coordinates.
    virtual NSPoint draggingLocation() const { return location_; }
    // The object that started the drag in this process, or nil (a drag from
    // another program).
    virtual id draggingSource() const { return source_.get(); }
    virtual NSWindow *draggingDestinationWindow() const { return window_; }

    // Internal: the drop handling fills in what it knows.
    void setDrag(NSPasteboard *pasteboard, NSDragOperation mask, NSPoint location, id source, NSWindow *window);

  protected:
    NSDraggingInfo() = default;
    ~NSDraggingInfo() override = default;

  private:
    rt::Owned<NSPasteboard *> pasteboard_;
    rt::Owned<id> source_;
    NSDragOperation mask_ = NSDragOperationNone;
    NSPoint location_ = NSZeroPoint;
    NSWindow *window_ = nullptr; // not retained
};

namespace xappkit {
// Starts a drag from the view with the pasteboard's contents and waits until
// it ends; the operations offered are the mask's. The image (nil: none) is
// shown under the pointer. Answers the operation the destination chose
// (NSDragOperationNone when it was refused or cancelled). Views that start
// drags of their own (a table view's rows) call this; the source is what
// destinations in this process see as draggingSource.
X_EXPORT NSDragOperation runDrag(NSView *view, NSPasteboard *pasteboard, id source, NSDragOperation mask,
                                 const NSImage *image);
// The operation a destination takes by default from a source's mask: copy,
// else move, link, generic, private; none for an empty mask.
X_EXPORT NSDragOperation preferredOperation(NSDragOperation mask);
} // namespace xappkit
