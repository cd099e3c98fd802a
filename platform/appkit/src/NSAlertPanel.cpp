// Alert panels and alert sheets: a panel with the message, an icon and up
// to three buttons.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdarg>

namespace {

// Selects the icon: Plain shows none, the other two show the Qt style's own message box icons.
enum class Kind { Plain, Informational, Critical };

// The alert shown now, without a reference of its own. Modal runs save and restore it, so that an
// alert opened from within another gives the place back when it ends; a sheet's button handler
// clears it.
NSPanel *gCurrentAlert = nullptr;

// Copied by value into the button handler, because beginAlertSheet has returned long before a
// sheet is answered. The delegate and context are bare pointers with no reference taken, so the
// caller must keep them valid until the last callback.
struct AlertSheet {
    id delegate = nullptr;
    SEL didEnd = nullptr;
    SEL didDismiss = nullptr;
    void *context = nullptr;
};

// Never answers nil: a nil format or a failed initialisation gives an empty string. The result is
// autoreleased. The argument list is used up here, and starting and ending it is left to the
// caller.
NSString *formatted(NSString *format, va_list args) {
    if (!format) return NSString::string();
    rt::Owned<NSString *> s = rt::owned(NSString::alloc()->initWithFormatArguments(format, args));
    return s ? s.autorelease() : NSString::string();
}

// Makes the alert panel; onButton gets the result of the button pressed.
rt::Owned<NSPanel *> makeAlert(Kind kind, NSString *title, NSString *message, NSString *defaultButton,
                               NSString *alternateButton, NSString *otherButton,
                               std::function<void(NSPanel *, NSInteger)> onButton) {
    // The size is provisional; the layout's hint replaces it at the end.
    rt::Owned<NSPanel *> panel = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 420, 150), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    panel->setTitle(title ? title : NSString::string());
    QWidget *content = panel->contentView() ? panel->contentView()->widget() : nullptr;
    // A panel without a content widget comes back with no labels or buttons. Both callers check
    // the panel's widget before showing it.
    if (!content) return panel;
    auto *outer = new QVBoxLayout(content);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    if (kind != Kind::Plain) {
        auto *icon = new QLabel(content);
        const auto pixmap = kind == Kind::Critical ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
        icon->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(48, 48));
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *text = new QVBoxLayout;
    top->addLayout(text, 1);
    auto *titleLabel = new QLabel(xappkit::toQString(title), content);
    titleLabel->setObjectName(QStringLiteral("title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setWordWrap(true);
    text->addWidget(titleLabel);
    auto *messageLabel = new QLabel(xappkit::toQString(message), content);
    messageLabel->setObjectName(QStringLiteral("message"));
    // Keeps Qt from taking the message for rich text, so a "<b>" in it is shown as typed.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    text->addWidget(messageLabel);
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    // The stretch takes up the free width, which pushes the buttons to the right.
    buttons->addStretch(1);
    struct B {
        NSString *title;
        const char *name;
        NSInteger code;
    };
    // In order from left to right, which puts the default button at the far right. A button with a
    // nil title is left out, but the default one falls back to "OK", so there is always a way to
    // answer: default "Delete", alternate nil and other "Cancel" show Cancel, then Delete.
    const B list[3] = {{otherButton, "other", NSAlertOtherReturn},
                       {alternateButton, "alternate", NSAlertAlternateReturn},
                       {defaultButton ? defaultButton : XSTR("OK"), "default", NSAlertDefaultReturn}};
    // The handlers capture the bare pointer. An owning one would make the panel hold itself,
    // through its own buttons, and it would never be freed.
    NSPanel *raw = panel.get();
    for (const B &b : list) {
        if (!b.title) continue;
        auto *button = new QPushButton(xappkit::toQString(b.title), content);
        button->setObjectName(QString::fromUtf8(b.name));
        if (b.code == NSAlertDefaultReturn) {
            button->setDefault(true);
            button->setShortcut(QKeySequence(Qt::Key_Return));
        }
        const NSInteger code = b.code;
        // With the button as context, the connection ends with the button. The code is captured by
        // value, as the list is gone when the click comes.
        QObject::connect(button, &QPushButton::clicked, button, [raw, code, onButton] { onButton(raw, code); });
        buttons->addWidget(button);
    }
    // Fits the panel to its labels and buttons, but never below 360 by 100.
    const QSize hint = content->sizeHint().expandedTo(QSize(360, 100));
    panel->setContentSize(NSMakeSize(hint.width(), hint.height()));
    return panel;
}

// Drops a reference once the current event is over (a button of the panel
// may be the one sending).
void releaseLater(rt::Owned<NSPanel *> panel) {
    // The lambda does nothing when called; it owns the panel, and the reference goes when Qt
    // destroys the lambda after the timer has fired. A zero timer fires only once control is back
    // in the event loop, when the button's click handler has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [p = std::move(panel)] {});
}

NSInteger runAlert(Kind kind, NSString *title, NSString *message, NSString *def, NSString *alt, NSString *other) {
    // Must come first: the widgets and the modal loop below need the application object.
    if (!NSApplicationLoad()) return NSAlertErrorReturn;
    // The button only stops the modal loop; its code comes back as the result of
    // runModalForWindow.
    rt::Owned<NSPanel *> panel = makeAlert(kind, title, message, def, alt, other,
                                           [](NSPanel *, NSInteger code) { NSApp->stopModalWithCode(code); });
    if (!panel->widget()) return NSAlertErrorReturn;
    panel->center();
    // Remembers an alert that is already running, since this one may have been opened from its
    // event loop.
    NSPanel *outer = gCurrentAlert;
    gCurrentAlert = panel.get();
    const NSInteger code = NSApp->runModalForWindow(panel.get());
    gCurrentAlert = outer;
    panel->orderOut(nullptr);
    releaseLater(std::move(panel));
    // These two codes mean that the modal session was ended by something other than a button, so
    // the caller gets the error result instead of a button code.
    return code == NSRunAbortedResponse || code == NSRunStoppedResponse ? NSAlertErrorReturn : code;
}

// Shows the alert as a sheet on docWindow and returns at once, or runs it modally when there is no
// window. On either path the delegate hears didEnd first and didDismiss second, both with the code
// of the button.
void beginAlertSheet(Kind kind, NSString *title, NSString *def, NSString *alt, NSString *other, NSWindow *docWindow,
                     id delegate, SEL didEnd, SEL didDismiss, void *context, NSString *message) {
    if (!NSApplicationLoad()) return;
    const AlertSheet sheet{delegate, didEnd, didDismiss, context};
    rt::Owned<NSPanel *> panel = makeAlert(kind, title, message, def, alt, other, [sheet](NSPanel *p, NSInteger code) {
        // Not a sheet means the modal path below is running. The handler then only stops the loop,
        // and the code after runModalForWindow calls the delegate; calling it here as well would
        // report the answer twice.
        if (!p->isSheet()) {
            NSApp->stopModalWithCode(code);
            return;
        }
        // Keeps the panel alive through endSheet, orderOut and the delegate's callback, all of
        // which use it. It is released later still, because the click being handled comes from one
        // of its buttons.
        rt::Owned<NSPanel *> keep = rt::retained(p);
        // Cleared before endSheet, so that an alert which the delegate opens in answer is not
        // wiped out afterwards. The comparison leaves another alert's entry alone.
        if (gCurrentAlert == p) gCurrentAlert = nullptr;
        NSApp->endSheet(p, code);
        p->orderOut(nullptr);
        // Sent only after the panel is off the screen, whereas didEnd belongs to endSheet above.
        xappkit::sendDidEnd(sheet.delegate, sheet.didDismiss, p, code, sheet.context);
        releaseLater(std::move(keep));
    });
    if (!panel->widget()) return;
    if (!docWindow) {
        // No window to hang it on: application-modal, with the same answers.
        panel->center();
        NSPanel *outer = gCurrentAlert;
        gCurrentAlert = panel.get();
        const NSInteger code = NSApp->runModalForWindow(panel.get());
        gCurrentAlert = outer;
        panel->orderOut(nullptr);
        // The panel is passed as the sheet argument, so its release has to wait until both calls
        // are done.
        xappkit::sendDidEnd(delegate, didEnd, panel.get(), code, context);
        xappkit::sendDidEnd(delegate, didDismiss, panel.get(), code, context);
        releaseLater(std::move(panel));
        return;
    }
    // The answer arrives later, through the button handler above.
    gCurrentAlert = panel.get();
    NSApp->beginSheet(panel.get(), docWindow, delegate, didEnd, context);
}

} // namespace

namespace xappkit {
// An alert that is recorded but not on the screen, because it is not shown yet or already ordered
// out, does not count as current.
NSPanel *currentAlertPanel() { return gCurrentAlert && gCurrentAlert->isVisible() ? gCurrentAlert : nullptr; }
} // namespace xappkit

// Blocks until a button is pressed. Only msgFormat is a format string; the titles are shown as
// they are. Its arguments follow otherButton, the last named parameter, which is why va_start
// names that one and not msgFormat.
NSInteger NSRunAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton, NSString *alternateButton,
                          NSString *otherButton, ...) {
    va_list args;
    va_start(args, otherButton);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    return runAlert(Kind::Plain, title, message, defaultButton, alternateButton, otherButton);
}

