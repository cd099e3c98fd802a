// Windows over Qt top-level widgets; screens and the mouse.
#include "AppKitPrivate.h"
#include <AppKitWindowRefInternal.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Runtime/NSInvocation.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

NSString *const NSWindowWillCloseNotification = XSTR("NSWindowWillCloseNotification");
NSString *const NSWindowDidBecomeKeyNotification = XSTR("NSWindowDidBecomeKeyNotification");
NSString *const NSWindowDidResignKeyNotification = XSTR("NSWindowDidResignKeyNotification");

X_IMPLEMENT_CLASS(NSWindow, NSResponder, X_METHOD("makeKeyAndOrderFront:", &NSWindow::makeKeyAndOrderFront),
                  X_METHOD("orderFront:", &NSWindow::orderFront), X_METHOD("orderOut:", &NSWindow::orderOut),
                  X_METHOD("performClose:", &NSWindow::performClose), X_METHOD("close", &NSWindow::close),
                  X_METHOD("center", &NSWindow::center), X_METHOD("selectNextKeyView:", &NSWindow::selectNextKeyView),
                  X_METHOD("selectPreviousKeyView:", &NSWindow::selectPreviousKeyView),
                  X_METHOD("title", &NSWindow::title), X_METHOD("setTitle:", &NSWindow::setTitle),
                  X_OUTLET("delegate", &NSWindow::delegate_),
                  X_OUTLET("initialFirstResponder", &NSWindow::initialFirstResponder_))
X_IMPLEMENT_CLASS(NSPanel, NSWindow)
X_IMPLEMENT_CLASS(NSScreen, NSObject)
X_IMPLEMENT_CLASS(NSEvent, NSObject)

namespace {

constexpr const char *kWindowProperty = "x_nswindow";
// Every window enters this list in adoptWidget and leaves it in its destructor. Like the two
// pointers below, it holds no references.
std::vector<NSWindow *> gWindows;
NSWindow *gKeyWindow = nullptr;
NSWindow *gMainWindow = nullptr;

// The top-level widget of a window: tells the window of activation, of the
// user's close and of size changes.
class XWindowWidget : public QWidget {
  public:
    // The NSWindow owns the widget and deletes it itself; Qt doing so on close would take it away
    // from a window that may be shown again.
    XWindowWidget() { setAttribute(Qt::WA_DeleteOnClose, false); }

  protected:
    // Null until adoptWidget has set the property and again once it is cleared, so events during
    // construction and deletion reach no window.
    NSWindow *owner() const { return static_cast<NSWindow *>(property(kWindowProperty).value<void *>()); }
    void closeEvent(QCloseEvent *event) override {
        // With an owner the event ends up ignored: widgetCloseRequested does the closing itself
        // and returns false. Only a widget without an owner takes Qt's ordinary course.
        NSWindow *w = owner();
        if (w && !w->widgetCloseRequested())
            event->ignore();
        else
            event->accept();
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Keeps the content view as large as the widget, whoever resized it; its own frame change
        // then resizes the subviews.
        if (NSWindow *w = owner())
            if (NSView *content = w->contentView()) content->setFrameSize(NSMakeSize(width(), height()));
    }
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        // Losing activation is not acted on. The key window stays key until another one takes over
        // or it is ordered out.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            if (NSWindow *w = owner()) w->widgetActivated();
    }
};

void post(NSString *name, NSWindow *window) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, window);
}

bool askBool(id target, SEL sel, id argument, bool fallback) {
    // The fallback covers a missing target, a target that does not answer and a method of the
    // wrong shape.
    if (!target || !target->respondsToSelector(sel)) return fallback;
    NSMethodSignature *sig = target->methodSignatureForSelector(sel);
    // Three arguments are the target, the selector and the one passed here. The return value has
    // to fit the 8-byte buffer below, and a void method gives no answer.
    if (!sig || sig->numberOfArguments() != 3 || sig->methodReturnLength() == 0 || sig->methodReturnLength() > 8)
        return fallback;
    NSInvocation *inv = NSInvocation::invocationWithMethodSignature(sig);
    inv->setTarget(target);
    inv->setSelector(sel);
    // Indexes 0 and 1 are taken by the target and the selector.
    inv->setArgument(&argument, 2);
    inv->invoke();
    unsigned char buf[8] = {};
    inv->getReturnValue(buf);
    // Looking for a set byte works for a one-byte BOOL and for wider integers alike, whatever the
    // byte order.
    for (unsigned char b : buf)
        if (b) return true;
    return false;
}

} // namespace

