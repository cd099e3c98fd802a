// The application object over Qt: QApplication when a display can be
// reached, QCoreApplication otherwise.
#include <AppKit/NSApplication.h>
#include <AppKit/XProcessSession.h>

#include "AppKitPrivate.h"

#include <AppKit/NSMenu.h>
#include <AppKit/NSNibLoading.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSInvocation.h>

#include <Foundation/NSDictionary.h>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Null until sharedApplication() first runs. The object is made immortal there, so the pointer
// stays valid for the rest of the process.
NSApplication *NSApp = nullptr;

NSString *const NSApplicationWillFinishLaunchingNotification = XSTR("NSApplicationWillFinishLaunchingNotification");
NSString *const NSApplicationDidFinishLaunchingNotification = XSTR("NSApplicationDidFinishLaunchingNotification");
NSString *const NSApplicationWillTerminateNotification = XSTR("NSApplicationWillTerminateNotification");

// The strings are the selector names these members are looked up by, so they must match what
// callers and interface files use. A trailing colon marks a method that takes a sender: stop: has
// one, stopModal does not.
X_IMPLEMENT_CLASS(NSApplication, NSObject, X_METHOD("run", &NSApplication::run),
                  X_METHOD("stop:", &NSApplication::stop), X_METHOD("terminate:", &NSApplication::terminate),
                  X_METHOD("stopModal", &NSApplication::stopModal), X_METHOD("abortModal", &NSApplication::abortModal),
                  X_OUTLET("delegate", &NSApplication::delegate_))

namespace {

// The Qt application keeps references to argc and argv: they live here for
// the life of the process.
int gArgc = 0;
// Owns the text that gArgv points into. It must not grow once gArgv is filled: a reallocation
// moves the strings, and short ones carry their characters with them.
std::vector<std::string> gArgStore;
std::vector<char *> gArgv;

// Rebuilds argc and argv from the kernel's copy of the command line, where each argument ends in a
// NUL. With "app\0-x\0" the first pass takes 0 to 3 and the second 4 to 6, giving "app" and "-x";
// two NULs in a row give an empty argument. Later calls return at once, since gArgv then holds at
// least the closing null.
void loadArguments() {
    if (!gArgv.empty()) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        // A last argument without a NUL runs to the end of the data.
        if (end == std::string::npos) end = all.size();
        gArgStore.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // If /proc gave nothing, Qt still gets the program name it expects in argv[0].
    if (gArgStore.empty()) gArgStore.push_back("application");
    // A second loop, because pointers taken while gArgStore was still growing could dangle.
    for (std::string &s : gArgStore)
        gArgv.push_back(s.data());
    // argv ends in a null pointer by convention; gArgc is taken from gArgStore and so leaves it
    // out.
    gArgv.push_back(nullptr);
    gArgc = int(gArgStore.size());
}

// Asks the display server itself, through the client library that Qt's
// platform plug-in would use, so that Qt is never started on a display it
// cannot open (it aborts then).
bool x11DisplayReachable() {
    // Loaded at run time, so the library is no link dependency; a machine without it simply counts
    // as having no X display.
    void *lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        // Null selects the display named by DISPLAY. xcb_connect reports failure through the
        // connection's error state and not by a null result, hence the hasError call.
        void *c = connect(nullptr, nullptr);
        if (c) {
            ok = hasError(c) == 0;
            disconnect(c); // also frees a connection in error
        }
    }
    dlclose(lib);
    return ok;
}

// The Wayland counterpart of x11DisplayReachable. Here a failed connection is a null result, so no
// error query is needed, and there is nothing to disconnect in that case.
bool waylandDisplayReachable() {
    void *lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using Connect = void *(*)(const char *);
    using Disconnect = void (*)(void *);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "wl_display_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "wl_display_disconnect"));
    bool ok = false;
    if (connect && disconnect) {
        if (void *d = connect(nullptr)) {
            ok = true;
            disconnect(d);
        }
    }
    dlclose(lib);
    return ok;
}

