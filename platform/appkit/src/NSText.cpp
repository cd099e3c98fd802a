// The text storage and the text views, on Qt's text document and editor.
#include "AppKitPrivate.h"
#include "RichText.h"

#include <AppKit/NSPasteboard.h>
#include <AppKit/NSText.h>
#include <Foundation/NSArray.h>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>

// Keeps text in a Qt document owned by a storage object, and shows that same document in an editor
// when widgets exist. Reading and changing the string go to the storage, so they work without an
// editor too. Because the editor only borrows the document, it must be given another one before
// the storage deletes the old. Printing and page breaking work on clones laid out at the view's
// width, which leaves the visible layout alone.
X_IMPLEMENT_CLASS(NSTextStorage, NSObject)
X_IMPLEMENT_CLASS(NSText, NSView)
X_IMPLEMENT_CLASS(NSTextView, NSText)

NSTextStorage::NSTextStorage() : document_(new QTextDocument) {}

NSTextStorage::~NSTextStorage() { delete document_; }

NSString *NSTextStorage::string() const { return xappkit::fromQString(document_->toPlainText()); }

void NSTextStorage::setString(const NSString *s) { document_->setPlainText(xappkit::toQString(s)); }

// Qt counts the final paragraph end as a character: "abc" counts 4 and gives 3, and an empty
// document counts 1 and gives 0.
NSUInteger NSTextStorage::length() const { return NSUInteger(document_->characterCount() - 1); }

NSString *NSTextStorage::richText() const { return xappkit::fromQString(document_->toHtml()); }

void NSTextStorage::setRichText(const NSString *html) { document_->setHtml(xappkit::toQString(html)); }

// Takes ownership of the new document and deletes the old one, so any editor must have been moved
// off the old one first. Passing null or the current document does nothing.
void NSTextStorage::replaceDocument(QTextDocument *document) {
    if (!document || document == document_) return;
    std::swap(document, document_);
    delete document;
}

namespace {
QTextEdit *editOf(const NSView *v) { return qobject_cast<QTextEdit *>(v->widget()); }
} // namespace

NSText::NSText() : NSView(xappkit::haveWidgets() ? new QTextEdit : nullptr), storage_(NSTextStorage::make()) {
    if (QTextEdit *e = editOf(this)) {
        e->setDocument(storage_->document());
        e->setFrameShape(QFrame::NoFrame);
    }
    registerForDraggedTypes(NSArray::arrayWithObject(NSStringPboardType));
}

// The substitute document is a child of the editor and is deleted with it.
NSText::~NSText() {
    // The editor must not outlive the document it shows.
    if (QTextEdit *e = editOf(this)) e->setDocument(new QTextDocument(e));
}

NSText *NSText::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

NSString *NSText::string() const { return storage_->string(); }

void NSText::setString(const NSString *s) { storage_->setString(s); }

void NSText::setEditable(BOOL flag) {
    editable_ = flag;
    applyMode();
}

void NSText::setSelectable(BOOL flag) {
    selectable_ = flag;
    applyMode();
}

void NSText::applyMode() {
    QTextEdit *e = editOf(this);
    if (!e) return;
    Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
    // Editable comes first in this choice: selectable_ is looked at only when the text can't be
    // edited.
    if (editable_)
        flags = Qt::TextEditorInteraction;
    else if (selectable_)
        flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    e->setTextInteractionFlags(flags);
    e->setReadOnly(!editable_);
}

BOOL NSText::readRTFDFromFile(const NSString *path) {
    if (!path) return NO;
    // The file is read into a separate document, so a failed read leaves the current text
    // untouched.
    auto fresh = std::make_unique<QTextDocument>();
    if (!richtext::readFile(xappkit::toQString(path), *fresh)) return NO;
    QTextDocument *doc = fresh.release();
    // The editor must switch before the storage does, as replaceDocument deletes the document the
    // editor was showing.
    if (QTextEdit *e = editOf(this)) e->setDocument(doc);
    storage_->replaceDocument(doc);
    applyMode();
    return YES;
}

