// Windows and controls over Qt widgets: the bridge, the front window,
// placement, sheets and visibility.
#include "HIToolboxPrivate.h"
#include <AppKitWindowRefInternal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>

namespace {

// Weak pointers: they clear themselves when the object is destroyed and keep nothing alive.
QPointer<OpaqueWindowPtr> gFrontWindow;
QPointer<QWidget> gCurrentSheet;
QPointer<QWidget> gCurrentAlert;

// Finds the first record of that type among the direct children. Searching here before making one
// is what keeps a widget to a single record of each kind.
template <class Record> Record *findRecord(QObject *owner) {
    for (QObject *child : owner->children())
        if (auto *r = dynamic_cast<Record *>(child)) return r;
    return nullptr;
}

QRect mainScreenArea() {
    QScreen *s = QGuiApplication::primaryScreen();
    // The fallback size keeps the placement arithmetic meaningful when Qt reports no screen.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect screenAreaOf(QWidget *w) {
    QScreen *s = w->screen();
    return s ? s->availableGeometry() : mainScreenArea();
}

// A window that was never shown has no size of its own yet.
void ensureSize(QWidget *w) {
    // WA_Resized tells that a size was set explicitly. Windows made with given bounds carry it, so
    // adjustSize does not replace their size with the hint.
    if (!w->isVisible() && !w->testAttribute(Qt::WA_Resized)) w->adjustSize();
}

QPoint centred(const QRect &area, const QSize &size) {
    // In an area of 1000 by 800 at 0, 0, a window of 400 by 200 goes to 300, 300; alertPlace would
    // put it at 300, 200.
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

// Alert position: centred across, in the upper third.
QPoint alertPlace(const QRect &area, const QSize &size) {
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 3};
}

// AppKit's window objects wrap Carbon windows through this.
QWidget *widgetOfWindowRef(WindowRef window) { return window ? window->widget.data() : nullptr; }
// Installed while statics are initialised, before any window exists. The comma expression makes
// the call and then yields true for the constant.
[[maybe_unused]] const bool gResolverInstalled = (xappkit::setWindowRefResolver(&widgetOfWindowRef), true);

bool knownWindowClass(WindowClass c) {
    switch (c) {
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kFloatingWindowClass:
    case kDocumentWindowClass:
    case kUtilityWindowClass:
    case kHelpWindowClass:
    case kSheetWindowClass:
    case kToolbarWindowClass:
    case kPlainWindowClass:
    case kOverlayWindowClass:
    case kSheetAlertWindowClass:
    case kAltPlainWindowClass:
    case kSimpleWindowClass:
    case kDrawerWindowClass:
        return true;
    default:
        return false;
    }
}

} // namespace

// Being a child of the widget, the record is deleted with it and must not be deleted on its own by
// callers. Events its handlers do not take go on to the application's target.
OpaqueWindowPtr::OpaqueWindowPtr(QWidget *topLevel)
    : QObject(topLevel), widget(topLevel), target(OpaqueEventTargetRef::make()) {
    target->next = [] { return xhi::applicationTarget(); };
}

OpaqueWindowPtr::~OpaqueWindowPtr() {
    // Loops end first, so no modal run goes on for a window that is gone. The target is shared and
    // may outlive the record, so it is detached rather than just dropped.
    quitModalLoops();
    target->detach();
    xhi::forgetWindow(this);
}

void OpaqueWindowPtr::quitModalLoops() {
    std::vector<QEventLoop *> loops;
    // The list is emptied before any loop is told to exit, so a second call, as from the
    // destructor after a disposal, finds nothing left to end.
    loops.swap(modalLoops);
    for (QEventLoop *loop : loops)
        loop->exit(0);
}

OpaqueControlRef::OpaqueControlRef(QWidget *w) : QObject(w), widget(w), target(OpaqueEventTargetRef::make()) {
    // The owner is looked up when an event is passed on, not now, so a control moved to another
    // window follows that window's chain. The path is control, window, application.
    target->next = [this]() -> OpaqueEventTargetRef * {
        WindowRef owner = GetControlOwner(this);
        return owner ? owner->target.get() : xhi::applicationTarget();
    };
}

// The chain function captures this record, and the shared target can live longer, so it has to be
// cut off here.
OpaqueControlRef::~OpaqueControlRef() { target->detach(); }

void XAlertDialog::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the dialog open; whether it goes away is left to onEscape, the same
    // path as for Escape.
    event->ignore();
    if (onEscape) onEscape();
}

