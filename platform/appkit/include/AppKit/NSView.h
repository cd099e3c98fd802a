// Views: rectangles in a window, in the platform's y-up floating coordinates
// (docs/interface.md); each stands on one Qt widget.
#pragma once

#include <AppKit/NSDragging.h>
#include <AppKit/NSGeometry.h>
#include <AppKit/NSResponder.h>

#include <QPointer>
#include <QWidget>

#include <vector>

class NSArray;
class NSEvent;
class NSImage;
class NSPasteboard;
class NSWindow;
class QPainter;

// Autoresizing: which of the view's margins and sizes follow its
// superview's size.
enum : NSUInteger {
    NSViewNotSizable = 0,
    NSViewMinXMargin = 1,
    NSViewWidthSizable = 2,
    NSViewMaxXMargin = 4,
    NSViewMinYMargin = 8,
    NSViewHeightSizable = 16,
    NSViewMaxYMargin = 32,
};

class X_EXPORT NSView : public NSResponder {
    X_OBJECT(NSView, NSResponder)
  public:
    NSView *initWithFrame(NSRect frame);

    NSRect frame() const { return frame_; }
    virtual void setFrame(NSRect frame);
    void setFrameOrigin(NSPoint origin);
    void setFrameSize(NSSize size);
    // Origin (0, 0) and the frame's size.
    NSRect bounds() const { return NSMakeRect(0, 0, frame_.size.width, frame_.size.height); }
    // Flipped views count y downwards from their top edge.
    virtual BOOL isFlipped() const { return NO; }

    NSView *superview() const { return superview_; }
    // Autoreleased copy of the subviews, back to front.
    NSArray *subviews() const;
    const std::vector<rt::Owned<NSView *>> &subviewList() const { return subviews_; }
    // Retains the view; it leaves its earlier superview first.
    void addSubview(NSView *view);
    void removeFromSuperview();
    BOOL isDescendantOf(const NSView *view) const;
    // The window the view is in, or nil.
    NSWindow *window() const;

    // Between the receiver's coordinates and another view's in the same
    // window; nil stands for the window's base coordinates.
    NSPoint convertPointFromView(NSPoint point, const NSView *view) const;
    NSPoint convertPointToView(NSPoint point, const NSView *view) const;
    NSRect convertRectFromView(NSRect rect, const NSView *view) const;
    NSRect convertRectToView(NSRect rect, const NSView *view) const;

    void setNeedsDisplay(BOOL flag);
    BOOL needsDisplay() const { return needsDisplay_; }
    void display();
    BOOL isHidden() const { return hidden_; }
    void setHidden(BOOL flag);
    NSUInteger autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(NSUInteger mask) { autoresizingMask_ = mask; }
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }
    // The key-view loop: not retained; a view that goes leaves it. The
    // previous key view is the view whose next key view the receiver became
    // last (of those that still name it).
    NSView *nextKeyView() const { return nextKeyView_; }
    void setNextKeyView(NSView *view);
    NSView *previousKeyView() const { return previousKeyViews_.empty() ? nullptr : previousKeyViews_.back(); }

    // Drag destination: the view takes drags that carry one of the types
    // (NSDragging.h). The defaults accept with the source's preferred
    // operation and perform nothing.
    void registerForDraggedTypes(const NSArray *types);
    void unregisterDraggedTypes();
    // Autoreleased; empty when none are registered.
    NSArray *registeredDraggedTypes() const;
    virtual NSDragOperation draggingEntered(NSDraggingInfo *sender);
    virtual NSDragOperation draggingUpdated(NSDraggingInfo *sender);
    virtual void draggingExited(NSDraggingInfo *sender);
    virtual BOOL prepareForDragOperation(NSDraggingInfo *sender);
    virtual BOOL performDragOperation(NSDraggingInfo *sender);
    virtual void concludeDragOperation(NSDraggingInfo *sender);
    // Drag source: drags the pasteboard's contents from the view until the
    // drag ends (at, offset and slideBack are drawing hints Qt does not
    // need). The operations offered are the source's
    // draggingSourceOperationMaskForLocal: answer, or every one.
    void dragImage(NSImage *image, NSPoint at, NSSize offset, NSEvent *event, NSPasteboard *pasteboard, id source,
                   BOOL slideBack);

    // Prints the view with the shared print info (the print panel, then the
    // operation).
    void print(id sender);
    // The height the view's contents take when printed at its frame's width.
    virtual double printingHeight() const { return frame_.size.height; }
    // Draws the band of the view's contents from top (downwards from the
    // view's top edge) of that height, at the view's frame width, for
    // printing; the painter's units are the view's.
    virtual void drawForPrinting(QPainter &painter, double top, double height) const;
    // Where a page that starts at top and could end at proposedBottom ends
    // (a text view ends it after its last whole line).
    virtual double adjustPageBottom(double top, double proposedBottom) const {
        (void)top;
        return proposedBottom;
    }

    // The widget the view stands on; null without a graphical application.
    QWidget *widget() const;
    // The view whose widget this is, or nil.
    static NSView *viewForWidget(const QWidget *widget);

    // Internal: the window sets its content view's place.
    void setWindowOfContentView(NSWindow *window);
    // Places the subviews' widgets again (the view's size changed).
    void layoutSubviewWidgets();
    // The superview lays this view's widget out (off for a scroll view's
    // document view, which the scroll view places).
    void setPlacedBySuperview(bool placed) { placedBySuperview_ = placed; }

  protected:
    NSView();
    // A view on the given widget (adopted; deleted with the view).
    explicit NSView(QWidget *widget);
    ~NSView() override;
    // The frame changed; the default places the widget.
    virtual void frameDidChange(NSSize oldSize);
    void placeWidget();

  private:
    void resizeSubviewsWithOldSize(NSSize oldSize);
    NSRect frame_ = NSZeroRect;
    NSView *superview_ = nullptr;
    NSWindow *contentViewOf_ = nullptr;
    std::vector<rt::Owned<NSView *>> subviews_;
    NSView *nextKeyView_ = nullptr;
    std::vector<NSView *> previousKeyViews_; // the views whose next key view this is
    rt::Owned<NSArray *> draggedTypes_;
    QPointer<QWidget> widget_;
    NSUInteger autoresizingMask_ = NSViewNotSizable;
    NSInteger tag_ = 0;
    bool needsDisplay_ = false;
    bool hidden_ = false;
    bool placedBySuperview_ = true;
};
