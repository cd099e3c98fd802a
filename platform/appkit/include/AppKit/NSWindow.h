// Windows and panels over Qt top-level widgets. A window's frame is in
// screen coordinates (y-up, origin at the main screen's bottom-left corner);
// its base coordinates have their origin at the bottom-left corner of its
// content area (docs/interface.md).
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSResponder.h>

#include <QPointer>
#include <QWidget>

#include <vector>

class NSNotification;
class NSString;
class NSView;
typedef struct OpaqueWindowPtr *WindowRef;

enum : NSUInteger {
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1,
    NSClosableWindowMask = 2,
    NSMiniaturizableWindowMask = 4,
    NSResizableWindowMask = 8,
    NSUtilityWindowMask = 16,
};
typedef NSUInteger NSBackingStoreType;
enum : NSBackingStoreType { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };

X_EXPORT extern NSString *const NSWindowWillCloseNotification;
X_EXPORT extern NSString *const NSWindowDidBecomeKeyNotification;
X_EXPORT extern NSString *const NSWindowDidResignKeyNotification;

class X_EXPORT NSWindow : public NSResponder {
    X_OBJECT(NSWindow, NSResponder)
  public:
    NSWindow *initWithContentRect(NSRect contentRect, NSUInteger styleMask, NSBackingStoreType backing, BOOL defer);
    // A window object over a Carbon window (which it neither owns nor
    // closes when it goes); nil for a null or disposed window.
    NSWindow *initWithWindowRef(WindowRef windowRef);
    // Windows of the application, front to back order not guaranteed.
    static std::vector<NSWindow *> allWindows();
    // The window object of a top-level widget, or nil.
    static NSWindow *windowForWidget(const QWidget *widget);

    NSString *title() const;
    void setTitle(const NSString *title);
    NSRect frame() const;
    void setFrame(NSRect frame, BOOL display);
    void setFrameOrigin(NSPoint origin);
    void setContentSize(NSSize size);
    void center();
    NSRect contentRectForFrameRect(NSRect frame) const;
    NSRect frameRectForContentRect(NSRect content) const;
    NSUInteger styleMask() const { return styleMask_; }

    NSView *contentView() const { return contentView_.get(); }
    void setContentView(NSView *view);

    void makeKeyAndOrderFront(id sender);
    void orderFront(id sender);
    void orderOut(id sender);
    void orderFrontRegardless() { orderFront(nullptr); }
    BOOL isVisible() const;
    // Tells the delegate and observers (windowWillClose:) and hides the
    // window.
    void close();
    void performClose(id sender);
    BOOL isReleasedWhenClosed() const { return releasedWhenClosed_; }
    // Kept for callers that set it; closing never releases a window here
    // (its owners do).
    void setReleasedWhenClosed(BOOL flag) { releasedWhenClosed_ = flag; }

    BOOL isKeyWindow() const;
    BOOL isMainWindow() const;
    void makeKeyWindow();
    void makeMainWindow();
    virtual BOOL canBecomeKeyWindow() const { return YES; }
    virtual BOOL canBecomeMainWindow() const { return YES; }

    NSResponder *firstResponder() const;
    BOOL makeFirstResponder(NSResponder *responder);
    NSView *initialFirstResponder() const { return initialFirstResponder_; }
    void setInitialFirstResponder(NSView *view) { initialFirstResponder_ = view; }
    // The key-view loop, from the first responder.
    void selectNextKeyView(id sender);
    void selectPreviousKeyView(id sender);
    // Makes the first view after (before) the view in the key-view loop that
    // takes focus the first responder; nothing when none does.
    void selectKeyViewFollowingView(NSView *view);
    void selectKeyViewPrecedingView(NSView *view);

    NSPoint convertScreenToBase(NSPoint point) const;
    NSPoint convertBaseToScreen(NSPoint point) const;
    // The mouse in base coordinates.
    NSPoint mouseLocationOutsideOfEventStream() const;

