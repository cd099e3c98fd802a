// Shared pieces of the view, window, interface-file, printing and panel
// tests: an owner class with the display panel's outlets and actions, a
// delegate that records sheet callbacks, and event-loop helpers.
#pragma once

#include <TestSupport/Desktop.h>

#include <AppKit/AppKit.h>
#include <Foundation/NSString.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class XTestPanelOwner : public NSObject {
    X_OBJECT(XTestPanelOwner, NSObject)
  public:
    NSPanel *_displayPanel = nullptr;
    NSTextView *_documentTextView = nullptr;
    NSButton *_continueButton = nullptr;
    NSButton *_terminateButton = nullptr;
    NSButton *_saveButton = nullptr;
    NSButton *_printButton = nullptr;
    std::vector<std::string> calls;
    std::vector<id> senders;
    void continueDisplay(id sender) { record("continueDisplay:", sender); }
    void terminateDisplay(id sender) { record("terminateDisplay:", sender); }
    void saveDocument(id sender) { record("saveDocument:", sender); }
    void printDocument(id sender) { record("printDocument:", sender); }

  protected:
    XTestPanelOwner() = default;
    ~XTestPanelOwner() override = default;

  private:
    void record(const char *what, id sender) {
        calls.push_back(what);
        senders.push_back(sender);
    }
};

// Records the callbacks of sheets and panels: (object, code, context).
class XTestSheetDelegate : public NSObject {
    X_OBJECT(XTestSheetDelegate, NSObject)
  public:
    struct Call {
        std::string selector;
        id object = nullptr;
        long code = 0;
        void *context = nullptr;
    };
    std::vector<Call> calls;
    void sheetDidEnd(NSWindow *sheet, int code, void *context) {
        calls.push_back({"sheetDidEnd", sheet, code, context});
    }
    void sheetDidDismiss(NSWindow *sheet, int code, void *context) {
        calls.push_back({"sheetDidDismiss", sheet, code, context});
    }
    void panelDidEnd(NSSavePanel *panel, NSInteger code, void *context) {
        calls.push_back({"panelDidEnd", panel, long(code), context});
        if (panel && panel->filename()) filename = panel->filename()->utf8();
    }
    void operationDidRun(NSPrintOperation *op, BOOL success, void *context) {
        calls.push_back({"operationDidRun", op, success, context});
    }
    void layoutDidEnd(NSPageLayout *layout, int code, void *context) {
        calls.push_back({"layoutDidEnd", layout, code, context});
    }
    std::string filename;

  protected:
    XTestSheetDelegate() = default;
    ~XTestSheetDelegate() override = default;
};

namespace xviews {

// The graphical application on Qt's offscreen platform (or the display the
// test runs on).
inline void ensureApplication() { ASSERT_TRUE(NSApplicationLoad()) << "no graphical Qt application"; }

// Runs fn from the event loop that runs next (a modal loop, typically).
inline void later(std::function<void()> fn, int ms = 0) { QTimer::singleShot(ms, QCoreApplication::instance(), fn); }

using xtest::spinUntil;

inline std::string dataPath(const std::string &name) {
    const char *dir = std::getenv("X_TEST_DATA");
    return std::string(dir ? dir : ".") + "/data/" + name;
}

inline NSString *str(const std::string &s) { return NSString::stringWithUTF8(s); }

} // namespace xviews