namespace xhi {

// The cast also answers false for a QCoreApplication or QGuiApplication, with which widgets cannot
// be made.
bool haveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

QObject *dispatchContext() {
    // Lives as long as the application; a child of it.
    static QPointer<QObject> context;
    // Made on first use and null while there is no application. Should the application be
    // replaced, the pointer has cleared itself and a new object is made.
    if (!context && QCoreApplication::instance()) context = new QObject(QCoreApplication::instance());
    return context;
}

ControlRef controlForWidget(QWidget *widget, bool connectClicks) {
    if (!widget) return nullptr;
    // An existing record is returned unchanged, so connectClicks counts only in the call that
    // makes it. This also keeps a button from being connected twice.
    if (auto *existing = findRecord<OpaqueControlRef>(widget)) return existing;
    auto *control = new OpaqueControlRef(widget);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (connectClicks && button) {
        // The queued call is delivered to the dispatch context and may arrive after the control is
        // destroyed; the guard is then null and the click is dropped.
        QPointer<OpaqueControlRef> guard(control);
        // Queued: handlers may dispose of the window that holds the button.
        QObject::connect(
            button, &QAbstractButton::clicked, dispatchContext(),
            [guard] {
                if (!guard) return;
                EventRef event = nullptr;
                CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
                ControlRef c = guard.data();
                SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof c, &c);
                // Handlers may destroy the control during this call, so the guard is tested again
                // before the command is read.
                const OSStatus handled = sendThroughChain(event, c->target.get());
                ReleaseEvent(event);
                // Not taken: a control with a command sends it, as a menu item would.
                if (handled == noErr || !guard || guard->commandID == 0) return;
                // Reached when no handler answered noErr and the control still exists with a
                // command ID other than 0. The command then travels the same chain from the
                // control upwards.
                HICommand command{};
                command.attributes = kHICommandFromControl;
                command.commandID = guard->commandID;
                EventRef process = nullptr;
                CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &process);
                SetEventParameter(process, kEventParamDirectObject, typeHICommand, sizeof command, &command);
                sendThroughChain(process, guard->target.get());
                ReleaseEvent(process);
            },
            Qt::QueuedConnection);
    }
    return control;
}

void forgetWindow(OpaqueWindowPtr *window) {
    if (gFrontWindow == window) gFrontWindow = nullptr;
    // The widget pointer can already be null when the record dies along with its widget; the weak
    // pointers for sheet and alert clear themselves then.
    if (window->widget && gCurrentSheet == window->widget) gCurrentSheet = nullptr;
    if (window->widget && gCurrentAlert == window->widget) gCurrentAlert = nullptr;
}

void disposeOwnedWindow(OpaqueWindowPtr *window) {
    if (window->disposed) return;
    // With a count of 2 the window is hidden and the release below leaves 1; the holder's own
    // ReleaseWindow then destroys it. With a count of 1 the release destroys it at once. The
    // disposed flag keeps a second disposal from taking the holder's reference.
    if (window->retainCount > 1) {
        window->disposed = true;
        if (window->widget) window->widget->hide();
        window->quitModalLoops();
        forgetWindow(window);
    }
    ReleaseWindow(window);
}

void setCurrentSheet(QWidget *sheet) { gCurrentSheet = sheet; }
void setCurrentAlert(QWidget *alert) { gCurrentAlert = alert; }

void bringForward(QWidget *window) {
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") window->raise();
    window->activateWindow();
}

OSStatus positionWidget(QWidget *w, QWidget *parent, WindowPositionMethod method) {
    ensureSize(w);
    // The frame size is used because move() places the frame, title bar included, and not the
    // content.
    const QSize size = w->frameGeometry().size();
    QPoint place;
    switch (method) {
    case kWindowCenterOnMainScreen:
        place = centred(mainScreenArea(), size);
        break;
    case kWindowAlertPositionOnMainScreen:
        place = alertPlace(mainScreenArea(), size);
        break;
    case kWindowCascadeOnMainScreen:
        place = mainScreenArea().topLeft() + QPoint(40, 40);
        break;
    default: {
        // The methods left all need a parent. Without one, or with an unknown method, the widget
        // is not moved, though ensureSize may have sized it.
        if (!parent) return paramErr;
        const QRect frame = parent->frameGeometry();
        switch (method) {
        case kWindowCenterOnParentWindow:
            place = centred(frame, size);
            break;
        case kWindowCenterOnParentWindowScreen:
            place = centred(screenAreaOf(parent), size);
            break;
        case kWindowCascadeOnParentWindow:
            place = frame.topLeft() + QPoint(20, 20);
            break;
        case kWindowCascadeOnParentWindowScreen:
            place = screenAreaOf(parent).topLeft() + QPoint(40, 40);
            break;
        case kWindowAlertPositionOnParentWindow:
            place = alertPlace(frame, size);
            break;
        case kWindowAlertPositionOnParentWindowScreen:
            place = alertPlace(screenAreaOf(parent), size);
            break;
        default:
            return paramErr;
        }
    }
    }
    w->move(place);
    return noErr;
}

} // namespace xhi

