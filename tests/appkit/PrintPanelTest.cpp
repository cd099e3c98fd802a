// Print info, printing a text view to PDF (pages, text, wrapping at the
// view's width), the page layout and print panels as sheets, the save and
// open panels, and alert panels and sheets.
#include "ViewsTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace xviews;

namespace {

// Gives back the command's standard output only. The exit status is dropped, so a command that
// fails or cannot start just yields less text or none, and callers judge by the text.
std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        // fread gives 0 at the end of the output as well as on an error. Appending exactly n bytes
        // keeps any NUL in the output.
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

// What readPdf found in a printed file. A file that could not be read shows up as zero pages and
// no lines.
struct PdfText {
    int pages = 0;
    std::vector<std::string> lines; // non-empty lines
    std::string all;
};

// Counts pages by form feeds, because pdftotext ends each page with one: a three-page file has
// three. The path is put in single quotes for the shell, so it must not contain one itself.
PdfText readPdf(const std::string &path) {
    PdfText t;
    t.all = run("pdftotext '" + path + "' - 2>/dev/null");
    t.pages = int(std::count(t.all.begin(), t.all.end(), '\f'));
    std::istringstream in(t.all);
    std::string line;
    while (std::getline(in, line)) {
        // The form feed that ends a page stands at the start of the next line read, so it is taken
        // out before the test for emptiness. A line holding nothing else would otherwise count as
        // text, and the line counts the wrapping test compares would be too high.
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        if (!line.empty()) t.lines.push_back(line);
    }
    return t;
}

// Finds a visible top-level widget of the kind.
template <class W> W *shown() {
    // A dialog that was closed but not yet destroyed is still listed among the top-level widgets,
    // so visibility is tested as well as type.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<W *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Gives each test a new folder, so files printed or saved by one test cannot satisfy the checks of
// another.
class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        char tmpl[] = "/tmp/xprintXXXXXX";
        // mkdtemp writes the generated name over the six X's and creates the folder, so the
        // template has to be a writable array and not a pointer to a literal.
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // A print info that saves to a PDF file in the test's folder.
    rt::Owned<NSPrintInfo *> pdfInfo(const std::string &name) {
        // The disposition selects saving over a printer and the dictionary entry names the target.
        // Tests read the result back from the same name under dir_.
        auto info = NSPrintInfo::make();
        info->setJobDisposition(NSPrintSaveJob);
        info->dictionary()->setObject(str(dir_ + "/" + name), NSPrintSavePath);
        return info;
    }
    // Numbered words make a loss visible: paragraph(3) is "word0 word1 word2 ", with a trailing
    // space, and the last word has the number words - 1.
    static std::string paragraph(int words) {
        std::string s;
        for (int i = 0; i < words; ++i)
            s += "word" + std::to_string(i) + " ";
        return s;
    }
    std::string dir_;
};

TEST_F(Printing, PrintInfoDefaultsLiveInItsDictionary) {
    auto info = NSPrintInfo::make();
    EXPECT_EQ(info->leftMargin(), 72);
    EXPECT_EQ(info->topMargin(), 90);
    EXPECT_TRUE(info->isHorizontallyCentered());
    EXPECT_EQ(info->scalingFactor(), 1.0);
    // The default of 1.0 was read just before, yet the key is still absent: reading a default must
    // not store it.
    EXPECT_EQ(info->dictionary()->objectForKey(NSPrintScalingFactor), nullptr);
    // Writes past the setter, straight into the dictionary, to show that the accessor looks there
    // at each call and keeps no value of its own.
    info->dictionary()->setObject(NSNumber::numberWithDouble(2), NSPrintScalingFactor);
    EXPECT_EQ(info->scalingFactor(), 2.0);
    info->setPaperSize(NSMakeSize(612, 792));
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(612, 792)));
    // The margins come off both sides: 612 - 2 * 72 = 468 wide and 792 - 2 * 90 = 612 high,
    // starting at (72, 90). The right and bottom defaults are thereby checked too.
    EXPECT_TRUE(NSEqualRects(info->imageablePageBounds(), NSMakeRect(72, 90, 468, 612)));
    // Two calls must give the same object, since settings made through one pointer are expected
    // through the other.
    EXPECT_EQ(NSPrintInfo::sharedPrintInfo(), NSPrintInfo::sharedPrintInfo());
}