// Lists folders that may hold platform plug-ins. The first variable names such a folder directly,
// while QT_PLUGIN_PATH names parents: "/a:/b" gives /a/platforms and /b/platforms. Qt's own folder
// and the one beside the executable follow. Folders are not checked for existence here.
QStringList platformPluginFolders() {
    QStringList dirs;
    if (const char *p = getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); p && *p) dirs << QString::fromLocal8Bit(p);
    if (const char *p = getenv("QT_PLUGIN_PATH"); p && *p)
        for (const QString &d : QString::fromLocal8Bit(p).split(':', Qt::SkipEmptyParts))
            dirs << d + "/platforms";
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    dirs << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + "/platforms";
    return dirs;
}

// A platform plug-in file for the name; when no plug-in folder exists at all
// (a static or unusual build) Qt is trusted to find it.
bool platformPluginPresent(const QString &name) {
    bool anyFolder = false;
    // Wayland has several plug-in files, so any of them will do; other names map to one file,
    // "xcb" to libqxcb.so.
    const QString pattern = name.startsWith("wayland") ? QStringLiteral("libqwayland*.so") : "libq" + name + ".so";
    for (const QString &d : platformPluginFolders()) {
        QDir dir(d);
        if (!dir.exists()) continue;
        anyFolder = true;
        if (!dir.entryList({pattern}, QDir::Files).isEmpty()) return true;
    }
    return !anyFolder;
}

// Picks the platform list by precedence: command line, then QT_QPA_PLATFORM, then the session
// type, then xcb. It reads gArgv, so loadArguments() must have run. The loop stops one short of
// the end because the option needs a value after it.
QString requestedPlatform() {
    for (int i = 1; i + 1 < gArgc; ++i)
        if (!strcmp(gArgv[i], "-platform") || !strcmp(gArgv[i], "--platform"))
            return QString::fromLocal8Bit(gArgv[i + 1]);
    if (const char *p = getenv("QT_QPA_PLATFORM"); p && *p) return QString::fromLocal8Bit(p);
    // The xcb entry lets a Wayland session fall back to an X server when the Wayland one cannot be
    // used.
    if (const char *s = getenv("XDG_SESSION_TYPE"); s && !strcmp(s, "wayland")) return QStringLiteral("wayland;xcb");
    return QStringLiteral("xcb");
}

// Whether a graphical Qt application can start: one of the requested
// platforms (Qt tries them in order) is usable.
bool displayAvailable() {
    loadArguments();
    for (const QString &entry : requestedPlatform().split(';', Qt::SkipEmptyParts)) {
        // Anything after a colon is a parameter for the plug-in: "offscreen:x=1" is checked as
        // "offscreen". For "wayland;xcb" with just an X server running, the first entry fails its
        // connection and the second returns true.
        const QString name = entry.section(':', 0, 0).trimmed();
        if (name.isEmpty() || !platformPluginPresent(name)) continue;
        if (name == "xcb") {
            if (x11DisplayReachable()) return true;
        } else if (name.startsWith("wayland")) {
            if (waylandDisplayReachable()) return true;
        } else {
            return true; // offscreen, minimal, vnc and the framebuffer platforms need no server
        }
    }
    return false;
}