BOOL NSText::writeRTFDToFile(const NSString *path, BOOL atomically) const {
    if (!path) return NO;
    return richtext::writeFile(*storage_->document(), xappkit::toQString(path), atomically) ? YES : NO;
}

void NSText::frameDidChange(NSSize oldSize) { NSView::frameDidChange(oldSize); }

namespace {
// The document laid out at a width, for printing, without touching the one
// on the screen.
std::unique_ptr<QTextDocument> laidOutAt(const QTextDocument *doc, double width) {
    std::unique_ptr<QTextDocument> copy(doc->clone());
    copy->setTextWidth(width);
    return copy;
}
} // namespace

double NSText::printingHeight() const { return laidOutAt(storage_->document(), frame().size.width)->size().height(); }

// Draws the strip from top to top + height at the painter's origin. For top 800 and height 700,
// document positions 800 to 1500 land at 0 to 700. The clip is set after the translation and so is
// in document coordinates.
void NSText::drawForPrinting(QPainter &painter, double top, double height) const {
    auto copy = laidOutAt(storage_->document(), frame().size.width);
    painter.save();
    painter.translate(0, -top);
    const QRectF clip(0, top, frame().size.width, height);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    // Text without a colour of its own prints black, whatever the palette on the screen.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    painter.setClipRect(clip);
    copy->documentLayout()->draw(&painter, ctx);
    painter.restore();
}

NSDragOperation NSText::draggingEntered(NSDraggingInfo *sender) {
    NSPasteboard *pb = sender ? sender->draggingPasteboard() : nullptr;
    if (!editable_ || !pb || !pb->types()->containsObject(NSStringPboardType)) return NSDragOperationNone;
    const NSDragOperation mask = sender->draggingSourceOperationMask();
    // Copy wins when offered, so a source allowing copy and move is asked to copy. Otherwise the
    // choice is made from the mask.
    return (mask & NSDragOperationCopy) ? NSDragOperationCopy : xappkit::preferredOperation(mask);
}

BOOL NSText::performDragOperation(NSDraggingInfo *sender) {
    NSPasteboard *pb = sender ? sender->draggingPasteboard() : nullptr;
    NSString *text = editable_ && pb ? pb->stringForType(NSStringPboardType) : nullptr;
    if (!text) return NO;
    // The end of the text is the default place, used when there is no editor or the drop falls
    // outside its viewport.
    QTextCursor cursor(storage_->document());
    cursor.movePosition(QTextCursor::End);
    if (QTextEdit *e = editOf(this)) {
        // The text is flipped: its coordinates are the editor's.
        const NSPoint p = convertPointFromView(sender->draggingLocation(), nullptr);
        // cursorForPosition expects viewport coordinates, so the viewport's offset inside the
        // editor is taken off.
        const QPoint inViewport = QPoint(int(p.x), int(p.y)) - e->viewport()->pos();
        if (e->viewport()->rect().contains(inViewport)) cursor = e->cursorForPosition(inViewport);
    }
    cursor.insertText(xappkit::toQString(text));
    // Leaves the caret just after the inserted text.
    if (QTextEdit *e = editOf(this)) e->setTextCursor(cursor);
    return YES;
}

NSTextView *NSTextView::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

// Finds the lowest line end that still fits, so that no line is split between pages. With top 0, a
// proposed bottom of 100 and lines ending at 90 and 105, the page ends at 90. The width is the one
// drawForPrinting uses, so the line breaks agree.
double NSText::adjustPageBottom(double top, double proposedBottom) const {
    auto copy = laidOutAt(storage_->document(), frame().size.width);
    QAbstractTextDocumentLayout *layout = copy->documentLayout();
    double best = top;
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        QTextLayout *tl = b.layout();
        if (!tl) continue;
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // A line's position is relative to its block, so the block's top is added. Starting
            // best at top leaves out lines that ended on earlier pages.
            const double bottom = br.top() + line.y() + line.height();
            if (bottom <= proposedBottom && bottom > best) best = bottom;
        }
    }
    // A line taller than the page is cut where the page ends.
    return best > top ? best : proposedBottom;
}
