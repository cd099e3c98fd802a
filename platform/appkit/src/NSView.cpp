// The view hierarchy over child widgets. The floating frame is the truth;
// each widget's integer geometry is derived from it (docs/interface.md).
#include "AppKitPrivate.h"

#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>

#include <QPainter>
#include <QVariant>
#include <QWidget>

#include <cmath>

#include <algorithm>

X_IMPLEMENT_CLASS(NSResponder, NSObject)
X_IMPLEMENT_CLASS(NSView, NSResponder, X_METHOD("print:", &NSView::print),
                  X_METHOD("removeFromSuperview", &NSView::removeFromSuperview))

namespace {
constexpr const char *kViewProperty = "x_nsview";

// Shares a change in length between the flexible parts (margins and size)
// of one axis equally.
void autoresizeAxis(double &origin, double &length, double parentOld, double parentNew, bool minFlex, bool sizeFlex,
                    bool maxFlex) {
    // A parent growing from 100 to 130 with a flexible minimum margin and size has delta 30 and
    // two parts, so origin and length each gain 15. With the maximum margin flexible too, each
    // share is 10 and the last 10 is simply the space left over.
    const double delta = parentNew - parentOld;
    const int parts = int(minFlex) + int(sizeFlex) + int(maxFlex);
    if (delta == 0 || parts == 0) return;
    const double share = delta / parts;
    if (minFlex) origin += share;
    // Shrinking stops at zero, since a negative length would not be a valid frame.
    if (sizeFlex) length = std::max(0.0, length + share);
}
} // namespace

// Walks the responder chain from this object upwards and stops at the first one that answers the
// selector. The result tells whether anyone took the action, not what the action returned.
BOOL NSResponder::tryToPerform(SEL action, id object) {
    for (NSResponder *r = this; r; r = r->nextResponder())
        if (r->respondsToSelector(action)) {
            r->performSelector(action, object);
            return YES;
        }
    return NO;
}

// Without widget support the view has no widget and works on its frame alone, which is why the
// other methods test widget_ before using it.
NSView::NSView() : NSView(xappkit::haveWidgets() ? new QWidget : nullptr) {}

