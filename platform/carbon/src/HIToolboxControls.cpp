// Controls over Qt widgets: identity and lookup, data, bounds and values.
#include "HIToolboxPrivate.h"

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

namespace {

// The control of a widget that has one, without making one.
ControlRef existingControl(QWidget *w) {
    // The record is a direct child of its widget, so one level is enough. OpaqueControlRef
    // declares no Q_OBJECT, hence dynamic_cast rather than qobject_cast.
    for (QObject *child : w->children())
        if (auto *c = dynamic_cast<OpaqueControlRef *>(child)) return c;
    return nullptr;
}

bool sameID(ControlRef c, const ControlID &id) {
    return c->controlID.signature == id.signature && c->controlID.id == id.id;
}

// Depth first from w (w included), not into other windows.
ControlRef findBelow(QWidget *w, const ControlID &id, bool isStart) {
    // isStart lets a search begin at a top-level widget. Below it, a child that is itself a
    // window, such as a sheet parented to this one, is skipped with all its contents.
    if (!isStart && w->isWindow()) return nullptr;
    // A widget without a record cannot match, but its children are still searched. With duplicate
    // IDs the first one met in child order wins.
    if (ControlRef c = existingControl(w); c && sameID(c, id)) return c;
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child))
            if (ControlRef found = findBelow(cw, id, false)) return found;
    return nullptr;
}

// The text of the controls that keep one as data.
bool hasText(QWidget *w) { return qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w); }

bool knownPart(ControlPartCode part) { return part == kControlEntireControl || part == kControlEditTextPart; }

// The size of a tag's data on that widget, 0 when it keeps none.
Size dataSize(QWidget *w, ResType tag) {
    // The data is the string reference itself, so this is the size of a pointer and not of the
    // text.
    if (tag == kControlEditTextCFStringTag && hasText(w)) return Size(sizeof(CFStringRef));
    if (tag == kControlEditTextSelectionTag && qobject_cast<QLineEdit *>(w))
        return Size(sizeof(ControlEditTextSelectionRec));
    return 0;
}

// Brings positions into the range of a non-negative SInt16: -1 becomes 0 and 40000 becomes 32767.
SInt16 clamp16(int v) { return SInt16(std::clamp(v, 0, 32767)); }

// Null both for a null control and for one whose widget pointer has been cleared, so callers need
// one test for the two cases.
QWidget *widgetOf(ControlRef control) { return control ? control->widget.data() : nullptr; }

} // namespace

namespace xhi {

QString toQString(CFStringRef s) { return s ? QString::fromStdString(XBridge<NSString>(s)->utf8()) : QString(); }

// The length passed on is the count of UTF-8 bytes, not of characters. The caller owns the
// returned reference and must release it.
CFStringRef createCFString(const QString &s) {
    const QByteArray utf8 = s.toUtf8();
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.constData()), CFIndex(utf8.size()),
                                   kCFStringEncodingUTF8, false);
}

} // namespace xhi

