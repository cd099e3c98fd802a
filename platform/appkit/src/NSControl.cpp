// Cells, controls, buttons and text fields.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSWindow.h>

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

X_IMPLEMENT_CLASS(NSCell, NSObject, X_OUTLET("target", &NSCell::target_), X_METHOD("title", &NSCell::title),
                  X_METHOD("setTitle:", &NSCell::setTitle))
X_IMPLEMENT_CLASS(NSControl, NSView, X_METHOD("performClick:", &NSControl::performClick),
                  X_METHOD("setEnabled:", &NSControl::setEnabled))
X_IMPLEMENT_CLASS(NSButton, NSControl, X_METHOD("title", &NSButton::title), X_METHOD("setTitle:", &NSButton::setTitle))
X_IMPLEMENT_CLASS(NSTextField, NSControl)

namespace xappkit {

// A given target is the only one tried: if it does not respond, the action is dropped and not
// passed along. With no target the search goes from the key window's first responder to that
// window's delegate, then the application, then the application's delegate, and stops at the first
// that takes the action. False means that nobody did.
bool sendAction(SEL action, id target, id sender) {
    if (!action) return false;
    if (target) {
        if (!target->respondsToSelector(action)) return false;
        target->performSelector(action, sender);
        return true;
    }
    // Without an application object there is no key window either, and the search ends with false.
    NSWindow *key = NSApp ? NSApp->keyWindow() : nullptr;
    if (key) {
        if (key->firstResponder()->tryToPerform(action, sender)) return true;
        if (id d = key->delegate(); d && d->respondsToSelector(action)) {
            d->performSelector(action, sender);
            return true;
        }
    }
    if (NSApp) {
        if (NSApp->respondsToSelector(action)) {
            NSApp->performSelector(action, sender);
            return true;
        }
        if (id d = NSApp->delegate(); d && d->respondsToSelector(action)) {
            d->performSelector(action, sender);
            return true;
        }
    }
    return false;
}

} // namespace xappkit

NSCell *NSCell::initTextCell(const NSString *text) {
    setTitle(text);
    return this;
}

NSString *NSCell::title() const { return title_ ? title_.get() : NSString::string(); }

void NSCell::setTitle(const NSString *title) { title_ = rt::copyAs<NSString>(title); }

NSControl::NSControl() : NSControl(xappkit::haveWidgets() ? new QWidget : nullptr) {}

// The cell exists from construction on and setCell() ignores null, which is why the forwarding
// methods below use cell_ without a check.
NSControl::NSControl(QWidget *widget) : NSView(widget), cell_(NSCell::make()) {}

void NSControl::setCell(NSCell *cell) {
    if (!cell) return;
    cell_.assign(cell);
    cellDidChange();
}

id NSControl::target() const { return cell_->target(); }
void NSControl::setTarget(id target) { cell_->setTarget(target); }
SEL NSControl::action() const { return cell_->action(); }
void NSControl::setAction(SEL action) { cell_->setAction(action); }
BOOL NSControl::isEnabled() const { return cell_->isEnabled(); }

// The flag lives in the cell, so isEnabled() also answers for a control that has no widget; the
// widget only mirrors it.
void NSControl::setEnabled(BOOL flag) {
    cell_->setEnabled(flag);
    if (widget()) widget()->setEnabled(flag);
}

NSString *NSControl::stringValue() const { return cell_->stringValue(); }
void NSControl::setStringValue(const NSString *s) {
    cell_->setStringValue(s);
    cellDidChange();
}
int NSControl::intValue() const { return stringValue()->intValue(); }
double NSControl::doubleValue() const { return stringValue()->doubleValue(); }

BOOL NSControl::sendAction(SEL action, id target) { return xappkit::sendAction(action, target, this) ? YES : NO; }

// Sends the action directly and not by way of a Qt click, so it works without a widget, but
// NSButton::clicked() and its update of the state do not run.
void NSControl::performClick(id) {
    if (!isEnabled()) return;
    sendAction(action(), target());
}

// Buttons.

NSButton::NSButton() : NSControl(xappkit::haveWidgets() ? new QPushButton : nullptr) {
    if (auto *b = qobject_cast<QPushButton *>(widget())) {
        // Qt makes push buttons in a dialog auto-default, and a focused one would then take
        // Return. Here a button becomes the default only through the key equivalent "\r" in
        // updateShortcut().
        b->setAutoDefault(false);
        // The button is also the context object of the connection, so the connection ends when the
        // widget is deleted.
        QObject::connect(b, &QPushButton::clicked, b, [this] { clicked(); });
    }
}

NSButton *NSButton::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

NSString *NSButton::title() const { return cell()->title(); }

void NSButton::setTitle(const NSString *title) {
    cell()->setTitle(title);
    if (auto *b = qobject_cast<QPushButton *>(widget())) b->setText(xappkit::toQString(title));
}

NSCellStateValue NSButton::state() const { return cell()->state(); }