bool haveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// Calls a delegate method that takes the application and answers an integer.
NSUInteger askDelegate(id delegate, SEL sel, NSApplication *app, NSUInteger fallback) {
    NSMethodSignature *sig = delegate->methodSignatureForSelector(sel);
    // Three arguments are the receiver, the selector and the application, which is why the
    // application is set at index 2.
    if (!sig || sig->numberOfArguments() != 3) return fallback;
    NSInvocation *inv = NSInvocation::invocationWithMethodSignature(sig);
    inv->setTarget(delegate);
    inv->setSelector(sel);
    id arg = app;
    inv->setArgument(&arg, 2);
    inv->invoke();
    const NSUInteger len = sig->methodReturnLength();
    // The method has already run by now; for a void or oversized result just its answer is
    // replaced.
    if (len == 0 || len > 8) return fallback;
    unsigned char buf[16] = {};
    inv->getReturnValue(buf);
    // Reads as many bytes as the method returns and widens them without sign, so a one-byte 0xFF
    // becomes 255.
    switch (len) {
    case 1:
        return buf[0];
    case 2:
        return *reinterpret_cast<uint16_t *>(buf);
    case 4:
        return *reinterpret_cast<uint32_t *>(buf);
    default:
        return *reinterpret_cast<uint64_t *>(buf);
    }
}

} // namespace

// The two checks are independent: a host program may have made its own Qt application first, and
// that one is then used as it is. Without a display a QCoreApplication is made, so callers that
// need windows should go through NSApplicationLoad().
NSApplication *NSApplication::sharedApplication() {
    if (!NSApp) {
        NSApp = new NSApplication();
        NSApp->makeImmortal();
    }
    if (!QCoreApplication::instance()) {
        loadArguments();
        // Made once, for the life of the process.
        if (displayAvailable())
            new QApplication(gArgc, gArgv.data());
        else
            new QCoreApplication(gArgc, gArgv.data());
    }
    return NSApp;
}

// A nested call returns at once. After stop() control goes back to the caller, but after
// terminate() the process ends here, once the loop has unwound, and run() does not return.
void NSApplication::run() {
    if (running_) return;
    running_ = true;
    QCoreApplication::exec();
    running_ = false;
    if (terminating_) finishTerminating();
}

void NSApplication::stop(id) {
    // Only a running loop is told to end: an exit request outside one would
    // make the next loop end at once.
    if (running_) QCoreApplication::exit(0);
}

// Asks the delegate, which can agree, cancel or postpone. While an answer is postponed,
// terminateLater_ makes further requests do nothing until replyToApplicationShouldTerminate()
// arrives. A delegate whose answer cannot be read counts as agreeing.
void NSApplication::terminate(id) {
    if (terminating_ || terminateLater_) return;
    if (delegate_ && delegate_->respondsToSelector(X_SEL("applicationShouldTerminate:"))) {
        NSUInteger reply = askDelegate(delegate_, X_SEL("applicationShouldTerminate:"), this, NSTerminateNow);
        if (reply == NSTerminateCancel) return;
        if (reply == NSTerminateLater) {
            terminateLater_ = true;
            return;
        }
    }
    proceedTerminating();
}

// Ignored unless a postponed request is waiting. The flag is cleared first, so after a refusal a
// later terminate() asks the delegate again.
void NSApplication::replyToApplicationShouldTerminate(BOOL shouldTerminate) {
    if (!terminateLater_) return;
    terminateLater_ = false;
    if (shouldTerminate) proceedTerminating();
}

// Tells the delegate first and then the observers, both with the same notification, while the
// event loop is still alive.
void NSApplication::proceedTerminating() {
    NSNotification *n = NSNotification::notificationWithName(NSApplicationWillTerminateNotification, this);
    if (delegate_ && delegate_->respondsToSelector(X_SEL("applicationWillTerminate:")))
        delegate_->performSelector(X_SEL("applicationWillTerminate:"), n);
    NSNotificationCenter::defaultCenter()->postNotification(n);
    // Must be set before the loop is told to exit, since run() looks at it as soon as exec()
    // returns.
    terminating_ = true;
    // With a loop running, the exit is left to whoever started it; with none, nobody would come
    // back to finish, so the process ends right here.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0) {
        // run() exits once the loop has ended; a host's own exec() returns.
        QCoreApplication::exit(0);
        return;
    }
    finishTerminating();
}

