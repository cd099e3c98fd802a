// The application object: one per process, around the Qt application.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/XClass.h>

class NSMenu;
class NSString;
class NSWindow;

#include <vector>

typedef NSUInteger NSApplicationTerminateReply;
enum : NSApplicationTerminateReply { NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2 };

class X_EXPORT NSApplication : public NSObject {
    X_OBJECT_NOALLOC(NSApplication, NSObject)
  public:
    // The shared object, made on first use together with the Qt application
    // when none exists (arguments from /proc/self/cmdline). Without a
    // display the Qt application is a non-graphical one: the event loop,
    // timers and Apple events work, windows do not.
    static NSApplication *sharedApplication();

    // Runs the event loop until stop: or terminate:.
    void run();
    // Ends run at the next pass of the event loop; run returns.
    void stop(id sender);
    // Asks the delegate (applicationShouldTerminate:), tells it
    // (applicationWillTerminate:, with a nil notification), ends the event
    // loop and exits the process with status 0 once it has ended. Called
    // outside any event loop, it exits at once. When the loop is the Qt
    // application's own exec() (a host that runs Qt itself), exec() returns
    // and the host decides.
    void terminate(id sender);
    // The answer to NSTerminateLater: YES goes on terminating.
    void replyToApplicationShouldTerminate(BOOL shouldTerminate);
    BOOL isRunning() const { return running_; }
    // Brings the application's windows forward.
    void activateIgnoringOtherApps(BOOL flag);
    BOOL isActive() const;
    // Not retained, as delegates are.
    id delegate() const { return delegate_; }
    void setDelegate(id delegate) { delegate_ = delegate; }

    // Posts NSApplicationWillFinishLaunchingNotification and
    // NSApplicationDidFinishLaunchingNotification (the delegate gets
    // applicationWillFinishLaunching: and applicationDidFinishLaunching:).
    void finishLaunching();

    // The key window and the main window, or nil.
    NSWindow *keyWindow() const;
    NSWindow *mainWindow() const;
    NSMenu *mainMenu() const { return mainMenu_.get(); }
    void setMainMenu(NSMenu *menu);

    // Runs the window application-modally until stopModal, stopModalWithCode:
    // or abortModal; answers the code (NSRunStoppedResponse by default).
    NSInteger runModalForWindow(NSWindow *window);
    void stopModal();
    void stopModalWithCode(NSInteger code);
    void abortModal();
    NSWindow *modalWindow() const { return modalWindow_; }

    // Shows sheet on docWindow, modal to that window only, and returns at
    // once. endSheet: ends it; the delegate's didEndSelector gets (sheet,
    // returnCode, contextInfo). A window that already has a sheet gets none.
    void beginSheet(NSWindow *sheet, NSWindow *docWindow, id modalDelegate, SEL didEndSelector, void *contextInfo);
    void endSheet(NSWindow *sheet);
    void endSheet(NSWindow *sheet, NSInteger returnCode);

  protected:
    NSApplication() = default;
    ~NSApplication() override = default;

  private:
    void proceedTerminating();
    rt::Owned<NSMenu *> mainMenu_;
    NSWindow *modalWindow_ = nullptr;
    std::vector<void *> modalLoops_;
    NSInteger modalCode_ = 0;
    void finishTerminating();
    id delegate_ = nullptr;
    bool running_ = false;
    bool terminating_ = false;
    bool terminateLater_ = false;
};

enum : NSInteger { NSRunStoppedResponse = -1000, NSRunAbortedResponse = -1001, NSRunContinuesResponse = -1002 };

X_EXPORT extern NSString *const NSApplicationWillFinishLaunchingNotification;
X_EXPORT extern NSString *const NSApplicationDidFinishLaunchingNotification;
X_EXPORT extern NSString *const NSApplicationWillTerminateNotification;

// The shared application, or nil before it is made.
X_EXPORT extern NSApplication *NSApp;

extern "C" {
// Makes sure the application object and a graphical Qt application exist;
// answers whether they do. Without a display it makes nothing and answers
// NO (Qt is never asked to open a display it cannot reach). An existing Qt
// application made by the host counts.
X_EXPORT BOOL NSApplicationLoad(void);
// Makes the application, loads the main interface file named by
// NSMainNibFile in the main bundle's Info.plist with the application as its
// owner, finishes launching and runs the event loop. Answers 1 when the
// interface file cannot be loaded (or no display can be reached), else the
// loop never returns (terminate: exits).
X_EXPORT int NSApplicationMain(int argc, const char **argv);
}