TEST_F(Printing, ATextViewPrintsItsTextWrappedAtItsWidthOnAsManyPagesAsItTakes) {
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 451, 200)));
    std::string body;
    for (int p = 0; p < 40; ++p)
        body += "Paragraph " + std::to_string(p) + ": " + paragraph(30) + "\n";
    text->setString(str(body));
    auto info = pdfInfo("wide.pdf");
    NSPrintOperation *op = NSPrintOperation::printOperationWithView(text.get(), info.get());
    // With the panel on, the run would wait for someone to answer it.
    op->setShowsPrintPanel(NO);
    ASSERT_TRUE(op->runOperation());
    const PdfText wide = readPdf(dir_ + "/wide.pdf");
    // Compares two independent counts: the operation's own and the form feeds found in the
    // finished file.
    EXPECT_EQ(wide.pages, op->pageCount());
    EXPECT_GT(wide.pages, 1);
    // The first and the last paragraph together show that the pages run from the start of the text
    // to its end, well beyond the 200 points of the view's height.
    EXPECT_NE(wide.all.find("Paragraph 0:"), std::string::npos);
    EXPECT_NE(wide.all.find("Paragraph 39:"), std::string::npos);
    EXPECT_NE(wide.all.find("word29"), std::string::npos);

    // The same text in a view a third as wide wraps into many more lines.
    text->setFrame(NSMakeRect(0, 0, 150, 200));
    auto narrowInfo = pdfInfo("narrow.pdf");
    NSPrintOperation *narrowOp = NSPrintOperation::printOperationWithView(text.get(), narrowInfo.get());
    narrowOp->setShowsPrintPanel(NO);
    ASSERT_TRUE(narrowOp->runOperation());
    const PdfText narrow = readPdf(dir_ + "/narrow.pdf");
    // A width of 150 against 451 should give roughly three times the lines. Asking for more than
    // twice leaves room for where words happen to break.
    EXPECT_GT(narrow.lines.size(), wide.lines.size() * 2);
    EXPECT_GT(narrow.pages, wide.pages);
}

TEST_F(Printing, ThePrintSheetReportsWhetherItPrinted) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 400, 300)));
    text->setString(str("Printed from a sheet."));
    doc->contentView()->addSubview(text.get());
    doc->makeKeyAndOrderFront(nullptr);
    auto info = pdfInfo("sheet.pdf");
    // Only the address matters: it must come back unchanged in each callback.
    int context = 0;
    // Cancels first and accepts second, with the same print info, so a cancelled run must leave it
    // usable. The delegate keeps its calls, hence one call after the first pass and two after the
    // second.
    for (bool accept : {false, true}) {
        NSPrintOperation *op = NSPrintOperation::printOperationWithView(text.get(), info.get());
        // Returns while the sheet is still up, which is what lets the test find the dialog and
        // answer it in the user's place.
        op->runOperationModalForWindow(doc.get(), delegate.get(), X_SEL("operationDidRun:success:contextInfo:"),
                                       &context);
        QPrintDialog *panel = shown<QPrintDialog>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->parentWidget(), doc->widget());
        accept ? panel->accept() : panel->reject();
        // The delegate may hear of the end only once events are handled, so the test runs the
        // event loop until the expected number of calls is there.
        spinUntil([&] { return delegate->calls.size() == (accept ? 2u : 1u); });
        EXPECT_EQ(delegate->calls.back().object, op);
        EXPECT_EQ(delegate->calls.back().code, accept ? 1 : 0);
        EXPECT_EQ(delegate->calls.back().context, &context);
    }
    // Read after the accepted pass, the only one that should print. The text shows that the file
    // came from this view.
    EXPECT_NE(readPdf(dir_ + "/sheet.pdf").all.find("Printed from a sheet."), std::string::npos);
    doc->orderOut(nullptr);
}

TEST_F(Printing, ThePageLayoutSheetTakesTheChoiceIntoThePrintInfo) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    doc->makeKeyAndOrderFront(nullptr);
    auto info = NSPrintInfo::make();
    // Half the default of 72, so a 36 seen in the dialog can only have come from this print info.
    info->setLeftMargin(36);
    NSPageLayout *layout = NSPageLayout::pageLayout();
    layout->beginSheetWithPrintInfo(info.get(), doc.get(), delegate.get(),
                                    X_SEL("layoutDidEnd:returnCode:contextInfo:"), nullptr);
    QPageSetupDialog *dialog = shown<QPageSetupDialog>();
    ASSERT_TRUE(dialog);
    // The tolerance allows for rounding when the margin is converted between units on its way
    // through the printer's page layout.
    EXPECT_NEAR(dialog->printer()->pageLayout().margins(QPageLayout::Point).left(), 36, 0.5);
    dialog->accept();
    spinUntil([&] { return !delegate->calls.empty(); });
    EXPECT_EQ(delegate->calls[0].code, NSOKButton);
    EXPECT_EQ(delegate->calls[0].object, layout);
    // The dialog was accepted unchanged, so the margin must survive the way there and back.
    EXPECT_NEAR(info->leftMargin(), 36, 0.5);
    // Without a window to hang on, the sheet ends at once as cancelled.
    layout->beginSheetWithPrintInfo(info.get(), nullptr, delegate.get(), X_SEL("layoutDidEnd:returnCode:contextInfo:"),
                                    nullptr);
    // Checked without running the event loop: with no window the delegate has been called before
    // the begin call returns.
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[1].code, NSCancelButton);
    doc->orderOut(nullptr);
}