extern "C" {

OSStatus GetControlID(ControlRef control, ControlID *outID) {
    if (!control) return errUnknownControl;
    if (!outID) return paramErr;
    *outID = control->controlID;
    return noErr;
}

OSStatus SetControlID(ControlRef control, const ControlID *inID) {
    if (!control) return errUnknownControl;
    if (!inID) return paramErr;
    control->controlID = *inID;
    return noErr;
}

HIViewRef HIViewGetRoot(WindowRef window) {
    QWidget *top = window ? window->widget.data() : nullptr;
    // The top-level widget itself serves as the root view. Its record is made on the first
    // request, without click wiring.
    return top ? xhi::controlForWidget(top, false) : nullptr;
}

OSStatus HIViewFindByID(HIViewRef startView, HIViewID inID, HIViewRef *outView) {
    if (!outView) return paramErr;
    *outView = nullptr;
    QWidget *start = widgetOf(startView);
    if (!start) return errUnknownControl;
    *outView = findBelow(start, inID, true);
    // A search without a match gives the same code as a start view without a widget; outView is
    // null in both cases.
    return *outView ? OSStatus(noErr) : OSStatus(errUnknownControl);
}

OSStatus GetControlByID(WindowRef window, const ControlID *inID, ControlRef *outControl) {
    if (!outControl) return paramErr;
    *outControl = nullptr;
    // Unlike HIViewFindByID, which starts at any view, this searches from the top-level widget and
    // reports a window without a widget as paramErr.
    QWidget *top = window ? window->widget.data() : nullptr;
    if (!top || !inID) return paramErr;
    *outControl = findBelow(top, *inID, true);
    return *outControl ? OSStatus(noErr) : OSStatus(errUnknownControl);
}

OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tagName, Size *outMaxSize) {
    QWidget *w = widgetOf(control);
    if (!w) return errUnknownControl;
    if (!outMaxSize) return paramErr;
    *outMaxSize = 0;
    // Size 0 stands for "not supported", whether the part is unknown, the tag is unknown or the
    // widget is of the wrong kind.
    const Size size = knownPart(part) ? dataSize(w, tagName) : 0;
    if (size == 0) return errDataNotSupported;
    *outMaxSize = size;
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tagName, Size bufferSize, void *buffer,
                        Size *outActualSize) {
    QWidget *w = widgetOf(control);
    if (!w) return errUnknownControl;
    if (outActualSize) *outActualSize = 0;
    const Size size = knownPart(part) ? dataSize(w, tagName) : 0;
    if (size == 0) return errDataNotSupported;
    // The size must match exactly; a larger buffer is refused too. GetControlDataSize gives the
    // value to pass.
    if (!buffer || bufferSize != size) return errDataSizeMismatch;
    if (tagName == kControlEditTextCFStringTag) {
        auto *edit = qobject_cast<QLineEdit *>(w);
        // dataSize accepted this tag only for a line edit or a label, so when the first cast fails
        // the second cannot.
        CFStringRef text = xhi::createCFString(edit ? edit->text() : qobject_cast<QLabel *>(w)->text());
        if (!text) return memFullErr;
        std::memcpy(buffer, &text, sizeof text); // the caller's reference
    } else {
        auto *edit = qobject_cast<QLineEdit *>(w);
        ControlEditTextSelectionRec sel{};
        // Without a selection selectionStart gives -1, so the cursor position is reported as an
        // empty range instead. The end is exclusive: "ell" selected in "hello" gives 1 and 4.
        if (edit->hasSelectedText()) {
            sel.selStart = clamp16(edit->selectionStart());
            sel.selEnd = clamp16(edit->selectionEnd());
        } else {
            sel.selStart = sel.selEnd = clamp16(edit->cursorPosition());
        }
        std::memcpy(buffer, &sel, sizeof sel);
    }
    if (outActualSize) *outActualSize = size;
    return noErr;
}

OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tagName, Size size, const void *data) {
    QWidget *w = widgetOf(control);
    if (!w) return errUnknownControl;
    const Size expected = knownPart(part) ? dataSize(w, tagName) : 0;
    if (expected == 0) return errDataNotSupported;
    if (!data || size != expected) return errDataSizeMismatch;
    if (tagName == kControlEditTextCFStringTag) {
        CFStringRef text = nullptr;
        std::memcpy(&text, data, sizeof text);
        // A null string is an error here and does not clear the text; an empty string does that.
        if (!text) return paramErr;
        // The text is copied into the widget and the reference is not released here, so it stays
        // the caller's.
        const QString s = xhi::toQString(text);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(s);
        else
            qobject_cast<QLabel *>(w)->setText(s);
        return noErr;
    }
    auto *edit = qobject_cast<QLineEdit *>(w);
    ControlEditTextSelectionRec sel{};
    std::memcpy(&sel, data, sizeof sel);
    const int length = int(edit->text().size());
    // Start is limited first because it is the lower bound for end, and std::clamp needs its
    // bounds in order. With five characters, 3 to 32767 selects 3 to 5, while 4 to 2 becomes 4 to
    // 4 and just places the cursor.
    const int start = std::clamp(int(sel.selStart), 0, length);
    const int end = std::clamp(int(sel.selEnd), start, length);
    if (end > start)
        edit->setSelection(start, end - start);
    else
        edit->setCursorPosition(start);
    return noErr;
}