NSWindow::NSWindow() { adoptWidget(xappkit::haveWidgets() ? new XWindowWidget : nullptr, false); }

NSWindow::NSWindow(QWidget *topLevel, bool borrowed) { adoptWidget(topLevel, borrowed); }

void NSWindow::adoptWidget(QWidget *topLevel, bool borrowed) {
    // An owned widget is deleted when replaced, such as the one the constructor made before
    // initWithWindowRef adopts another. A borrowed one is just let go.
    if (widget_ && !borrowed_) {
        widget_->setProperty(kWindowProperty, QVariant());
        delete widget_.data();
    }
    widget_ = topLevel;
    borrowed_ = borrowed;
    // A borrowed widget gets no property, so windowForWidget does not find a window through it.
    if (widget_ && !borrowed) widget_->setProperty(kWindowProperty, QVariant::fromValue<void *>(this));
    // This method can run twice for one window, which must still be listed once.
    if (std::find(gWindows.begin(), gWindows.end(), this) == gWindows.end()) gWindows.push_back(this);
}

NSWindow::~NSWindow() {
    // Comes first so that the loop over gWindows further down does not meet this window.
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
    if (gKeyWindow == this) gKeyWindow = nullptr;
    if (gMainWindow == this) gMainWindow = nullptr;
    // Sheet and parent point at each other without references, so whichever goes first has to
    // clear the other's pointer.
    if (attachedSheet_) attachedSheet_->sheetParent_ = nullptr;
    if (sheetParent_ && sheetParent_->attachedSheet_ == this) sheetParent_->attachedSheet_ = nullptr;
    if (contentView_) {
        // Others may still hold the content view. Its link back is cut and its widget taken out,
        // or it would be deleted with the window's widget.
        contentView_->setWindowOfContentView(nullptr);
        if (QWidget *w = contentView_->widget()) {
            w->hide();
            w->setParent(nullptr);
        }
    }
    if (widget_ && !borrowed_) {
        widget_->setProperty(kWindowProperty, QVariant());
        // Windows shown as sheets of this one are children of its widget.
        for (NSWindow *w : gWindows)
            if (w->widget_ && w->widget_->parentWidget() == widget_) w->widget_->setParent(nullptr);
        delete widget_.data();
    }
}

// Returns a copy, so windows may open or go away while the caller walks it. The pointers in it are
// not retained.
std::vector<NSWindow *> NSWindow::allWindows() { return gWindows; }

NSWindow *NSWindow::windowForWidget(const QWidget *widget) {
    if (!widget) return nullptr;
    // Only the top-level widget itself carries the property; a child widget gives null, as its
    // parents are not searched.
    return static_cast<NSWindow *>(widget->property(kWindowProperty).value<void *>());
}

QWidget *NSWindow::widget() const { return widget_.data(); }

NSWindow *NSWindow::initWithContentRect(NSRect contentRect, NSUInteger styleMask, NSBackingStoreType, BOOL) {
    styleMask_ = styleMask;
    if (widget_) {
        // A window that cannot become main is made a dialog. Frameless applies when the whole mask
        // equals the borderless value, not when a single bit is missing.
        Qt::WindowFlags flags = Qt::Window;
        if (canBecomeMainWindow() == NO) flags = Qt::Dialog;
        if (styleMask == NSBorderlessWindowMask) flags |= Qt::FramelessWindowHint;
        widget_->setWindowFlags(flags);
        widget_->setGeometry(xappkit::screenRectToQt(contentRect));
    }
    // Set before setContentView, which sizes the view from it when there is no widget.
    frame_ = contentRect;
    setContentView(NSView::make().get());
    // The actions are taken from the menu as it stands now, so the main menu has to exist before
    // the window is made.
    if (NSApp && NSApp->mainMenu() && widget_) {
        // The main menu's key equivalents work here too.
        for (const rt::Owned<NSMenuItem *> &item : NSApp->mainMenu()->items())
            if (NSMenu *sub = item->submenu())
                if (sub->qmenu()) widget_->addActions(sub->qmenu()->actions());
    }
    return this;
}

