// The interface toolkit: fitting a text view to the page and printing it
// modally and as sheets, sheets on windows, the mouse in a window, placing a
// window as the Carbon window manager would, the one-call alert and the
// file panel sheets.
#include "../../appkit/ViewsTestSupport.h"

#include <Toolkit/XOpenPanel.h>
#include <Toolkit/XPanel.h>
#include <Toolkit/XSavePanel.h>
#include <Toolkit/XTextView.h>
#include <Toolkit/XWindowCarbon.h>
#include <Toolkit/XWindowPoint.h>
#include <Toolkit/XWindowSheet.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <unistd.h>

using namespace xviews;

namespace {

// Returns the first visible top-level widget of type W in Qt's list, or null when there is none.
// The visibility test matters because a dialog that has been answered can live on as a hidden
// widget until it is deleted. The pointer is borrowed, and with two visible dialogs of one type
// the caller cannot choose between them.
template <class W> W *shown() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<W *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The caller owns the window, which is released when the returned holder leaves its scope. It is
// created at once rather than deferred, but it is not put on screen: a test that needs a visible
// or main window orders it front itself and orders it out at the end.
rt::Owned<NSWindow *> makeWindow(NSRect content) {
    return rt::owned(NSWindow::alloc()->initWithContentRect(content, NSTitledWindowMask | NSClosableWindowMask,
                                                            NSBackingStoreBuffered, NO));
}

// Gives each test its own scratch directory, used for printed files and as the folder of the file
// panels. The alert and file panel fixtures derive from it.
class Interface : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/xifaceXXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

// The expected width is the paper width less both side margins, divided by the scaling factor.
// Here 595 - 72 - 72 = 451, so a factor of 2 gives 225.5 and 0.5 gives 902. Without a stored
// factor the result is 451 whatever width the view had.
TEST_F(Interface, TheViewIsFittedToThePrintableWidthAtTheScale) {
    struct Case {
        double viewWidth;
        id factor; // NSPrintScalingFactor, nil for none
        double expected;
    } cases[] = {
        {100, nullptr, 451},
        {451, nullptr, 451},
        {900.5, nullptr, 451},
        {333.3, NSNumber::numberWithDouble(2), 225.5},
        {200, NSNumber::numberWithFloat(0.5f), 902},
        // No factor can be computed: the width stays.
        {0, nullptr, 0},
        {300, NSNumber::numberWithDouble(0), 300},
        {300, NSNumber::numberWithDouble(-1), 300},
        {300, NSNumber::numberWithDouble(NAN), 300},
    };
    // Each row gets a fresh view and print info, so a factor stored for one row cannot leak into
    // the next.
    for (const Case &c : cases) {
        auto view = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(10, 20, c.viewWidth, 400)));
        auto info = NSPrintInfo::make();
        info->setPaperSize(NSMakeSize(595, 842));
        info->setLeftMargin(72);
        info->setRightMargin(72);
        info->setHorizontallyCentered(YES);
        // A dictionary cannot hold nil, so the rows without a factor leave the key out altogether.
        if (c.factor) info->dictionary()->setObject(c.factor, NSPrintScalingFactor);
        // The return value is the frame from before the fitting, which is what a caller needs to
        // put the view back afterwards. Only the width may change: origin and height are checked
        // below, as is horizontal centring, which must survive while vertical centring is switched
        // off.
        const NSRect before = XTextView::fitToPage(view.get(), info.get());
        EXPECT_TRUE(NSEqualRects(before, NSMakeRect(10, 20, c.viewWidth, 400)));
        // Compared in single precision so that rounding in the division does not fail a row.
        EXPECT_FLOAT_EQ(float(view->frame().size.width), float(c.expected)) << c.viewWidth;
        EXPECT_EQ(view->frame().origin.x, 10);
        EXPECT_EQ(view->frame().size.height, 400);
        EXPECT_FALSE(info->isVerticallyCentered());
        EXPECT_TRUE(info->isHorizontallyCentered());
    }
}

