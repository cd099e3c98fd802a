// The records behind the interface references. A window record is a child
// object of its top-level widget and a control record of its widget, so both
// go when the widget goes; event targets are shared so that an event being
// dispatched keeps its chain alive while handlers dispose of windows.
#pragma once

#include <AppKit/XQtBridge.h>
#include <Carbon/HIToolbox.h>

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QPushButton;

struct OpaqueEventHandlerRef {
    OpaqueEventHandlerRef();
    ~OpaqueEventHandlerRef();
    OpaqueEventHandlerRef(const OpaqueEventHandlerRef &) = delete;
    // Whether the reference names a handler that still exists.
    static bool isLive(const OpaqueEventHandlerRef *ref);
    OpaqueEventTargetRef *target = nullptr;
    EventHandlerUPP proc = nullptr;
    void *userData = nullptr;
    std::vector<EventTypeSpec> types;
    bool removed = false;
    bool handles(UInt32 eventClass, UInt32 eventKind) const;
};

struct OpaqueEventTargetRef : std::enable_shared_from_this<OpaqueEventTargetRef> {
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers; // in install order
    // The next target of the chain; null at its end.
    std::function<OpaqueEventTargetRef *()> next;
    static std::shared_ptr<OpaqueEventTargetRef> make();
    // The owner is gone: its handlers are dropped and the chain ends here.
    void detach();
};

struct OpaqueDialogPtr;

struct OpaqueWindowPtr : QObject {
    explicit OpaqueWindowPtr(QWidget *topLevel);
    ~OpaqueWindowPtr() override;
    QPointer<QWidget> widget;
    std::shared_ptr<OpaqueEventTargetRef> target;
    std::vector<QEventLoop *> modalLoops; // innermost last
    SRefCon refCon = nullptr;
    bool created = false;                    // made here (CreateNewWindow, interface files): DisposeWindow destroys it
    ItemCount retainCount = 1;               // of windows made here and dialogs
    bool disposed = false;                   // disposed of while retained: hidden, destroyed on the last release
    std::unique_ptr<OpaqueDialogPtr> dialog; // alerts and sheets
    // Ends every modal loop run for the window.
    void quitModalLoops();
};

struct OpaqueControlRef : QObject {
    explicit OpaqueControlRef(QWidget *w);
    ~OpaqueControlRef() override;
    QPointer<QWidget> widget;
    UInt32 commandID = 0;
    ControlID controlID{};
    std::shared_ptr<OpaqueEventTargetRef> target;
};

struct XAlertButton {
    QPushButton *button = nullptr; // null: no button at that position
    ControlRef control = nullptr;
};

struct OpaqueDialogPtr {
    OpaqueWindowPtr *window = nullptr;
    bool isSheet = false;
    UInt16 position = 0;
    std::array<XAlertButton, 3> buttons; // OK, Cancel, Other
    std::weak_ptr<OpaqueEventTargetRef> notifyTarget;
    QPointer<OpaqueWindowPtr> sheetParent;
    DialogItemIndex itemHit = 0; // of an alert
};

// The dialog of an alert or a sheet: Escape and the close box act as the
// cancel button; the dialog never closes by itself.
class XAlertDialog : public QDialog {
  public:
    std::function<void()> onEscape;
    void reject() override {
        if (onEscape) onEscape();
    }

  protected:
    void closeEvent(QCloseEvent *event) override;
};

namespace xhi {
// A graphical Qt application exists.
bool haveWidgets();
// The application's target, for the end of every window chain.
OpaqueEventTargetRef *applicationTarget();
// Runs an event through the chain that starts at target.
OSStatus sendThroughChain(EventRef event, OpaqueEventTargetRef *target);
// A control for a widget; connectClicks makes a button's clicks send
// control-hit events through its chain.
ControlRef controlForWidget(QWidget *widget, bool connectClicks);
// An object of the main thread that queued calls are delivered to.
QObject *dispatchContext();
// Forgets the window where the module keeps it (front window, sheet, alert).
void forgetWindow(OpaqueWindowPtr *window);
// Disposes of a window made here or of a dialog's window: destroyed now, or
// hidden and destroyed on its last release when it is retained.
void disposeOwnedWindow(OpaqueWindowPtr *window);
void setCurrentSheet(QWidget *sheet);
void setCurrentAlert(QWidget *alert);
// Raises and activates a window (platforms without window stacking are not
// asked to raise).
void bringForward(QWidget *window);
// Texts between CFString and Qt; null is the empty text, and a string that
// cannot be made answers null.
QString toQString(CFStringRef s);
CFStringRef createCFString(const QString &s);
// Moves a top-level widget by one of the positioning methods.
OSStatus positionWidget(QWidget *widget, QWidget *parent, WindowPositionMethod method);
} // namespace xhi