// Differs from NSRunAlertPanel only in the information icon.
NSInteger NSRunInformationalAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton,
                                       NSString *alternateButton, NSString *otherButton, ...) {
    va_list args;
    va_start(args, otherButton);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    return runAlert(Kind::Informational, title, message, defaultButton, alternateButton, otherButton);
}

// Differs from NSRunAlertPanel only in the critical icon.
NSInteger NSRunCriticalAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton,
                                  NSString *alternateButton, NSString *otherButton, ...) {
    va_list args;
    va_start(args, otherButton);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    return runAlert(Kind::Critical, title, message, defaultButton, alternateButton, otherButton);
}

// Here the format is the last named parameter, so its arguments follow it directly. The message is
// formatted in full before the sheet opens, since the argument list does not outlive this call.
void NSBeginAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton, NSString *otherButton,
                       NSWindow *docWindow, id modalDelegate, SEL didEndSelector, SEL didDismissSelector,
                       void *contextInfo, NSString *msgFormat, ...) {
    va_list args;
    va_start(args, msgFormat);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    beginAlertSheet(Kind::Plain, title, defaultButton, alternateButton, otherButton, docWindow, modalDelegate,
                    didEndSelector, didDismissSelector, contextInfo, message);
}

// The sheet of NSBeginAlertSheet with the information icon.
void NSBeginInformationalAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton,
                                    NSString *otherButton, NSWindow *docWindow, id modalDelegate, SEL didEndSelector,
                                    SEL didDismissSelector, void *contextInfo, NSString *msgFormat, ...) {
    va_list args;
    va_start(args, msgFormat);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    beginAlertSheet(Kind::Informational, title, defaultButton, alternateButton, otherButton, docWindow, modalDelegate,
                    didEndSelector, didDismissSelector, contextInfo, message);
}

// The sheet of NSBeginAlertSheet with the critical icon.
void NSBeginCriticalAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton,
                               NSString *otherButton, NSWindow *docWindow, id modalDelegate, SEL didEndSelector,
                               SEL didDismissSelector, void *contextInfo, NSString *msgFormat, ...) {
    va_list args;
    va_start(args, msgFormat);
    NSString *message = formatted(msgFormat, args);
    va_end(args);
    beginAlertSheet(Kind::Critical, title, defaultButton, alternateButton, otherButton, docWindow, modalDelegate,
                    didEndSelector, didDismissSelector, contextInfo, message);
}