// Does not return. std::exit runs exit handlers and static destructors but does not unwind the
// stack, so callers' local objects are not destroyed.
void NSApplication::finishTerminating() {
    fflush(stdout);
    fflush(stderr);
    std::exit(0);
}

// The argument has no effect. The process is reported active even when there are no widgets to
// raise.
void NSApplication::activateIgnoringOtherApps(BOOL) {
    XProcessBecameActive();
    if (!haveWidgets()) return;
    QWidget *active = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != active) w->raise();
    // Raised after the others so that it ends up on top of them. With no active window, the first
    // visible one is raised and activated, and the search stops there.
    if (active)
        active->raise();
    else
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                w->raise();
                w->activateWindow();
                break;
            }
}

BOOL NSApplication::isActive() const {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return NO;
    return QGuiApplication::applicationState() == Qt::ApplicationActive ? YES : NO;
}

// Reports whether windows can be used. The display is checked before sharedApplication() is
// called, because that would otherwise settle on a QCoreApplication that stays for the life of the
// process.
extern "C" BOOL NSApplicationLoad(void) {
    if (QCoreApplication::instance()) {
        if (!haveWidgets()) return NO;
        NSApplication::sharedApplication();
        return YES;
    }
    if (!displayAvailable()) return NO;
    NSApplication::sharedApplication();
    return haveWidgets() ? YES : NO;
}

// Launching, windows, modal runs and sheets.

void NSApplication::finishLaunching() {
    NSNotificationCenter *center = NSNotificationCenter::defaultCenter();
    NSNotification *will = NSNotification::notificationWithName(NSApplicationWillFinishLaunchingNotification, this);
    if (delegate_ && delegate_->respondsToSelector(X_SEL("applicationWillFinishLaunching:")))
        delegate_->performSelector(X_SEL("applicationWillFinishLaunching:"), will);
    center->postNotification(will);
    NSNotification *did = NSNotification::notificationWithName(NSApplicationDidFinishLaunchingNotification, this);
    if (delegate_ && delegate_->respondsToSelector(X_SEL("applicationDidFinishLaunching:")))
        delegate_->performSelector(X_SEL("applicationDidFinishLaunching:"), did);
    center->postNotification(did);
}

// A window that counts as key but is hidden is passed over; null means there is no visible key
// window.
NSWindow *NSApplication::keyWindow() const {
    for (NSWindow *w : NSWindow::allWindows())
        if (w->isKeyWindow() && w->isVisible()) return w;
    return nullptr;
}

NSWindow *NSApplication::mainWindow() const {
    for (NSWindow *w : NSWindow::allWindows())
        if (w->isMainWindow() && w->isVisible()) return w;
    return nullptr;
}

void NSApplication::setMainMenu(NSMenu *menu) {
    mainMenu_.assign(menu);
    if (!menu) return;
    // Key equivalents work in the windows there are and those to come.
    for (NSWindow *w : NSWindow::allWindows())
        if (QWidget *widget = w->widget())
            for (const rt::Owned<NSMenuItem *> &item : menu->items())
                if (NSMenu *sub = item->submenu(); sub && sub->qmenu()) widget->addActions(sub->qmenu()->actions());
}

// Blocks in a nested event loop until the run is stopped, then returns its code. Runs may nest:
// with A running and B started inside it, modalLoops_ holds A then B, stopping ends B, and
// modalWindow_ goes back to A.
NSInteger NSApplication::runModalForWindow(NSWindow *window) {
    if (!window || !window->widget()) return NSRunAbortedResponse;
    rt::Owned<NSWindow *> keep = rt::retained(window);
    // The reference above keeps the window object through the loop, but its widget may still be
    // destroyed; the guarded pointer then turns null and the restoring step is skipped.
    QPointer<QWidget> w = window->widget();
    NSWindow *outer = modalWindow_;
    const Qt::WindowModality oldModality = w->windowModality();
    if (w->isVisible()) w->hide(); // modality changes take effect when shown
    w->setWindowModality(Qt::ApplicationModal);
    modalWindow_ = window;
    // The result if the loop ends without stopModalWithCode().
    modalCode_ = NSRunStoppedResponse;
    window->makeKeyAndOrderFront(nullptr);
    QEventLoop loop;
    modalLoops_.push_back(&loop);
    loop.exec(QEventLoop::DialogExec);
    modalLoops_.pop_back();
    modalWindow_ = outer;
    // The window stays on screen, as the caller orders it out; its modality
    // changes only while it is hidden (Qt keeps shown modal windows listed).
    if (w) {
        const bool visible = w->isVisible();
        if (visible) w->hide();
        w->setWindowModality(oldModality);
        if (visible) w->show();
    }
    return modalCode_;
}