NSWindow *NSWindow::initWithWindowRef(WindowRef windowRef) {
    QWidget *w = xappkit::widgetForWindowRef(windowRef);
    // The constructor has already made a widget of its own. It is replaced only once the reference
    // is known to lead to one.
    if (!w) return rt::initFailed(this);
    adoptWidget(w, true);
    frame_ = xappkit::screenRectFromQt(w->frameGeometry());
    return this;
}

NSString *NSWindow::title() const {
    return widget_ ? xappkit::fromQString(widget_->windowTitle()) : NSString::string();
}

void NSWindow::setTitle(const NSString *title) {
    if (widget_) widget_->setWindowTitle(xappkit::toQString(title));
}

// The live geometry wins, since the user may have moved or resized the window. The stored frame_
// serves windows without a widget.
NSRect NSWindow::frame() const { return widget_ ? xappkit::screenRectFromQt(widget_->frameGeometry()) : frame_; }

NSRect NSWindow::contentRectForFrameRect(NSRect frame) const {
    // The decoration can be measured only while the window is shown; until then it counts as zero
    // and both rectangles are the same.
    if (!widget_ || !widget_->isVisible()) return frame;
    const QRect outer = widget_->frameGeometry(), inner = widget_->geometry();
    const double left = inner.x() - outer.x(), top = inner.y() - outer.y();
    // QRect's right and bottom lie one pixel inside the edge, which cancels out in a difference.
    // An outer size of 402 by 331 around an inner one of 400 by 300, offset by 1 and 30, gives
    // left 1, top 30, right 1, bottom 1.
    const double right = outer.right() - inner.right(), bottom = outer.bottom() - inner.bottom();
    return NSMakeRect(frame.origin.x + left, frame.origin.y + bottom, frame.size.width - left - right,
                      frame.size.height - top - bottom);
}

NSRect NSWindow::frameRectForContentRect(NSRect content) const {
    // The content rectangle is treated as a frame to measure the decoration, and the difference is
    // then added instead of taken off. With 1 on either side, width 400 probes as 398 and gives
    // 800 - 398 = 402.
    const NSRect probe = contentRectForFrameRect(content);
    // The decoration is the same both ways.
    return NSMakeRect(2 * content.origin.x - probe.origin.x, 2 * content.origin.y - probe.origin.y,
                      2 * content.size.width - probe.size.width, 2 * content.size.height - probe.size.height);
}

void NSWindow::setFrame(NSRect frame, BOOL display) {
    frame_ = frame;
    const NSRect content = contentRectForFrameRect(frame);
    if (widget_) widget_->setGeometry(xappkit::screenRectToQt(content));
    // Not left to resizeEvent: Qt delays that event for a hidden widget, and without a widget
    // there is none.
    if (contentView_) contentView_->setFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
    if (display && widget_) widget_->update();
}

void NSWindow::setFrameOrigin(NSPoint origin) {
    const NSRect f = frame();
    setFrame(NSMakeRect(origin.x, origin.y, f.size.width, f.size.height), NO);
}

void NSWindow::setContentSize(NSSize size) {
    const NSRect content = contentRectForFrameRect(frame());
    // Keeps the top-left corner where it is.
    const NSRect next = NSMakeRect(content.origin.x, NSMaxY(content) - size.height, size.width, size.height);
    setFrame(frameRectForContentRect(next), YES);
}