NSView::NSView(QWidget *widget) : widget_(widget) {
    if (widget_) {
        // The way back from widget to view, read by viewForWidget. It is a bare pointer, so the
        // destructor has to clear it.
        widget_->setProperty(kViewProperty, QVariant::fromValue<void *>(this));
        widget_->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
}

NSView::~NSView() {
    // The key-view loop does not keep its views: take this one out of it.
    setNextKeyView(nullptr);
    for (NSView *v : previousKeyViews_)
        v->nextKeyView_ = nullptr;
    // The subviews' widgets belong to the subviews, which may outlive this
    // view: take them off this widget before it goes.
    for (const rt::Owned<NSView *> &v : subviews_) {
        v->superview_ = nullptr;
        // A widget that has meanwhile been moved to another parent is left alone.
        if (v->widget_ && widget_ && v->widget_->parentWidget() == widget_) {
            v->widget_->hide();
            v->widget_->setParent(nullptr);
        }
    }
    if (widget_) {
        widget_->setProperty(kViewProperty, QVariant());
        // Qt deletes child widgets along with their parent, so the subviews' widgets must be
        // detached by now.
        delete widget_.data();
    }
}

NSView *NSView::initWithFrame(NSRect frame) {
    setFrame(frame);
    return this;
}

void NSView::setNextKeyView(NSView *view) {
    // Each link is recorded at both ends: nextKeyView_ here and previousKeyViews_ in the target.
    // The old target has to forget this view first, or its destructor would write to a view that
    // no longer points to it.
    if (nextKeyView_) std::erase(nextKeyView_->previousKeyViews_, this);
    nextKeyView_ = view;
    if (view) view->previousKeyViews_.push_back(this);
}

QWidget *NSView::widget() const { return widget_; }

NSView *NSView::viewForWidget(const QWidget *widget) {
    if (!widget) return nullptr;
    return static_cast<NSView *>(widget->property(kViewProperty).value<void *>());
}

void NSView::setFrame(NSRect frame) {
    // The old size is saved before the overwrite because autoresizing works from the difference.
    const NSSize old = frame_.size;
    frame_ = frame;
    frameDidChange(old);
}

void NSView::setFrameOrigin(NSPoint origin) {
    setFrame(NSMakeRect(origin.x, origin.y, frame_.size.width, frame_.size.height));
}

void NSView::setFrameSize(NSSize size) {
    setFrame(NSMakeRect(frame_.origin.x, frame_.origin.y, size.width, size.height));
}

void NSView::frameDidChange(NSSize oldSize) {
    // The own widget comes first, then the subviews' frames, then their widgets. A mere move skips
    // the last two, as the subviews' frames are relative to this view.
    placeWidget();
    if (!NSEqualSizes(oldSize, frame_.size)) {
        resizeSubviewsWithOldSize(oldSize);
        // Placement depends on this view's height, so even a subview whose frame stayed the same
        // has to be placed again.
        layoutSubviewWidgets();
    }
}

void NSView::placeWidget() {
    if (!widget_) return;
    // A subview gets position and size from its frame. A content view or a view without a
    // superview gets just the size, so its position is left to whoever placed it.
    if (superview_ && placedBySuperview_)
        widget_->setGeometry(xappkit::childRectToQt(frame_, superview_->frame_.size.height, superview_->isFlipped()));
    else if (contentViewOf_ || !superview_)
        widget_->resize(xappkit::roundedRect(0, 0, frame_.size.width, frame_.size.height).size());
}

void NSView::resizeSubviewsWithOldSize(NSSize oldSize) {
    for (const rt::Owned<NSView *> &v : subviews_) {
        const NSUInteger m = v->autoresizingMask_;
        if (m == NSViewNotSizable) continue;
        NSRect f = v->frame_;
        autoresizeAxis(f.origin.x, f.size.width, oldSize.width, frame_.size.width, m & NSViewMinXMargin,
                       m & NSViewWidthSizable, m & NSViewMaxXMargin);
        // In a flipped view the top margin comes first along y.
        const bool flipped = isFlipped();
        autoresizeAxis(f.origin.y, f.size.height, oldSize.height, frame_.size.height,
                       flipped ? (m & NSViewMaxYMargin) : (m & NSViewMinYMargin), m & NSViewHeightSizable,
                       flipped ? (m & NSViewMinYMargin) : (m & NSViewMaxYMargin));
        // setFrame leads back into this method for the subview's own subviews, so one resize
        // travels down the whole tree.
        v->setFrame(f);
    }
}

void NSView::layoutSubviewWidgets() {
    for (const rt::Owned<NSView *> &v : subviews_)
        v->placeWidget();
}

NSArray *NSView::subviews() const {
    // A new array each time: the caller can add or remove subviews while going through it.
    NSMutableArray *a = NSMutableArray::array();
    for (const rt::Owned<NSView *> &v : subviews_)
        a->addObject(v.get());
    return a;
}

void NSView::addSubview(NSView *view) {
    // Adding an ancestor, or the view itself, would close a cycle and make every walk along
    // superview_ endless.
    if (!view || view == this || isDescendantOf(view)) return;
    // The old superview may hold the last reference, which removeFromSuperview drops. A view
    // already in this one is moved to the end of the list.
    rt::Owned<NSView *> keep = rt::retained(view);
    if (view->superview_) view->removeFromSuperview();
    subviews_.push_back(keep);
    view->superview_ = this;
    view->setNextResponder(this);
    if (view->widget_ && widget_) {
        view->widget_->setParent(widget_);
        // Needs superview_ to be set already. Qt hides a widget when its parent changes, so
        // visibility is restored afterwards from hidden_.
        view->placeWidget();
        view->widget_->setVisible(!view->hidden_);
    }
}

void NSView::removeFromSuperview() {
    NSView *parent = superview_;
    if (!parent) return;
    // Erasing the list entry below may release the last other reference while this method is still
    // running.
    rt::Owned<NSView *> keep = rt::retained(this);
    superview_ = nullptr;
    setNextResponder(nullptr);
    if (widget_) {
        widget_->hide();
        widget_->setParent(nullptr);
    }
    auto &list = parent->subviews_;
    list.erase(
        std::remove_if(list.begin(), list.end(), [this](const rt::Owned<NSView *> &v) { return v.get() == this; }),
        list.end());
}

BOOL NSView::isDescendantOf(const NSView *view) const {
    // The walk begins with the view itself, so a view counts as its own descendant. A null
    // argument gives NO.
    for (const NSView *v = this; v; v = v->superview_)
        if (v == view) return YES;
    return NO;
}

void NSView::setWindowOfContentView(NSWindow *window) {
    contentViewOf_ = window;
    setNextResponder(window);
}

NSWindow *NSView::window() const {
    // Just the topmost view knows its window, so nothing has to be updated further down when a
    // tree moves to another window.
    const NSView *v = this;
    while (v->superview_)
        v = v->superview_;
    return v->contentViewOf_;
}

namespace {

// One step up: a point of the view into its superview's coordinates.
NSPoint toSuperview(const NSView *v, NSPoint p) {
    const NSRect f = v->frame();
    // Going through a y-up value covers all four flip combinations. In a flipped view 20 high, y 5
    // is 15 up; with the frame's origin at y 100 that gives 105 in a flipped superview and 115 in
    // an unflipped one.
    const double up = v->isFlipped() ? f.size.height - p.y : p.y; // y-up within the view
    const NSView *s = v->superview();
    const double y = (s && s->isFlipped()) ? f.origin.y + (f.size.height - up) : f.origin.y + up;
    return NSMakePoint(f.origin.x + p.x, y);
}

NSPoint fromSuperview(const NSView *v, NSPoint p) {
    const NSRect f = v->frame();
    const NSView *s = v->superview();
    // The inverse of toSuperview: 105 in the flipped superview gives 20 - 5 = 15 up, and so y 5
    // again in the flipped view.
    const double up = (s && s->isFlipped()) ? f.size.height - (p.y - f.origin.y) : p.y - f.origin.y;
    return NSMakePoint(p.x - f.origin.x, v->isFlipped() ? f.size.height - up : up);
}

// Base coordinates: the top view's, y-up from its bottom-left corner.
NSPoint toBase(const NSView *v, NSPoint p) {
    while (v->superview()) {
        p = toSuperview(v, p);
        v = v->superview();
    }
    if (v->isFlipped()) p.y = v->frame().size.height - p.y;
    return p;
}

NSPoint fromBase(const NSView *v, NSPoint p) {
    // The steps have to run from the top down, but views link upwards, so the path is collected
    // first.
    std::vector<const NSView *> chain;
    for (const NSView *u = v; u; u = u->superview())
        chain.push_back(u);
    const NSView *top = chain.back();
    if (top->isFlipped()) p.y = top->frame().size.height - p.y;
    // Starts at the view just below the top and ends at the target itself. For a view without a
    // superview the body is not entered.
    for (size_t i = chain.size() - 1; i-- > 0;)
        p = fromSuperview(chain[i], p);
    return p;
}

NSRect normalized(NSPoint a, NSPoint b) {
    // A flip swaps which corner is lower: corners at y 15 and y 5 still give origin 5 and height
    // 10.
    return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

} // namespace

NSPoint NSView::convertPointFromView(NSPoint point, const NSView *view) const {
    // A null view means the point is in base coordinates already. Two views are related through
    // their common top view.
    return fromBase(this, view ? toBase(view, point) : point);
}

NSPoint NSView::convertPointToView(NSPoint point, const NSView *view) const {
    const NSPoint base = toBase(this, point);
    return view ? fromBase(view, base) : base;
}

NSRect NSView::convertRectFromView(NSRect rect, const NSView *view) const {
    // Two opposite corners are enough, because the conversion only shifts and flips.
    return normalized(convertPointFromView(rect.origin, view),
                      convertPointFromView(NSMakePoint(NSMaxX(rect), NSMaxY(rect)), view));
}

NSRect NSView::convertRectToView(NSRect rect, const NSView *view) const {
    return normalized(convertPointToView(rect.origin, view),
                      convertPointToView(NSMakePoint(NSMaxX(rect), NSMaxY(rect)), view));
}

void NSView::setNeedsDisplay(BOOL flag) {
    needsDisplay_ = flag;
    // Asks Qt for a later repaint. Clearing the flag does not take back a request already made.
    if (flag && widget_) widget_->update();
}

void NSView::display() {
    if (widget_) widget_->repaint();
    needsDisplay_ = false;
}

void NSView::setHidden(BOOL flag) {
    hidden_ = flag;
    // A detached view just records the flag, since showing a widget without a parent would open it
    // as a window of its own. addSubview and setContentView apply the flag later.
    if (widget_ && (superview_ || contentViewOf_)) widget_->setVisible(!flag);
}

void NSView::print(id) {
    NSPrintOperation *op = NSPrintOperation::printOperationWithView(this);
    op->runOperation();
}

void NSView::drawForPrinting(QPainter &painter, double top, double height) const {
    if (!widget_) return;
    const QRect band = xappkit::roundedRect(0, top, frame_.size.width, height);
    // The band is drawn at its own offset, so a band starting at 800 lands at y 800 of the painter
    // and the caller shifts the painter for each page.
    widget_->render(&painter, QPoint(0, int(std::lround(top))), QRegion(band), QWidget::DrawChildren);
}