WindowRef XWindowRefForWidget(QWidget *widget) {
    if (!widget) return nullptr;
    // Any widget inside a window leads to the record of its top-level widget. A record made here
    // has created unset, so DisposeWindow closes such a window but does not destroy it.
    QWidget *top = widget->window();
    if (auto *existing = findRecord<OpaqueWindowPtr>(top)) return existing;
    return new OpaqueWindowPtr(top);
}

QWidget *XWidgetForWindowRef(WindowRef window) { return window ? window->widget.data() : nullptr; }

void XSetFrontWindow(WindowRef window) { gFrontWindow = window; }

ControlRef XControlRefForWidget(QWidget *widget) { return xhi::controlForWidget(widget, true); }

QWidget *XWidgetForControlRef(ControlRef control) { return control ? control->widget.data() : nullptr; }

// A hidden sheet is not reported although the pointer to it is kept; it counts again once it is
// visible.
QWidget *XCurrentSheetWidget() { return gCurrentSheet && gCurrentSheet->isVisible() ? gCurrentSheet.data() : nullptr; }

QWidget *XCurrentAlertWidget() { return gCurrentAlert && gCurrentAlert->isVisible() ? gCurrentAlert.data() : nullptr; }

extern "C" {

WindowRef FrontWindow(void) {
    // Reports what XSetFrontWindow stored last and does not ask Qt for the active window. While
    // that window is hidden there is no front window.
    if (!xhi::haveWidgets() || !gFrontWindow || !gFrontWindow->widget) return nullptr;
    return gFrontWindow->widget->isVisible() ? gFrontWindow.data() : nullptr;
}
WindowRef FrontNonFloatingWindow(void) { return FrontWindow(); }
WindowRef ActiveNonFloatingWindow(void) { return FrontWindow(); }

OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method) {
    if (!window || !window->widget) return paramErr;
    QWidget *parent = parentWindow ? parentWindow->widget.data() : nullptr;
    // A missing parent is allowed for the main screen methods, but a parent whose widget is gone
    // is an error.
    if (parentWindow && !parent) return paramErr;
    return xhi::positionWidget(window->widget, parent, method);
}

OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow) {
    if (!sheet || !sheet->widget || !sheet->dialog || !sheet->dialog->isSheet || sheet->disposed) return paramErr;
    if (!parentWindow || !parentWindow->widget || parentWindow == sheet) return paramErr;
    QWidget *dialog = sheet->widget;
    QWidget *parent = parentWindow->widget;
    // Qt::Dialog keeps the sheet a window of its own while the parent becomes its owner and
    // destroys it along with itself. setParent hides the widget, so it comes before show() and is
    // skipped when the parent is right already.
    if (dialog->parentWidget() != parent) dialog->setParent(parent, Qt::Dialog);
    sheet->dialog->sheetParent = parentWindow;
    // Qt applies a change of modality only when the window is next shown, so this too comes before
    // show().
    if (dialog->windowModality() != Qt::WindowModal) dialog->setWindowModality(Qt::WindowModal);
    // The width is needed for centring below. With a parent at 100, 100 that is 800 wide, a sheet
    // 400 wide goes to 300, 100.
    ensureSize(dialog);
    // At the top of the parent, centred across it.
    const QRect frame = parent->geometry();
    dialog->move(frame.x() + (frame.width() - dialog->frameGeometry().width()) / 2, frame.y());
    dialog->show();
    xhi::bringForward(dialog);
    gCurrentSheet = dialog;
    return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet) {
    if (!sheet || !sheet->widget || !sheet->dialog || !sheet->dialog->isSheet) return paramErr;
    // Only hides: the sheet keeps its references and its parent, so it can be shown again.
    sheet->widget->hide();
    if (gCurrentSheet == sheet->widget) gCurrentSheet = nullptr;
    return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef *outParentWindow) {
    // A sheet that was never shown, or whose parent is gone, gives a null parent with noErr.
    if (!sheet || !outParentWindow || !sheet->dialog || !sheet->dialog->isSheet) return paramErr;
    *outParentWindow = sheet->dialog->sheetParent.data();
    return noErr;
}

void ShowWindow(WindowRef window) {
    if (window && window->widget) window->widget->show();
}

