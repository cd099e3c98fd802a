// End to end on a real X server (Xvfb), driven with xdotool as a person
// would: an interface file's panel whose buttons call the owner (with a
// screenshot of it kept under the build folder), sheet printing cancelled
// and printed to PDF, the save panel sheet, and placing a window.
#include "../../appkit/ViewsTestSupport.h"

#include <TestSupport/Desktop.h>

#include <Toolkit/XSavePanel.h>
#include <Toolkit/XTextView.h>
#include <Toolkit/XWindowCarbon.h>

#include <Foundation/NSDictionary.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

#include <unistd.h>

using namespace xviews;

namespace {

using xtest::artifacts;
using xtest::exposed;
using xtest::xdotool;

// Only visible top-level widgets count, so a dialog that still exists but has been hidden gives
// null. The printing test relies on this both ways: it waits for the print dialog to appear and
// later for it to be gone. With two visible dialogs of type W, the first in Qt's list is returned.
template <class W> W *shown() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<W *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Focus goes to the window by its X id first, because xdotool sends a key without a target to
// whatever has the focus. --sync holds the key back until the focus has moved, and
// --clearmodifiers keeps held modifier keys out of it. The window must not be null and must get
// exposed, as an unmapped window cannot take the focus.
void keyTo(QWidget *window, const char *key) {
    spinUntil([&] { return exposed(window); });
    xdotool({"windowfocus", "--sync", QString::number(window->winId()), "key", "--clearmodifiers", key});
}

// This moves the real pointer, so the widget's centre is turned into screen coordinates, and
// another window lying over that point would get the click instead. Exposure is asked of the
// top-level window, not of the widget itself.
void clickOn(QWidget *widget) {
    spinUntil([&] { return exposed(widget->window()); });
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// Beside this file, and the view tests' panel.
std::string fixture(const std::string &relative) {
    // Without X_TEST_DATA the path is taken relative to the working directory.
    const char *dir = std::getenv("X_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + relative;
}

class EndToEnd : public ::testing::Test {
  protected:
    // The display and the tool are checked before the application is made, since Qt's xcb platform
    // ends the process when it cannot connect. The platform name is known only once the
    // application exists, so that check follows. A skip here keeps the test body from running.
    void SetUp() override {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs an X display and xdotool";
        ensureApplication();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X";
        char tmpl[] = "/tmp/xe2eXXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        // It returns a pointer into that local array, and dir_ keeps a copy that outlives it.
        dir_ = mkdtemp(tmpl);
    }
    // Google Test calls this after a skip in SetUp as well, when dir_ is still empty and there is
    // nothing to remove.
    void TearDown() override {
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

TEST_F(EndToEnd, AnInterfaceFilesButtonsCallTheOwner) {
    auto owner = XTestPanelOwner::make();
    // The table hands the loader its owner under NSNibOwner. Loading fills the owner's outlets,
    // such as _displayPanel, which is null until then.
    NSDictionary *table = NSDictionary::dictionaryWithObject(owner.get(), NSNibOwner);
    ASSERT_TRUE(NSNibLoading::loadNibFile(str(fixture("../appkit/data/Panel.nib")), table, nullptr));
    NSPanel *panel = owner->_displayPanel;
    ASSERT_TRUE(panel);
    owner->_documentTextView->readRTFDFromFile(str(fixture("interface/data/Readme.rtf")));
    ASSERT_TRUE(XWindowCarbon::reposition(panel, kWindowCenterOnMainScreen, nullptr));
    panel->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return exposed(panel->widget()); });
    // An exposed window may not be painted yet, so a few more rounds of events let the drawing
    // reach the server before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const std::string shot = artifacts() + "/interface-panel.png";
    EXPECT_EQ(std::system(("import -window " + std::to_string(panel->widget()->winId()) + " '" + shot + "'").c_str()),
              0);
    EXPECT_EQ(access(shot.c_str(), R_OK), 0);

    clickOn(owner->_continueButton->widget());
    // The first call is awaited before the second click, so the order of the recorded calls is
    // settled.
    spinUntil([&] { return !owner->calls.empty(); });
    clickOn(owner->_saveButton->widget());
    spinUntil([&] { return owner->calls.size() == 2; });
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"continueDisplay:", "saveDocument:"}));
    EXPECT_EQ(owner->senders[0], owner->_continueButton);
    panel->orderOut(nullptr);
}