void NSWindow::center() {
    NSScreen *screen = NSScreen::mainScreen();
    // Without a screen the window stays where it is.
    if (!screen) return;
    const NSRect area = screen->visibleFrame(), f = frame();
    // Across the middle, a little above the middle upwards.
    setFrameOrigin(NSMakePoint(std::floor(NSMidX(area) - f.size.width / 2),
                               std::floor(area.origin.y + (area.size.height - f.size.height) * 2 / 3)));
}

void NSWindow::setContentView(NSView *view) {
    if (view == contentView_.get()) return;
    // The old view is detached before assign, which may release it.
    if (contentView_) {
        contentView_->setWindowOfContentView(nullptr);
        if (QWidget *w = contentView_->widget()) {
            w->hide();
            w->setParent(nullptr);
        }
    }
    contentView_.assign(view);
    if (!view) return;
    // Done after assign, so the window's reference keeps the view alive. It also comes before the
    // window is set, because removeFromSuperview clears the next responder that
    // setWindowOfContentView establishes.
    if (view->superview()) view->removeFromSuperview();
    view->setWindowOfContentView(this);
    const NSRect content = widget_ ? xappkit::screenRectFromQt(widget_->geometry()) : contentRectForFrameRect(frame_);
    if (QWidget *w = view->widget(); w && widget_) {
        w->setParent(widget_);
        w->move(0, 0);
        // Qt hides a widget whose parent changes, so it has to be shown again unless the view is
        // hidden.
        w->setVisible(!view->isHidden());
    }
    // Comes last: by now the view counts as a content view, so the frame change resizes its widget
    // and leaves the position at 0, 0.
    view->setFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
}

void NSWindow::orderFront(id) {
    if (!widget_) return;
    // Read before show. It is true each time the window comes back from being hidden, so the
    // initial first responder is chosen again then.
    const bool first = !widget_->isVisible();
    widget_->show();
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") widget_->raise();
    if (first && initialFirstResponder_) makeFirstResponder(initialFirstResponder_);
}

void NSWindow::makeKeyAndOrderFront(id sender) {
    orderFront(sender);
    makeKeyWindow();
}

void NSWindow::orderOut(id) {
    if (widget_) widget_->hide();
    if (gKeyWindow == this) {
        // Cleared before the notification, so an observer asking isKeyWindow gets NO. No other
        // window is made key here.
        gKeyWindow = nullptr;
        post(NSWindowDidResignKeyNotification, this);
    }
    if (gMainWindow == this) gMainWindow = nullptr;
}

BOOL NSWindow::isVisible() const { return widget_ && widget_->isVisible() ? YES : NO; }

void NSWindow::close() {
    // The delegate or an observer may release the window during the calls below.
    rt::Owned<NSWindow *> keep = rt::retained(this);
    NSNotification *n = NSNotification::notificationWithName(NSWindowWillCloseNotification, this);
    // The delegate hears first, then the observers, both with the same notification object. After
    // that the window is hidden, not destroyed, and can be ordered front again.
    if (delegate_ && delegate_->respondsToSelector(X_SEL("windowWillClose:")))
        delegate_->performSelector(X_SEL("windowWillClose:"), n);
    NSNotificationCenter::defaultCenter()->postNotification(n);
    orderOut(nullptr);
}

void NSWindow::performClose(id) {
    // A delegate that is absent or does not answer windowShouldClose: counts as consent. close
    // itself does not ask.
    if (!askBool(delegate_, X_SEL("windowShouldClose:"), this, true)) return;
    close();
}

bool NSWindow::widgetCloseRequested() {
    if (isSheet()) return false; // sheets end through their buttons
    // A window without the closable bit ignores the request, even when it comes from the keyboard
    // or the window manager.
    if (!(styleMask_ & NSClosableWindowMask)) return false;
    performClose(nullptr);
    return false; // hidden by close, never destroyed by Qt
}

BOOL NSWindow::isKeyWindow() const { return gKeyWindow == this ? YES : NO; }
BOOL NSWindow::isMainWindow() const { return gMainWindow == this ? YES : NO; }