void NSButton::setState(NSCellStateValue state) {
    cell()->setState(state);
    // setChecked() emits toggled but not clicked, so setting the state from code sends no action.
    // For a button that is not checkable the state is kept in the cell alone.
    if (auto *b = qobject_cast<QPushButton *>(widget()); b && b->isCheckable()) b->setChecked(state == NSOnState);
}

void NSButton::setButtonType(NSButtonType type) {
    type_ = type;
    const bool toggles = type == NSPushOnPushOffButton || type == NSToggleButton || type == NSSwitchButton ||
                         type == NSRadioButton || type == NSOnOffButton;
    // A checkable button flips its checked flag on a click, and clicked() reads that flag back
    // into the cell.
    if (auto *b = qobject_cast<QPushButton *>(widget())) b->setCheckable(toggles);
}

void NSButton::setEnabled(BOOL flag) { NSControl::setEnabled(flag); }

NSString *NSButton::keyEquivalent() const { return keyEquivalent_ ? keyEquivalent_.get() : NSString::string(); }

void NSButton::setKeyEquivalent(const NSString *key) {
    keyEquivalent_ = rt::copyAs<NSString>(key);
    updateShortcut();
}

void NSButton::setKeyEquivalentModifierMask(NSUInteger mask) {
    keyModifiers_ = mask;
    updateShortcut();
}

// Rebuilds the whole shortcut from the stored key and mask, so the two setters can be called in
// either order. An empty key leaves the sequence empty, which removes the shortcut.
void NSButton::updateShortcut() {
    auto *b = qobject_cast<QPushButton *>(widget());
    if (!b) return;
    const QString key = xappkit::toQString(keyEquivalent_.get());
    QKeySequence seq;
    if (key == "\r") {
        seq = QKeySequence(Qt::Key_Return);
        b->setDefault(true);
    } else if (key == "\x1b") {
        seq = QKeySequence(Qt::Key_Escape);
    } else if (!key.isEmpty()) {
        // The key "s" becomes "Ctrl+S" with a nonzero mask and plain "S" with a zero one.
        seq = keyModifiers_ ? QKeySequence(QStringLiteral("Ctrl+") + key.toUpper()) : QKeySequence(key.toUpper());
    }
    b->setShortcut(seq);
}

void NSButton::clicked() {
    // Qt has flipped the checked flag before it emits clicked, so isChecked() is already the new
    // state. The cell is updated before the action goes out, so that the receiver reads the new
    // value. The three momentary types leave the cell's state as it was.
    if (type_ != NSMomentaryPushInButton && type_ != NSMomentaryLightButton && type_ != NSMomentaryChangeButton) {
        auto *b = qobject_cast<QPushButton *>(widget());
        cell()->setState(b && b->isChecked() ? NSOnState : NSOffState);
    }
    rt::Owned<NSButton *> keep = rt::retained(this); // the action may let go of the window
    sendAction(action(), target());
}

// Text fields.

NSTextField::NSTextField() : NSControl(xappkit::haveWidgets() ? new QLineEdit : nullptr) {
    if (auto *e = qobject_cast<QLineEdit *>(widget()))
        QObject::connect(e, &QLineEdit::returnPressed, e, [this] {
            // Holds the field until sendAction() returns, since the action may drop the last other
            // reference to it.
            rt::Owned<NSTextField *> keep = rt::retained(this);
            sendAction(action(), target());
        });
}

NSTextField *NSTextField::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

NSString *NSTextField::stringValue() const {
    // The line edit has what the user typed; the cell has only what was last set from code, and
    // serves when there is no widget.
    if (auto *e = qobject_cast<QLineEdit *>(widget())) return xappkit::fromQString(e->text());
    return NSControl::stringValue();
}

void NSTextField::setStringValue(const NSString *s) {
    cell()->setStringValue(s);
    if (auto *e = qobject_cast<QLineEdit *>(widget())) e->setText(xappkit::toQString(s));
}

void NSTextField::setEditable(BOOL flag) {
    editable_ = flag;
    applyMode();
}

void NSTextField::setSelectable(BOOL flag) {
    selectable_ = flag;
    applyMode();
}

void NSTextField::setBezeled(BOOL flag) {
    bezeled_ = flag;
    applyMode();
}

void NSTextField::setDrawsBackground(BOOL flag) {
    if (auto *e = qobject_cast<QLineEdit *>(widget())) {
        e->setAutoFillBackground(flag);
        // The transparent rule is needed for the style to leave the background out; the empty
        // sheet below takes the rule away again.
        if (!flag)
            e->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        else
            e->setStyleSheet(QString());
    }
}

// Sets read-only, frame and focus together from the stored flags, so the setters can come in any
// order. A field that is selectable but not editable still takes focus, as selecting text needs
// it; one that is neither is passed over by Tab and clicks, as a label should be.
void NSTextField::applyMode() {
    auto *e = qobject_cast<QLineEdit *>(widget());
    if (!e) return;
    e->setReadOnly(!editable_);
    e->setFrame(bezeled_);
    e->setFocusPolicy(editable_ || selectable_ ? Qt::StrongFocus : Qt::NoFocus);
}