TEST_F(EndToEnd, SheetPrintingLeavesTheFrameAsItWasWhetherCancelledOrPrinted) {
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(200, 200, 500, 400), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    // Fractions are used because a frame rounded to whole points on the way through printing would
    // then no longer compare equal.
    const NSRect frame = NSMakeRect(10.25, 20.5, 333.3, 350.7);
    auto view = rt::owned(NSTextView::alloc()->initWithFrame(frame));
    view->setString(str("End to end: this text goes to the printed page."));
    w->contentView()->addSubview(view.get());
    w->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return exposed(w->widget()); });
    // The print info is shared by the whole process. With the save disposition, accepting the
    // print dialog writes the file at the given path, and the spool disposition is set again at
    // the end of the test.
    NSPrintInfo *shared = NSPrintInfo::sharedPrintInfo();
    const std::string pdf = dir_ + "/e2e.pdf";
    shared->setJobDisposition(NSPrintSaveJob);
    shared->dictionary()->setObject(str(pdf), NSPrintSavePath);
    // Cancelling comes first, so the second round also shows that a cancelled sheet can be run
    // again. The page setup is accepted with Return in both rounds, and only the answer to the
    // print dialog differs.
    for (const char *answer : {"Escape", "Return"}) {
        XTextView::runPrintSheet(view.get());
        QPageSetupDialog *setup = shown<QPageSetupDialog>();
        ASSERT_TRUE(setup);
        keyTo(setup, "Return");
        // The print dialog follows the page setup through the event loop, so it has to be waited
        // for, while the page setup is already up when runPrintSheet returns.
        spinUntil([] { return shown<QPrintDialog>() != nullptr; });
        keyTo(shown<QPrintDialog>(), answer);
        // Waiting for the frame alone could succeed before the sheet had finished, so the dialog
        // must be gone too.
        spinUntil([&] { return !shown<QPrintDialog>() && NSEqualRects(view->frame(), frame); });
        EXPECT_TRUE(NSEqualRects(view->frame(), frame)) << answer;
    }
    spinUntil([&] { return access(pdf.c_str(), R_OK) == 0; });
    // The dash sends the extracted text to standard output. The searched words begin the page's
    // text, so the first 4095 bytes are enough.
    FILE *p = popen(("pdftotext '" + pdf + "' -").c_str(), "r");
    ASSERT_TRUE(p);
    char buf[4096] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_NE(std::string(buf, n).find("End to end"), std::string::npos);
    shared->setJobDisposition(NSPrintSpoolJob);
    w->orderOut(nullptr);
}

TEST_F(EndToEnd, TheSavePanelSheetTakesATypedNameWithTheRequiredExtension) {
    auto delegate = XTestSheetDelegate::make();
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 700, 500), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    w->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return exposed(w->widget()); });
    NSSavePanel *panel = NSSavePanel::savePanel();
    ASSERT_TRUE(XSavePanel::beginSheetWithSetting(panel, str("rtfd"), YES, NO, NO, NO, str("Save"), str("Save It"),
                                                  nullptr, nullptr, nullptr, str(dir_), str("Readme"), delegate.get(),
                                                  X_SEL("panelDidEnd:returnCode:contextInfo:"), nullptr));
    // Return accepts the sheet with the name it was opened with, "Readme". The required type then
    // shows in the result, which is dir_ followed by "/Readme.rtfd".
    keyTo(panel->dialog(), "Return");
    spinUntil([&] { return !delegate->calls.empty(); });
    EXPECT_EQ(delegate->calls[0].code, NSFileHandlingPanelOKButton);
    EXPECT_EQ(delegate->filename, dir_ + "/Readme.rtfd");
    w->orderOut(nullptr);
}

TEST_F(EndToEnd, RepositionCentresOnTheMainScreenKeepingTheSize) {
    // Both sides are odd, so half of each is not a whole number and exact centring can fall
    // between two pixels. The checks on the middle therefore allow a difference of 1, while the
    // size has to match exactly.
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 321, 123), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    w->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return exposed(w->widget()); });
    const NSSize size = w->frame().size;
    ASSERT_TRUE(XWindowCarbon::reposition(w.get(), kWindowCenterOnMainScreen, nullptr));
    // The window manager and the server carry out a move in their own time. The window was asked
    // for at x 0, so a position above 0 shows that the move has arrived.
    spinUntil([&] { return w->widget()->geometry().x() > 0; });
    const NSRect area = NSScreen::mainScreen()->visibleFrame();
    EXPECT_TRUE(NSEqualSizes(w->frame().size, size));
    EXPECT_NEAR(NSMidX(w->frame()), NSMidX(area), 1);
    EXPECT_NEAR(NSMidY(w->frame()), NSMidY(area), 1);
    w->orderOut(nullptr);
}

} // namespace