void HideWindow(WindowRef window) {
    if (window && window->widget) window->widget->hide();
}

Boolean IsWindowVisible(WindowRef window) { return window && window->widget && window->widget->isVisible(); }

void SelectWindow(WindowRef window) {
    if (!window || !window->widget) return;
    xhi::bringForward(window->widget);
}

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect *contentBounds,
                         WindowRef *outWindow) {
    if (!outWindow || !contentBounds || !knownWindowClass(windowClass)) return paramErr;
    *outWindow = nullptr;
    // Reversed bounds are refused, empty ones accepted. outWindow is already null here, whereas
    // the checks above leave it untouched.
    if (contentBounds->bottom < contentBounds->top || contentBounds->right < contentBounds->left) return paramErr;
    if (!xhi::haveWidgets()) return -5600; // errInvalidWindowRef
    // Plain and overlay windows get no frame; the other classes accepted above become ordinary
    // windows.
    auto *w = new QWidget(nullptr, windowClass == kPlainWindowClass || windowClass == kOverlayWindowClass
                                       ? Qt::Window | Qt::FramelessWindowHint
                                       : Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The close box is the only attribute read here. The flag is changed before the geometry is
    // set and the record made.
    if (!(attributes & kWindowCloseBoxAttribute)) w->setWindowFlag(Qt::WindowCloseButtonHint, false);
    w->setGeometry(contentBounds->left, contentBounds->top, contentBounds->right - contentBounds->left,
                   contentBounds->bottom - contentBounds->top);
    w->setAttribute(Qt::WA_Resized); // its size is the one given, shown or not
    WindowRef ref = XWindowRefForWidget(w);
    // The record starts with a count of 1, so one DisposeWindow without further retains destroys
    // the window.
    ref->created = true;
    *outWindow = ref;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    if (!window) return;
    // Windows made here and dialogs are owned and go through the reference count. Any other window
    // belongs to its Qt code and is only asked to close, its record staying with the widget.
    if (window->dialog || window->created) {
        xhi::disposeOwnedWindow(window);
        return;
    }
    if (window->widget) window->widget->close();
}

OSStatus RetainWindow(WindowRef window) {
    if (!window) return paramErr;
    ++window->retainCount;
    return noErr;
}

OSStatus ReleaseWindow(WindowRef window) {
    // A count of 0 remains possible for windows not owned here, since their record is not deleted;
    // further releases are refused rather than wrapping the count.
    if (!window || window->retainCount == 0) return paramErr;
    if (--window->retainCount == 0 && (window->dialog || window->created))
        delete window->widget.data(); // the record is its child and goes with it, a dialog with it
    return noErr;
}

ItemCount GetWindowRetainCount(WindowRef window) { return window ? window->retainCount : 0; }

SRefCon GetWRefCon(WindowRef window) { return window ? window->refCon : nullptr; }

void SetWRefCon(WindowRef window, SRefCon data) {
    if (window) window->refCon = data;
}

OSStatus GetControlCommandID(ControlRef control, UInt32 *outCommandID) {
    if (!control) return errUnknownControl;
    if (!outCommandID) return paramErr;
    *outCommandID = control->commandID;
    return noErr;
}

OSStatus SetControlCommandID(ControlRef control, UInt32 commandID) {
    if (!control) return errUnknownControl;
    // Sent as a command when a click is not taken by a control-hit handler; 0 means no command is
    // sent.
    control->commandID = commandID;
    return noErr;
}

WindowRef GetControlOwner(ControlRef control) {
    if (!control || !control->widget) return nullptr;
    // Makes the window's record if there is none yet, so a control with a live widget always has
    // an owner.
    return XWindowRefForWidget(control->widget);
}

OSStatus HIViewSimulateClick(HIViewRef view, HIViewPartCode, UInt32, ControlPartCode *outPartClicked) {
    if (outPartClicked) *outPartClicked = kControlNoPart;
    if (!view || !view->widget) return errUnknownControl;
    if (auto *button = qobject_cast<QAbstractButton *>(view->widget.data())) {
        // A disabled button is no error: the answer is noErr with kControlNoPart.
        if (!button->isEnabled()) return noErr;
        // click() emits clicked, whose control-hit event is queued by controlForWidget, so
        // handlers run after this function has returned.
        button->click();
    } else {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
        SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof view, &view);
        // Other views have no click signal, so their event is sent directly and handlers run
        // before the return. They may destroy the view, which is therefore not used afterwards.
        xhi::sendThroughChain(event, view->target.get());
        ReleaseEvent(event);
    }
    if (outPartClicked) *outPartClicked = kControlButtonPart;
    return noErr;
}

} // extern "C"
