// A scroll view around one document view.
#pragma once

#include <AppKit/NSView.h>

class X_EXPORT NSScrollView : public NSView {
    X_OBJECT(NSScrollView, NSView)
  public:
    NSScrollView *initWithFrame(NSRect frame);
    NSView *documentView() const { return documentView_.get(); }
    // A text view fills the visible area and scrolls its text itself; any
    // other view scrolls at its own size.
    void setDocumentView(NSView *view);
    NSSize contentSize() const;
    BOOL hasVerticalScroller() const { return vertical_; }
    void setHasVerticalScroller(BOOL flag);
    BOOL hasHorizontalScroller() const { return horizontal_; }
    void setHasHorizontalScroller(BOOL flag);

  protected:
    NSScrollView();
    ~NSScrollView() override;
    void frameDidChange(NSSize oldSize) override;

  private:
    void placeDocument();
    rt::Owned<NSView *> documentView_;
    bool vertical_ = true;
    bool horizontal_ = false;
};