void NSWindow::widgetActivated() {
    // makeKeyWindow comes here directly and Qt's activation event may follow; the second
    // comparison keeps that from notifying twice.
    if (canBecomeKeyWindow() && gKeyWindow != this) {
        NSWindow *old = gKeyWindow;
        // Changed before either notification, so observers of both see the new key window. The old
        // window resigns before the new one is announced.
        gKeyWindow = this;
        if (old) post(NSWindowDidResignKeyNotification, old);
        post(NSWindowDidBecomeKeyNotification, this);
    }
    if (canBecomeMainWindow()) gMainWindow = this;
}

void NSWindow::makeKeyWindow() {
    // The window counts as key at once, without waiting for the window system, which is asked only
    // if there is something visible to activate.
    widgetActivated();
    if (widget_ && widget_->isVisible()) widget_->activateWindow();
}

void NSWindow::makeMainWindow() {
    if (canBecomeMainWindow()) gMainWindow = this;
}

NSResponder *NSWindow::firstResponder() const {
    // A null firstResponder_ stands for the window itself, so callers do not get null.
    return firstResponder_ ? firstResponder_ : const_cast<NSWindow *>(this);
}

BOOL NSWindow::makeFirstResponder(NSResponder *responder) {
    if (responder == firstResponder_) return YES;
    // A responder that will not resign, for example over unfinished input, keeps its place and the
    // change is refused.
    if (firstResponder_ && !firstResponder_->resignFirstResponder()) return NO;
    if (responder && responder != this && !responder->acceptsFirstResponder()) return NO;
    // Stored before the new responder is told and the widget focused; a nested call for the same
    // view then returns at once at the top.
    firstResponder_ = responder == this ? nullptr : responder;
    if (!responder) return YES;
    responder->becomeFirstResponder();
    if (NSView *v = XCast<NSView>(responder))
        if (QWidget *w = v->widget()) w->setFocus(Qt::OtherFocusReason);
    return YES;
}

namespace {
NSView *keyViewStart(NSWindow *w) {
    // The first responder may be the window itself or another object that is not a view; then the
    // initial first responder serves as the starting point.
    NSView *start = XCast<NSView>(w->firstResponder());
    return start ? start : w->initialFirstResponder();
}
} // namespace

void NSWindow::selectNextKeyView(id) {
    NSView *start = keyViewStart(this);
    if (!start) {
        if (initialFirstResponder_) makeFirstResponder(initialFirstResponder_);
        return;
    }
    // Ends at a view that takes the focus, at the end of an open chain, or back at the start. In
    // the last two cases nothing changes.
    for (NSView *v = start->nextKeyView(); v && v != start; v = v->nextKeyView())
        if (v->acceptsFirstResponder() && !v->isHidden()) {
            makeFirstResponder(v);
            return;
        }
}

void NSWindow::selectPreviousKeyView(id) {
    NSView *start = keyViewStart(this);
    if (!start) return;
    // The view whose next key view leads to the start, along the loop.
    NSView *previous = nullptr;
    size_t guard = 0;
    // Goes once round the loop and keeps the last usable view. In A to B to C and back to A,
    // starting at A, it finds B, then C, and settles on C. The guard ends the walk if the chain
    // runs into a circle that leaves out the start.
    for (NSView *v = start->nextKeyView(); v && v != start && guard < 10000; v = v->nextKeyView(), ++guard)
        if (v->acceptsFirstResponder() && !v->isHidden()) previous = v;
    if (previous) makeFirstResponder(previous);
}

namespace {
bool takesKeyFocus(const NSView *v) { return v->acceptsFirstResponder() && !v->isHidden(); }
} // namespace

void NSWindow::selectKeyViewFollowingView(NSView *view) {
    if (!view) return;
    size_t guard = 0;
    // Searches from the given view rather than from the first responder. The guard has the same
    // purpose as in selectPreviousKeyView.
    for (NSView *v = view->nextKeyView(); v && v != view && guard < 10000; v = v->nextKeyView(), ++guard)
        if (takesKeyFocus(v)) {
            makeFirstResponder(v);
            return;
        }
}