TEST_F(Interface, CancellingThePageSetupPrintsNothingAndLeavesTheView) {
    auto w = makeWindow(NSMakeRect(100, 100, 400, 300));
    auto view = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 333.3, 280)));
    w->contentView()->addSubview(view.get());
    w->makeKeyAndOrderFront(nullptr);
    NSPrintInfo *shared = NSPrintInfo::sharedPrintInfo();
    // Fitting a view switches vertical centring off in the print info it is given. Turning it on
    // here makes the final check fail if a cancelled run had changed the shared object.
    shared->setVerticallyCentered(YES);
    const NSUInteger refs = shared->retainCount();

    {
        // Draining this pool releases what the two runs autoreleased. Without it, pending releases
        // could still be counted when the retain count is compared after the block.
        rt::AutoreleasePool pool;
        // The rejection is queued before the call because the modal run returns only once its
        // dialog has been answered.
        later([] {
            ASSERT_TRUE(shown<QPageSetupDialog>());
            shown<QPageSetupDialog>()->reject();
        });
        EXPECT_FALSE(XTextView::runPrintModal(view.get()));
        EXPECT_EQ(view->frame().size.width, 333.3);

        // Unlike the modal run, this call returns while the dialog is still up, so the dialog can
        // be inspected and answered by the lines that follow.
        XTextView::runPrintSheet(view.get());
        QPageSetupDialog *sheet = shown<QPageSetupDialog>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        spinUntil([&] { return !shown<QPageSetupDialog>(); });
        // Objects handed to deleteLater stay alive until their deletion event is handled. Sending
        // those events now lets go of whatever they hold before the reference count is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(view->frame().size.width, 333.3);
    EXPECT_TRUE(shared->isVerticallyCentered());
    EXPECT_EQ(shared->retainCount(), refs); // the sheet's reference is gone
    w->orderOut(nullptr);
}

TEST_F(Interface, ASheetPrintRestoresTheExactFrameWhetherPrintedOrCancelled) {
    auto w = makeWindow(NSMakeRect(100, 100, 400, 300));
    // The fractions are deliberate: NSEqualRects compares exactly, so a frame that was rounded or
    // recomputed on the way back would not pass.
    const NSRect frame = NSMakeRect(10.1, 20.3, 333.3, 180.7);
    auto view = rt::owned(NSTextView::alloc()->initWithFrame(frame));
    view->setString(str("A line of text that the printed page shows."));
    w->contentView()->addSubview(view.get());
    w->makeKeyAndOrderFront(nullptr);
    NSPrintInfo *shared = NSPrintInfo::sharedPrintInfo();
    const std::string pdf = dir_ + "/sheet.pdf";
    // Saving to a file lets the accepted run finish without a printer and leaves something to
    // check on disk.
    shared->setJobDisposition(NSPrintSaveJob);
    shared->dictionary()->setObject(str(pdf), NSPrintSavePath);
    // The cancelled run comes first, so the second one also shows that a view can be printed again
    // after a cancel.
    for (bool print : {false, true}) {
        XTextView::runPrintSheet(view.get());
        ASSERT_TRUE(shown<QPageSetupDialog>());
        shown<QPageSetupDialog>()->accept();
        // Accepting the page setup leads on to the print panel, which need not exist yet when
        // accept returns.
        spinUntil([] { return shown<QPrintDialog>() != nullptr; });
        // While the print panel is up the view is as wide as the page.
        EXPECT_FLOAT_EQ(float(view->frame().size.width),
                        float(shared->paperSize().width - shared->leftMargin() - shared->rightMargin()));
        QPrintDialog *panel = shown<QPrintDialog>();
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        print ? panel->accept() : panel->reject();
        // The panel's closing and the frame's return need not happen in the same event, so both
        // are waited for.
        spinUntil([&] { return !shown<QPrintDialog>() && NSEqualRects(view->frame(), frame); });
        EXPECT_TRUE(NSEqualRects(view->frame(), frame));
    }
    EXPECT_EQ(access(pdf.c_str(), R_OK), 0);
    // The shared print info outlives this test, and the save disposition would otherwise apply to
    // later printing in the same process.
    shared->setJobDisposition(NSPrintSpoolJob);
    w->orderOut(nullptr);
}