// Ends the innermost modal run; outside one it does nothing. The code is stored before the exit
// because runModalForWindow() reads it once its loop has returned.
void NSApplication::stopModalWithCode(NSInteger code) {
    if (modalLoops_.empty()) return;
    modalCode_ = code;
    static_cast<QEventLoop *>(modalLoops_.back())->exit(0);
}

void NSApplication::stopModal() { stopModalWithCode(NSRunStoppedResponse); }

void NSApplication::abortModal() { stopModalWithCode(NSRunAbortedResponse); }

// Returns without waiting; the outcome reaches modalDelegate through endSheet(). A request is
// dropped, with no message sent, if the document window already has a sheet or the sheet is
// already in use as one.
void NSApplication::beginSheet(NSWindow *sheet, NSWindow *docWindow, id modalDelegate, SEL didEndSelector,
                               void *contextInfo) {
    if (!sheet || !docWindow || sheet == docWindow || docWindow->attachedSheet() || sheet->isSheet()) return;
    // The sheet is kept until it ends.
    sheet->retain();
    sheet->attachSheetTo(docWindow, NSWindow::SheetSession{modalDelegate, didEndSelector, contextInfo});
}

void NSApplication::endSheet(NSWindow *sheet, NSInteger returnCode) {
    if (!sheet || !sheet->isSheet()) return;
    rt::Owned<NSWindow *> keep(sheet); // the reference beginSheet took
    // Hands back the delegate, selector and context stored by beginSheet. The sheet is detached
    // before the message goes out, and keep holds it until the delegate has returned.
    const NSWindow::SheetSession session = sheet->detachSheet();
    xappkit::sendDidEnd(session.delegate, session.didEnd, sheet, returnCode, session.context);
}

void NSApplication::endSheet(NSWindow *sheet) { endSheet(sheet, NSRunStoppedResponse); }

// The parameters are unused, as loadArguments() gets the command line itself. A missing display or
// an unloadable interface file gives 1.
extern "C" int NSApplicationMain(int, const char **) {
    rt::AutoreleasePool pool;
    if (!NSApplicationLoad()) {
        fprintf(stderr, "NSApplicationMain: no display to show the interface on\n");
        return 1;
    }
    NSApplication *app = NSApplication::sharedApplication();
    NSBundle *main = NSBundle::mainBundle();
    NSString *nib = main ? XCast<NSString>(main->objectForInfoDictionaryKey(XSTR("NSMainNibFile"))) : nullptr;
    if (nib && nib->length() > 0) {
        // Makes the application the owner of the interface file, so connections to the owner reach
        // it. Loading comes before finishLaunching() so that a delegate connected there hears both
        // launch messages.
        NSDictionary *table = NSDictionary::dictionaryWithObject(app, NSNibOwner);
        if (!NSNibLoading::loadNibFile(main, nib, table, nullptr)) {
            fprintf(stderr, "NSApplicationMain: cannot load the main interface file %s\n", nib->UTF8String());
            return 1;
        }
    }
    app->finishLaunching();
    app->run();
    // Reached after stop(); terminate() ends the process inside run().
    return 0;
}