void NSWindow::selectKeyViewPrecedingView(NSView *view) {
    if (!view) return;
    size_t guard = 0;
    // Follows the links backwards directly, so the first usable view found is the nearest one.
    for (NSView *v = view->previousKeyView(); v && v != view && guard < 10000; v = v->previousKeyView(), ++guard)
        if (takesKeyFocus(v)) {
            makeFirstResponder(v);
            return;
        }
}

NSPoint NSWindow::convertScreenToBase(NSPoint point) const {
    // The base origin is the bottom-left corner of the content area, without the decoration.
    // convertBaseToScreen adds the same corner, so the two undo each other.
    const NSRect content = widget_ ? xappkit::screenRectFromQt(widget_->geometry()) : contentRectForFrameRect(frame_);
    return NSMakePoint(point.x - content.origin.x, point.y - content.origin.y);
}

NSPoint NSWindow::convertBaseToScreen(NSPoint point) const {
    const NSRect content = widget_ ? xappkit::screenRectFromQt(widget_->geometry()) : contentRectForFrameRect(frame_);
    return NSMakePoint(point.x + content.origin.x, point.y + content.origin.y);
}

// The result can be negative or beyond the content size, as the mouse need not be over the window.
NSPoint NSWindow::mouseLocationOutsideOfEventStream() const { return convertScreenToBase(NSEvent::mouseLocation()); }

void NSWindow::attachSheetTo(NSWindow *parent, const SheetSession &session) {
    // The links and the session are recorded even without widgets, so detachSheet works the same
    // in that case.
    sheetParent_ = parent;
    parent->attachedSheet_ = this;
    session_ = session;
    if (!widget_ || !parent->widget_) return;
    QWidget *p = parent->widget_;
    // Read before the parent changes and put back with the new position below.
    const QSize size = widget_->size();
    widget_->setParent(p, Qt::Dialog);
    // Qt applies modality when a window is shown, so it is set before show. Window modal blocks
    // the parent, not the other windows.
    widget_->setWindowModality(Qt::WindowModal);
    // At the top of the parent, centred across it.
    const QRect pf = p->geometry();
    // A sheet 300 wide over a parent at x 100 and 800 wide lands at 100 + 250 = 350.
    widget_->setGeometry(pf.x() + (pf.width() - size.width()) / 2, pf.y(), size.width(), size.height());
    widget_->show();
    widget_->activateWindow();
}

NSWindow::SheetSession NSWindow::detachSheet() {
    // The session is handed out once; a second call returns an empty one. The widget is neither
    // hidden nor given another parent here.
    SheetSession s = session_;
    session_ = {};
    // The parent may have another sheet by now, whose link must stay.
    if (sheetParent_ && sheetParent_->attachedSheet_ == this) sheetParent_->attachedSheet_ = nullptr;
    sheetParent_ = nullptr;
    return s;
}

// Screens and the mouse.

NSScreen *NSScreen::mainScreen() {
    // Qt's screen functions need a running GUI application; without one there is no main screen.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return nullptr;
    QScreen *s = nullptr;
    // The screen of the key window is preferred, and the primary one is used when no key window
    // has a widget.
    if (gKeyWindow && gKeyWindow->widget()) s = gKeyWindow->widget()->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return nullptr;
    NSScreen *screen =
        new NSScreen(xappkit::screenRectFromQt(s->geometry()), xappkit::screenRectFromQt(s->availableGeometry()));
    return XAutorelease(screen);
}

NSArray *NSScreen::screens() {
    NSMutableArray *a = NSMutableArray::array();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return a;
    for (QScreen *s : QGuiApplication::screens()) {
        // The array keeps its own reference, and the one from creation is dropped at the end of
        // each round.
        rt::Owned<NSScreen *> screen(
            new NSScreen(xappkit::screenRectFromQt(s->geometry()), xappkit::screenRectFromQt(s->availableGeometry())));
        a->addObject(screen.get());
    }
    return a;
}

NSPoint NSEvent::mouseLocation() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return NSZeroPoint;
    return xappkit::screenPointFromQt(QCursor::pos());
}