    // Not retained.
    id delegate() const { return delegate_; }
    void setDelegate(id delegate) { delegate_ = delegate; }
    // The sheet shown on the window, or nil; the window a sheet is on.
    NSWindow *attachedSheet() const { return attachedSheet_; }
    BOOL isSheet() const { return sheetParent_ != nullptr; }
    NSWindow *sheetParent() const { return sheetParent_; }

    // The top-level widget; null without a graphical application.
    QWidget *widget() const;

    // Internal: sheet bookkeeping of the application.
    struct SheetSession {
        id delegate = nullptr;
        SEL didEnd = nullptr;
        void *context = nullptr;
    };
    void attachSheetTo(NSWindow *parent, const SheetSession &session);
    // Detaches the sheet from its parent; answers the session it had.
    SheetSession detachSheet();
    // Internal: the Qt window was activated or closed by the user.
    void widgetActivated();
    bool widgetCloseRequested();

  protected:
    NSWindow();
    // A window on the given top-level widget (adopted unless borrowed).
    explicit NSWindow(QWidget *topLevel, bool borrowed = false);
    ~NSWindow() override;
    void adoptWidget(QWidget *topLevel, bool borrowed);

  private:
    rt::Owned<NSView *> contentView_;
    QPointer<QWidget> widget_;
    NSRect frame_ = NSZeroRect; // without a graphical application
    bool borrowed_ = false;
    NSUInteger styleMask_ = NSTitledWindowMask;
    id delegate_ = nullptr;
    NSView *initialFirstResponder_ = nullptr;
    NSResponder *firstResponder_ = nullptr;
    NSWindow *attachedSheet_ = nullptr;
    NSWindow *sheetParent_ = nullptr;
    SheetSession session_;
    bool releasedWhenClosed_ = true;
};

// Panels: utility windows that do not become the main window.
class X_EXPORT NSPanel : public NSWindow {
    X_OBJECT(NSPanel, NSWindow)
  public:
    BOOL canBecomeMainWindow() const override { return NO; }

  protected:
    NSPanel() = default;
    explicit NSPanel(QWidget *topLevel) : NSWindow(topLevel) {}
    ~NSPanel() override = default;
};

// Alert panels. The message is a format ("%@" takes an object); nil button
// titles leave the button out, a nil default button is "OK". Results:
enum : NSInteger {
    NSAlertDefaultReturn = 1,
    NSAlertAlternateReturn = 0,
    NSAlertOtherReturn = -1,
    NSAlertErrorReturn = -2,
};
enum : NSInteger { NSOKButton = 1, NSCancelButton = 0 };

// Application-modal: the result is the button pressed.
X_EXPORT NSInteger NSRunAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton,
                                   NSString *alternateButton, NSString *otherButton, ...);
X_EXPORT NSInteger NSRunInformationalAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton,
                                                NSString *alternateButton, NSString *otherButton, ...);
X_EXPORT NSInteger NSRunCriticalAlertPanel(NSString *title, NSString *msgFormat, NSString *defaultButton,
                                           NSString *alternateButton, NSString *otherButton, ...);
// A sheet on docWindow; the delegate's didEnd and then didDismiss selectors
// (sheet, returnCode, contextInfo) get the button pressed.
X_EXPORT void NSBeginAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton,
                                NSString *otherButton, NSWindow *docWindow, id modalDelegate, SEL didEndSelector,
                                SEL didDismissSelector, void *contextInfo, NSString *msgFormat, ...);
X_EXPORT void NSBeginInformationalAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton,
                                             NSString *otherButton, NSWindow *docWindow, id modalDelegate,
                                             SEL didEndSelector, SEL didDismissSelector, void *contextInfo,
                                             NSString *msgFormat, ...);
X_EXPORT void NSBeginCriticalAlertSheet(NSString *title, NSString *defaultButton, NSString *alternateButton,
                                        NSString *otherButton, NSWindow *docWindow, id modalDelegate,
                                        SEL didEndSelector, SEL didDismissSelector, void *contextInfo,
                                        NSString *msgFormat, ...);

namespace xappkit {
// The alert panel or alert sheet shown last and still shown, or nil; its
// buttons' widgets are named "default", "alternate" and "other".
X_EXPORT NSPanel *currentAlertPanel();
} // namespace xappkit
