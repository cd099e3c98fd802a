// The scroll view on Qt's scroll area.
#include "AppKitPrivate.h"

#include <AppKit/NSScrollView.h>
#include <AppKit/NSText.h>

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

// Shows a document view inside a QScrollArea. The area holds the document's widget only on loan,
// so it is taken back before the document is replaced or the scroll view goes away. Text documents
// scroll within their own QTextEdit and are stretched to the visible area; others keep their frame
// size and are scrolled by the area.
X_IMPLEMENT_CLASS(NSScrollView, NSView)

namespace {
QScrollArea *areaOf(const NSView *v) { return qobject_cast<QScrollArea *>(v->widget()); }
} // namespace

NSScrollView::NSScrollView() : NSView(xappkit::haveWidgets() ? new QScrollArea : nullptr) {
    if (QScrollArea *a = areaOf(this)) {
        a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        a->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

NSScrollView::~NSScrollView() {
    // The document view's widget belongs to the document view.
    if (QScrollArea *a = areaOf(this))
        if (QWidget *w = a->takeWidget()) {
            // A QScrollArea deletes the widget it holds, so takeWidget has to get it out first. It
            // is hidden because a widget without a parent is a window of its own.
            w->hide();
            w->setParent(nullptr);
        }
}

NSScrollView *NSScrollView::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

void NSScrollView::setDocumentView(NSView *view) {
    QScrollArea *a = areaOf(this);
    if (documentView_) {
        // Undoes the setting made when the document was installed, so that its next superview can
        // place it.
        documentView_->setPlacedBySuperview(true);
        if (a)
            if (QWidget *w = a->takeWidget()) {
                w->hide();
                w->setParent(nullptr);
            }
        documentView_->removeFromSuperview();
    }
    documentView_.assign(view);
    if (!view) return;
    addSubview(view);
    // From here on the scroll area positions the widget within its viewport.
    view->setPlacedBySuperview(false);
    if (a && view->widget()) {
        // A text view scrolls its own text; the area only holds it.
        const bool text = XCast<NSText>(view) != nullptr;
        a->setWidgetResizable(text);
        a->setWidget(view->widget());
        view->widget()->show();
        if (text) {
            auto *edit = qobject_cast<QTextEdit *>(view->widget());
            if (edit) {
                // The text's own bar does the scrolling, and the area's is switched off so that
                // two never show.
                edit->setVerticalScrollBarPolicy(vertical_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
        }
    }
    placeDocument();
}

NSSize NSScrollView::contentSize() const {
    QScrollArea *a = areaOf(this);
    if (!a) return frame().size;
    // Measured as if bars shown on demand were hidden, so the size does not change when one
    // appears.
    const QSize s = a->maximumViewportSize();
    return NSMakeSize(s.width(), s.height());
}

void NSScrollView::setHasVerticalScroller(BOOL flag) {
    vertical_ = flag;
    if (QScrollArea *a = areaOf(this)) {
        // Without a document this is false, and the flag goes to the area's own bar.
        const bool text = XCast<NSText>(documentView_.get()) != nullptr;
        if (!text)
            a->setVerticalScrollBarPolicy(flag ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else if (auto *edit = qobject_cast<QTextEdit *>(documentView_->widget()))
            edit->setVerticalScrollBarPolicy(flag ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
}

void NSScrollView::setHasHorizontalScroller(BOOL flag) {
    horizontal_ = flag;
    if (QScrollArea *a = areaOf(this))
        a->setHorizontalScrollBarPolicy(flag ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void NSScrollView::frameDidChange(NSSize oldSize) {
    NSView::frameDidChange(oldSize);
    placeDocument();
}

void NSScrollView::placeDocument() {
    NSView *doc = documentView_.get();
    if (!doc) return;
    // A text view is as wide as the visible area, as the platform's are.
    if (XCast<NSText>(doc)) {
        const NSSize content = contentSize();
        NSRect f = doc->frame();
        // The width follows the visible area and the height only grows to fill it: in a 300 x 200
        // area, 100 x 50 becomes 300 x 200 and 100 x 500 becomes 300 x 500. A frame that already
        // fits is not set again.
        if (f.size.width != content.width || f.size.height < content.height)
            doc->setFrame(NSMakeRect(0, 0, content.width, std::max(f.size.height, content.height)));
    } else if (QWidget *w = doc->widget()) {
        // Only the size is applied, since the area decides the position.
        w->resize(xappkit::roundedRect(0, 0, doc->frame().size.width, doc->frame().size.height).size());
    }
}