Rect *GetControlBounds(ControlRef control, Rect *outBounds) {
    if (!outBounds) return nullptr;
    *outBounds = Rect{};
    QWidget *w = widgetOf(control);
    if (!w) return outBounds;
    // Bounds are relative to the content of the window, so a window itself starts at 0, 0. A Rect
    // is ordered top, left, bottom, right: a button at x 20, y 30, sized 80 by 24, gives 30, 20,
    // 54, 100.
    const QPoint origin = w->isWindow() ? QPoint(0, 0) : w->mapTo(w->window(), QPoint(0, 0));
    *outBounds =
        Rect{SInt16(origin.y()), SInt16(origin.x()), SInt16(origin.y() + w->height()), SInt16(origin.x() + w->width())};
    return outBounds;
}

void SetControlBounds(ControlRef control, const Rect *inBounds) {
    QWidget *w = widgetOf(control);
    // Reversed bounds are ignored, while a zero width or height is accepted.
    if (!w || !inBounds || inBounds->bottom < inBounds->top || inBounds->right < inBounds->left) return;
    const QSize size(inBounds->right - inBounds->left, inBounds->bottom - inBounds->top);
    if (w->isWindow()) {
        // Only the size applies to a window: its bounds are relative to itself and say nothing
        // about its place on the screen.
        w->resize(size);
        return;
    }
    const QPoint place(inBounds->left, inBounds->top);
    QWidget *parent = w->parentWidget();
    // setGeometry expects the parent's coordinates, so a place in the window is mapped for nested
    // controls. With the parent at x 10, a left of 30 becomes x 20.
    w->setGeometry(QRect(parent->isWindow() ? place : parent->mapFrom(w->window(), place), size));
}

OSStatus GetBestControlRect(ControlRef control, Rect *outRect, SInt16 *outBaseLineOffset) {
    QWidget *w = widgetOf(control);
    if (!w) return errUnknownControl;
    if (!outRect) return paramErr;
    if (outBaseLineOffset) *outBaseLineOffset = 0;
    const QSize hint = w->sizeHint();
    // A widget without a usable size hint, such as a plain one with no layout, gives an empty
    // rectangle and baseline 0, still with noErr.
    if (!hint.isValid() || hint.isEmpty()) {
        *outRect = Rect{};
        return noErr;
    }
    // The result keeps the current top left corner and takes its size from the hint. The sums are
    // made as int and limited to 32767 before narrowing, so they cannot wrap to negative.
    Rect bounds;
    GetControlBounds(control, &bounds);
    *outRect = Rect{bounds.top, bounds.left, SInt16(std::min(bounds.top + hint.height(), 32767)),
                    SInt16(std::min(bounds.left + hint.width(), 32767))};
    // Distance from the bottom to the text's baseline, negative as upwards.
    if (outBaseLineOffset) *outBaseLineOffset = SInt16(-w->fontMetrics().descent());
    return noErr;
}

SInt32 GetControl32BitValue(ControlRef control) {
    auto *b = qobject_cast<QAbstractButton *>(widgetOf(control));
    // Push buttons that are not checkable, and widgets that are no buttons, read as 0.
    return b && b->isCheckable() && b->isChecked() ? 1 : 0;
}

void SetControl32BitValue(ControlRef control, SInt32 value) {
    auto *b = qobject_cast<QAbstractButton *>(widgetOf(control));
    // Any value but 0 checks the button. setChecked does not emit clicked, so setting a value
    // sends no control-hit event.
    if (b && b->isCheckable()) b->setChecked(value != 0);
}

} // extern "C"