TEST_F(Interface, RepositionKeepsTheSizeAndCentresOnTheMainScreen) {
    // The unusual size serves twice: it must survive the move, and the loop at the end uses it to
    // recognise a temporary window that was left behind.
    auto w = makeWindow(NSMakeRect(3, 5, 301, 203));
    const NSRect before = w->frame();
    ASSERT_TRUE(XWindowCarbon::reposition(w.get(), kWindowCenterOnMainScreen, nullptr));
    const NSRect after = w->frame();
    EXPECT_TRUE(NSEqualSizes(after.size, before.size));
    // The centre is taken from the visible frame, which leaves out the menu bar and the Dock, and
    // not from the whole screen. One point of tolerance allows for the odd size, whose centre
    // falls on a half point.
    const NSRect area = NSScreen::mainScreen()->visibleFrame();
    EXPECT_NEAR(NSMidX(after), NSMidX(area), 1);
    EXPECT_NEAR(NSMidY(after), NSMidY(area), 1);

    // Carbon failures leave the window where it was.
    const NSRect placed = w->frame();
    // 99 names no placement, and centring on a parent needs a parent, which the next call does not
    // pass. Both calls must report failure and leave the frame untouched.
    EXPECT_FALSE(XWindowCarbon::reposition(w.get(), 99, nullptr));
    EXPECT_FALSE(XWindowCarbon::reposition(w.get(), kWindowCenterOnParentWindow, nullptr));
    EXPECT_TRUE(NSEqualRects(w->frame(), placed));
    // The temporary Carbon windows are gone.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_TRUE(top->isVisible() || NSWindow::windowForWidget(top) || top->inherits("QDialog") ||
                    top->size() != QSize(301, 203))
            << "a temporary window was left";
}

TEST_F(Interface, SheetsBeginOnTheParentAndCloseWithTheirCode) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = makeWindow(NSMakeRect(100, 100, 400, 300));
    auto sheet = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    doc->makeKeyAndOrderFront(nullptr);
    XWindowSheet::beginSheetForWindow(sheet.get(), doc.get(), delegate.get(),
                                      X_SEL("sheetDidEnd:returnCode:contextInfo:"), nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // 42 is none of the usual response codes, so finding it at the delegate shows that the code is
    // passed through unchanged. The callback is checked without running the event loop, which
    // means it has to arrive before this call returns.
    XWindowSheet::closeSheetWithReturnCode(sheet.get(), 42);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].code, 42);
    EXPECT_FALSE(sheet->isVisible());
    // The same panel is begun a second time, so closing must leave it usable as a sheet.
    XWindowSheet::beginSheetForWindow(sheet.get(), doc.get(), delegate.get(),
                                      X_SEL("sheetDidEnd:returnCode:contextInfo:"), nullptr);
    // Closing without a code reports NSRunStoppedResponse to the delegate.
    XWindowSheet::closeSheet(sheet.get());
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[1].code, NSRunStoppedResponse);
    EXPECT_FALSE(sheet->isVisible());
    doc->orderOut(nullptr);
}

TEST_F(Interface, TheMouseIsGivenInTheWindowsBaseCoordinates) {
    auto w = makeWindow(NSMakeRect(100, 200, 300, 150));
    const NSPoint screen = NSEvent::mouseLocation();
    const NSPoint base = XWindowPoint::mouseLocation(w.get());
    // Base coordinates are the screen point less the window's lower left corner: with the window
    // at (100, 200), a pointer at (150, 260) gives (50, 60). A null window leaves the point in
    // screen coordinates.
    EXPECT_TRUE(NSEqualPoints(base, NSMakePoint(screen.x - 100, screen.y - 200)));
    EXPECT_TRUE(NSEqualPoints(XWindowPoint::mouseLocation(nullptr), screen));
}