// Borrows the temporary folder from Printing, for files to choose from and to save into.
class Panels : public Printing {};

TEST_F(Panels, SavePanelSettingsReachTheDialogAndTheSheetEndsWithTheChoice) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 500, 400), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    doc->makeKeyAndOrderFront(nullptr);
    NSSavePanel *panel = NSSavePanel::savePanel();
    panel->setPrompt(str("Keep"));
    panel->setTitle(str("Save the document"));
    panel->setNameFieldLabel(str("Keep as:"));
    panel->setMessage(str("Where should it go?"));
    panel->setRequiredFileType(str("rtfd"));
    panel->setCanCreateDirectories(NO);
    // Taken before the sheet begins and used after it, so the panel has to keep the same dialog
    // throughout.
    QFileDialog *d = panel->dialog();
    ASSERT_TRUE(d);
    // The labels, the added message label and the selection made below are those of Qt's own
    // dialog, which a native one would not show.
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "Keep");
    EXPECT_EQ(d->labelText(QFileDialog::FileName), "Keep as:");
    EXPECT_EQ(d->windowTitle(), "Save the document");
    EXPECT_EQ(d->defaultSuffix(), "rtfd");
    // Follows from setCanCreateDirectories(NO): Qt's read-only option is what keeps the user from
    // making folders in the dialog.
    EXPECT_TRUE(d->testOption(QFileDialog::ReadOnly));
    // The label is looked up by its object name "message", so that name is part of what the test
    // relies on.
    ASSERT_TRUE(d->findChild<QLabel *>("message"));
    EXPECT_EQ(d->findChild<QLabel *>("message")->text(), "Where should it go?");

    int context = 0;
    panel->beginSheetForDirectory(str(dir_), str("Read Me"), doc.get(), delegate.get(),
                                  X_SEL("panelDidEnd:returnCode:contextInfo:"), &context);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_EQ(d->parentWidget(), doc->widget());
    // Chosen without an extension, so that the one in the delegate's filename below, "Read
    // Me.rtfd", must have been added from the required file type.
    d->selectFile(QString::fromStdString(dir_ + "/Read Me"));
    // QFileDialog narrows accept() to protected. Calling through QDialog, where it is public,
    // still reaches the override because it is virtual.
    static_cast<QDialog *>(d)->accept();
    spinUntil([&] { return !delegate->calls.empty(); });
    EXPECT_EQ(delegate->calls[0].code, NSFileHandlingPanelOKButton);
    EXPECT_EQ(delegate->calls[0].context, &context);
    EXPECT_EQ(delegate->filename, dir_ + "/Read Me.rtfd");

    NSSavePanel *again = NSSavePanel::savePanel();
    // No directory and no name are given here, which the panel must take as having no proposal.
    again->beginSheetForDirectory(nullptr, nullptr, doc.get(), delegate.get(),
                                  X_SEL("panelDidEnd:returnCode:contextInfo:"), nullptr);
    again->dialog()->reject();
    spinUntil([&] { return delegate->calls.size() == 2; });
    EXPECT_EQ(delegate->calls[1].code, NSFileHandlingPanelCancelButton);
    // A cancelled panel has no filename, not the one chosen in the earlier sheet.
    EXPECT_EQ(again->filename(), nullptr);
    doc->orderOut(nullptr);
}

TEST_F(Panels, OpenPanelsChooseWhatTheyAreSetTo) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // panel looks for it.
    std::ofstream(dir_ + "/a.txt") << "a";
    std::ofstream(dir_ + "/b.txt") << "b";
    NSOpenPanel *panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(YES);
    // Queued before the modal run starts, because runModalForDirectory does not return until the
    // dialog is answered. Capturing by reference works since the run ends inside this test.
    later([&] {
        QFileDialog *d = panel->dialog();
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(d->nameFilters().join(";").toStdString(), "*.txt");
        // Several names go into one string, each in double quotes, which is how Qt's file dialog
        // takes a multiple selection.
        d->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
        static_cast<QDialog *>(d)->accept();
    });
    NSArray *types = NSArray::arrayWithObject(str("txt"));
    ASSERT_EQ(panel->runModalForDirectory(str(dir_), nullptr, types), NSFileHandlingPanelOKButton);
    ASSERT_EQ(panel->filenames()->count(), 2u);
    EXPECT_EQ(XCast<NSString>(panel->filenames()->objectAtIndex(0))->utf8(), dir_ + "/a.txt");

    NSOpenPanel *folders = NSOpenPanel::openPanel();
    folders->setCanChooseFiles(NO);
    folders->setCanChooseDirectories(YES);
    later([&] {
        // With files off and directories on, the dialog must offer folders only.
        EXPECT_EQ(folders->dialog()->fileMode(), QFileDialog::Directory);
        folders->dialog()->reject();
    });
    EXPECT_EQ(folders->runModal(), NSFileHandlingPanelCancelButton);
    // After a cancel the list is empty but still an object that can be asked for its count.
    EXPECT_EQ(folders->filenames()->count(), 0u);
}