class Alerts : public Interface {
  protected:
    // Finds a button of the current alert by its object name. The result is null when no alert is
    // up or the alert has no such button, so callers assert on it before clicking.
    static QPushButton *button(const char *name) {
        NSPanel *p = xappkit::currentAlertPanel();
        return p ? p->widget()->findChild<QPushButton *>(name) : nullptr;
    }
    // Gives an empty string when no alert is showing, so the text has to be read while the panel
    // is still up.
    static QString message() {
        NSPanel *p = xappkit::currentAlertPanel();
        QLabel *l = p ? p->widget()->findChild<QLabel *>("message") : nullptr;
        return l ? l->text() : QString();
    }
};

// The result of -2 is distinct from the codes 1, 0 and -1 seen for shown alerts. An unknown kind
// must be turned down before any panel or sheet is created, on both the modal and the sheet path.
TEST_F(Alerts, AnUnknownKindShowsNothingWithOrWithoutParent) {
    auto doc = makeWindow(NSMakeRect(100, 100, 400, 300));
    doc->makeKeyAndOrderFront(nullptr);
    // The cast gives both list elements the same type; a bare nullptr would keep the compiler from
    // deducing the list.
    for (NSWindow *parent : {static_cast<NSWindow *>(nullptr), doc.get()}) {
        EXPECT_EQ(XPanel::runGenericAlert(3, parent, nullptr, nullptr, nullptr, nullptr, str("T"), str("M"), nullptr,
                                          nullptr, nullptr),
                  -2);
        EXPECT_EQ(xappkit::currentAlertPanel(), nullptr);
        EXPECT_EQ(doc->attachedSheet(), nullptr);
    }
    doc->orderOut(nullptr);
}

TEST_F(Alerts, WithoutParentThePanelsResultWithAParentOneAndTheDelegateGetsTheButton) {
    QString text;
    // Queued first, since the alert without a parent blocks until a button is clicked. The text is
    // copied inside because the panel is gone once the call returns.
    later([&] {
        text = message();
        ASSERT_TRUE(button("other"));
        button("other")->click();
    });
    // The message contains conversion specifiers and no arguments for them. It has to appear
    // literally, so it must not be used as a format string. The result of -1 stands for the third
    // button.
    EXPECT_EQ(XPanel::runGenericAlert(XPanel::kAlertInformational, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      str("Title"), str("100%d done, %@"), str("OK"), str("No"), str("Later")),
              -1);
    EXPECT_EQ(text, "100%d done, %@");

    auto delegate = XTestSheetDelegate::make();
    auto doc = makeWindow(NSMakeRect(100, 100, 400, 300));
    doc->makeKeyAndOrderFront(nullptr);
    int context = 0;
    // With a parent the call returns 1 at once, before anything has been clicked, so this value is
    // not the user's answer. The answer reaches the delegate later: 0 for the alternate button,
    // together with the untouched context pointer.
    EXPECT_EQ(XPanel::runGenericAlert(XPanel::kAlertCritical, doc.get(), delegate.get(),
                                      X_SEL("sheetDidEnd:returnCode:contextInfo:"), nullptr, &context, str("Title"),
                                      str("50%s"), str("OK"), str("Cancel"), nullptr),
              1);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(message(), "50%s");
    ASSERT_TRUE(button("alternate"));
    button("alternate")->click();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].code, 0);
    EXPECT_EQ(delegate->calls[0].context, &context);
    doc->orderOut(nullptr);
}

class FilePanels : public Interface {};

TEST_F(FilePanels, WithoutAWindowOrMainWindowNothingIsShown) {
    // A precondition: with no window passed, the main window is used as the parent, so one left by
    // an earlier test would let the sheet appear. This is why the tests order their windows out at
    // the end.
    ASSERT_EQ(NSApp->mainWindow(), nullptr);
    NSSavePanel *save = NSSavePanel::savePanel();
    EXPECT_FALSE(XSavePanel::beginSheetWithSetting(save, str("rtf"), YES, NO, NO, NO, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(save->dialog()->isVisible());
    NSOpenPanel *open = NSOpenPanel::openPanel();
    EXPECT_FALSE(XOpenPanel::beginSheetWithSetting(open, nullptr, NO, YES, NO, NO, YES, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(open->dialog()->isVisible());
}

TEST_F(FilePanels, SaveSettingsReachTheDialogAndTheCallbackGetsTheCode) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = makeWindow(NSMakeRect(100, 100, 500, 400));
    doc->makeKeyAndOrderFront(nullptr); // the main window stands in for a nil window
    NSSavePanel *panel = NSSavePanel::savePanel();
    // Set on the panel beforehand. The call below passes null for the prompt, which must leave
    // this text in place and not clear it.
    panel->setPrompt(str("Kept prompt"));
    int context = 0;
    ASSERT_TRUE(XSavePanel::beginSheetWithSetting(
        panel, str("rtfd"), NO, YES, YES, NO, nullptr, str("Save Document"), str("File:"), str("Pick a place"), nullptr,
        str(dir_), str("Readme"), delegate.get(), X_SEL("panelDidEnd:returnCode:contextInfo:"), &context));
    QFileDialog *d = panel->dialog();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->parentWidget(), doc->widget());
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "Kept prompt");
    EXPECT_EQ(d->windowTitle(), "Save Document");
    EXPECT_EQ(d->labelText(QFileDialog::FileName), "File:");
    EXPECT_EQ(d->findChild<QLabel *>("message")->text(), "Pick a place");
    EXPECT_EQ(d->defaultSuffix(), "rtfd");
    EXPECT_TRUE(d->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(panel->canSelectHiddenExtension());
    EXPECT_TRUE(panel->isExtensionHidden());
    EXPECT_FALSE(panel->treatsFilePackagesAsDirectories());
    // The temporary directory may be reached through a symbolic link, so both paths are resolved
    // before they are compared.
    EXPECT_EQ(QFileInfo(d->directory().absolutePath()).canonicalFilePath(),
              QFileInfo(QString::fromStdString(dir_)).canonicalFilePath());
    // The name is selected without an extension. The default suffix completes it, and the delegate
    // sees Readme.rtfd.
    d->selectFile(QString::fromStdString(dir_ + "/Readme"));
    // QFileDialog declares accept as protected while QDialog has it public. The cast only gets
    // past the access check: the call is virtual and still runs the file dialog's own version.
    static_cast<QDialog *>(d)->accept();
    spinUntil([&] { return !delegate->calls.empty(); });
    EXPECT_EQ(delegate->calls[0].code, NSFileHandlingPanelOKButton);
    EXPECT_EQ(delegate->calls[0].context, &context);
    EXPECT_EQ(delegate->filename, dir_ + "/Readme.rtfd");
    doc->orderOut(nullptr);
}

// Differs from the save test in naming its parent window, passing its own prompt and ending in a
// cancel.
TEST_F(FilePanels, OpenSettingsReachTheDialogAndCancelGetsZero) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = makeWindow(NSMakeRect(100, 100, 500, 400));
    NSOpenPanel *panel = NSOpenPanel::openPanel();
    ASSERT_TRUE(XOpenPanel::beginSheetWithSetting(panel, str("Choose"), YES, NO, NO, YES, NO, str("Pick a folder"),
                                                  doc.get(), str(dir_), nullptr, nullptr, delegate.get(),
                                                  X_SEL("panelDidEnd:returnCode:contextInfo:"), nullptr));
    QFileDialog *d = panel->dialog();
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "Choose");
    // Directories may be chosen and files may not, which the dialog expresses as its Directory
    // mode.
    EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->canChooseDirectories());
    EXPECT_FALSE(panel->canChooseFiles());
    EXPECT_TRUE(panel->treatsFilePackagesAsDirectories());
    EXPECT_TRUE(d->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    d->reject();
    // The callback is waited for before the first call is read, since indexing an empty list would
    // be undefined.
    spinUntil([&] { return !delegate->calls.empty(); });
    EXPECT_EQ(delegate->calls[0].code, NSFileHandlingPanelCancelButton);
    EXPECT_EQ(panel->filenames()->count(), 0u);
}

} // namespace