class Alerts : public Printing {
  protected:
    // Finds a button by object name in the alert now showing. Null means either that no alert is
    // up or that it has no such button.
    static QPushButton *button(const char *name) {
        NSPanel *p = xappkit::currentAlertPanel();
        return p ? p->widget()->findChild<QPushButton *>(name) : nullptr;
    }
    static QString message() {
        NSPanel *p = xappkit::currentAlertPanel();
        QLabel *l = p ? p->widget()->findChild<QLabel *>("message") : nullptr;
        return l ? l->text() : QString();
    }
};

TEST_F(Alerts, PanelsAnswerTheButtonPressedAndFormatTheirMessage) {
    struct Case {
        const char *button;
        NSInteger result;
    } cases[] = {
        {"default", NSAlertDefaultReturn}, {"alternate", NSAlertAlternateReturn}, {"other", NSAlertOtherReturn}};
    for (const Case &c : cases) {
        // Filled while the alert is up, since its label can be read only then, and compared after
        // the modal call returns.
        QString shownMessage;
        later([&] {
            shownMessage = message();
            ASSERT_TRUE(button(c.button));
            button(c.button)->click();
        });
        // The inserted "50%d" must not be formatted a second time: %@ gives "50%d", %% gives one
        // percent sign and %d takes the 7, so the message is "50%d and 100% 7".
        EXPECT_EQ(NSRunCriticalAlertPanel(str("Title"), str("%@ and 100%% %d"), str("OK"), str("Cancel"), str("Other"),
                                          str("50%d"), 7),
                  c.result);
        EXPECT_EQ(shownMessage, "50%d and 100% 7");
    }
    // Nil buttons are left out, except the default one, which is "OK".
    later([&] {
        EXPECT_FALSE(button("alternate"));
        EXPECT_FALSE(button("other"));
        ASSERT_TRUE(button("default"));
        EXPECT_EQ(button("default")->text(), "OK");
        button("default")->click();
    });
    EXPECT_EQ(NSRunAlertPanel(str("T"), str("m"), nullptr, nullptr, nullptr), NSAlertDefaultReturn);
}

TEST_F(Alerts, SheetsTellTheDelegateOnEndAndOnDismiss) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    doc->makeKeyAndOrderFront(nullptr);
    int context = 0;
    NSBeginInformationalAlertSheet(str("Title"), str("Yes"), str("No"), nullptr, doc.get(), delegate.get(),
                                   X_SEL("sheetDidEnd:returnCode:contextInfo:"),
                                   X_SEL("sheetDidDismiss:returnCode:contextInfo:"), &context, str("%@"), str("50%d"));
    // A sheet does not block, so its buttons can be looked up as soon as the call returns.
    ASSERT_TRUE(button("alternate"));
    // The text arrives as an argument to "%@", so its own %d stays as it is.
    EXPECT_EQ(message(), "50%d");
    NSPanel *sheet = xappkit::currentAlertPanel();
    EXPECT_TRUE(sheet->isSheet());
    EXPECT_EQ(doc->attachedSheet(), sheet);
    button("alternate")->click();
    // Both callbacks have run by the time click() returns, so no event loop is needed. The end
    // callback comes before the dismiss one, and both carry the same code and context.
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[0].selector, "sheetDidEnd");
    EXPECT_EQ(delegate->calls[1].selector, "sheetDidDismiss");
    for (const auto &call : delegate->calls) {
        EXPECT_EQ(call.code, NSAlertAlternateReturn);
        EXPECT_EQ(call.context, &context);
    }
    // Once dismissed, the sheet must be gone from the window and from the current alert alike, or
    // later lookups would find a stale panel.
    EXPECT_EQ(doc->attachedSheet(), nullptr);
    EXPECT_EQ(xappkit::currentAlertPanel(), nullptr);
    doc->orderOut(nullptr);
}

} // namespace
