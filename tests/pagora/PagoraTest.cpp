// Pagora's controllers in-process, on Qt's offscreen platform and a session
// bus of the test's own: PagoraLib's panels, a request from intake to
// answer, and Save.
#include "../appkit/ViewsTestSupport.h"

#include "AppController.h"
#include "DocumentCopy.h"
#include "PagoraController.h"

#include <AppKit/NSSavePanel.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace xviews;

namespace {

// A file that cannot be opened reads as an empty string, so a missing result shows up as a failed
// comparison and not as an exception.
std::string readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the parent folders first, which lets a test build a package such as Licence.rtfd just by
// writing the files inside it.
void writeFile(const fs::path &p, const std::string &text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The answers this process hears on the bus.
class AnswerRecorder : public NSObject {
    X_OBJECT(AnswerRecorder, NSObject)
  public:
    struct Answer {
        bool isContinue;
        std::string exchange;
    };
    std::vector<Answer> answers;
    void ended(NSNotification *n) {
        NSDictionary *info = n->userInfo();
        NSNumber *flag = info ? XCast<NSNumber>(info->objectForKey(XSTR("IsContinue"))) : nil;
        NSString *exchange = info ? XCast<NSString>(info->objectForKey(XSTR("Exchange"))) : nil;
        answers.push_back({flag && flag->boolValue(), exchange ? exchange->utf8() : std::string("<none>")});
    }

  protected:
    AnswerRecorder() = default;
    ~AnswerRecorder() override = default;
};

// A save panel whose chosen file the test sets.
class ChosenSavePanel : public NSSavePanel {
    X_OBJECT(ChosenSavePanel, NSSavePanel)
  public:
    // Sets the name directly, so the code that runs after a save panel closes can be tested
    // without showing a dialog.
    void choose(const std::string &path) { filename_.assign(str(path)); }

  protected:
    ChosenSavePanel() = default;
    ~ChosenSavePanel() override = default;
};

} // namespace

X_IMPLEMENT_CLASS(AnswerRecorder, NSObject, X_METHOD("ended:", &AnswerRecorder::ended))
X_IMPLEMENT_CLASS(ChosenSavePanel, NSSavePanel)

namespace {

// Sets up the two controllers as the application would have them, with a scratch folder for
// documents. Requests are handed straight to the app controller, while the answers come back over
// the distributed notification centre, so tests that check answers need a session bus and the
// others do not.
class Pagora : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a literal pointer.
        char tmpl[] = "/tmp/pagora-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        bundle_ = NSBundle::bundleWithPath(str(std::getenv("X_PAGORALIB")));
        // A fatal failure here skips the test body, yet TearDown still runs; hence its null checks
        // on the controller and the recorder.
        ASSERT_TRUE(bundle_);
        controller_ = PagoraController::make();
        app_ = AppController::make();
        // The outlet is connected by hand, and the app controller must have it before the first
        // request comes in.
        app_->_pagoraController = controller_.get();
    }
    void TearDown() override {
        // The notification centre outlives the fixture, so the recorder is taken off it before it
        // is released; otherwise answers in a later test could still be addressed to it.
        if (recorder_)
            NSDistributedNotificationCenter::defaultCenter()->removeObserver(
                recorder_.get(), XSTR("PagoraDidEndDisplayNotification"), nil);
        if (controller_ && controller_->_displayPanel) controller_->_displayPanel->orderOut(nil);
        fs::remove_all(dir_);
    }
    // Gives null without a session bus. A caller then either skips the test or leaves out its
    // checks of the answers.
    AnswerRecorder *listen() {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
        recorder_ = AnswerRecorder::make();
        NSDistributedNotificationCenter::defaultCenter()->addObserver(recorder_.get(), X_SEL("ended:"),
                                                                      XSTR("PagoraDidEndDisplayNotification"), nil);
        return recorder_.get();
    }
    // Builds the dictionary a client's notification would carry and calls the handler directly,
    // without the bus. An empty application leaves its key out altogether, which stands for a
    // request with no client to follow.
    void request(const std::string &window, const std::string &document, const std::string &bundle,
                 const std::string &exchange, const std::string &application = "/an/installer.app") {
        NSMutableDictionary *info = NSMutableDictionary::dictionary();
        info->setObject(str(window), XSTR("Window"));
        info->setObject(str(document), XSTR("Document"));
        if (!application.empty()) info->setObject(str(application), XSTR("Application"));
        info->setObject(str(bundle), XSTR("Bundle"));
        info->setObject(str(exchange), XSTR("Exchange"));
        app_->pagoraRequestDisplay(info);
    }
    std::string pagoraLib() const { return std::getenv("X_PAGORALIB"); }
    std::string document(const std::string &name, const std::string &text) const {
        writeFile(dir_ / name, text);
        return (dir_ / name).string();
    }

    fs::path dir_;
    NSBundle *bundle_ = nullptr;
    // Declared before app_, which points to it: members are destroyed in reverse order, so the app
    // controller's reference goes first.
    rt::Owned<PagoraController *> controller_;
    rt::Owned<AppController *> app_;
    rt::Owned<AnswerRecorder *> recorder_;
};

TEST_F(Pagora, EveryPanelOfPagoraLibConnectsTheControllerAndHasNoCloseBox) {
    // Counted so that an empty or misplaced resource folder cannot let the test pass without a
    // panel having been checked.
    int panels = 0;
    for (const auto &entry : fs::directory_iterator(pagoraLib() + "/Contents/Resources")) {
        if (entry.path().extension() != ".nib") continue;
        ++panels;
        const std::string name = entry.path().stem().string();
        // With or without the extension, the same file.
        for (const std::string &window : {name, name + ".nib"}) {
            SCOPED_TRACE(window);
            // Each load connects the controller's outlets anew, so the panel and the buttons are
            // read from it after this call and not kept from one round to the next.
            ASSERT_TRUE(controller_->loadWindow(str(window), bundle_));
            PagoraController *c = controller_.get();
            ASSERT_TRUE(c->_displayPanel && c->_documentTextView);
            EXPECT_GT(c->_displayPanel->title()->length(), 0u);
            EXPECT_EQ(c->_displayPanel->styleMask() & NSClosableWindowMask, 0u);
            const std::pair<NSButton *, const char *> buttons[] = {{c->_continueButton, "continueDisplay:"},
                                                                   {c->_terminateButton, "terminateDisplay:"},
                                                                   {c->_saveButton, "saveDocument:"},
                                                                   {c->_printButton, "printDocument:"}};
            for (const auto &[button, action] : buttons) {
                ASSERT_TRUE(button) << action;
                EXPECT_EQ(button->action(), X_SEL(action));
                EXPECT_EQ(button->target(), c);
                EXPECT_GT(button->title()->length(), 0u);
            }
        }
    }
    // "Readme" and the sample's two documents in three languages at least.
    EXPECT_GE(panels, 7);
    // Each title on its own button.
    ASSERT_TRUE(controller_->loadWindow(XSTR("Licence_EN"), bundle_));
    // The titles are compared one by one because the loop above merely asks that they are not
    // empty; two outlets swapped in the panel would pass there if their actions were swapped too.
    EXPECT_EQ(controller_->_continueButton->title()->utf8(), "Agree");
    EXPECT_EQ(controller_->_terminateButton->title()->utf8(), "Quit");
    EXPECT_EQ(controller_->_saveButton->title()->utf8(), "Save…");
    EXPECT_EQ(controller_->_printButton->title()->utf8(), "Print…");
}

TEST_F(Pagora, ARequestShowsItsDocumentInItsPanelOrFallsBackOrIsAnsweredAtOnce) {
    AnswerRecorder *recorder = listen();
    const std::string rtf = document("Licence.rtf", "{\\rtf1\\ansi Lizenz: Sie stimmen zu.}");
    struct Case {
        const char *window;
        std::string bundle;
        const char *title; // nullptr: no panel, answered NO at once
    };
    // The order matters. A window name with no panel, or one that tries to leave the resource
    // folder with "..", falls back to the read-me panel. The last two cases, a bundle that does
    // not exist and a relative path, come after successful ones, so they also show that a refused
    // request leaves no earlier panel in the controller.
    const Case cases[] = {
        {"Licence_DE.nib", pagoraLib(), "Lizenzvertrag"},
        {"Licence_DE", pagoraLib(), "Lizenzvertrag"},
        {"Licence_FR.nib", pagoraLib(), "Read Me"}, // no panel of its own: the read-me panel
        {"../Licence_DE", pagoraLib(), "Read Me"},
        {"Licence_DE", dir_.string() + "/NoSuch.bundle", nullptr},
        {"Licence_DE", "relative/PagoraLib.bundle", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " in " + c.bundle);
        // The count is taken before the request, because the exchange alone cannot tell a new
        // answer from an old one: the last two cases both use "x-Licence_DE". Waiting for more
        // answers than this finds the right one.
        const size_t heard = recorder ? recorder->answers.size() : 0;
        request(c.window, rtf, c.bundle, std::string("x-") + c.window);
        if (c.title) {
            ASSERT_TRUE(controller_->_displayPanel);
            EXPECT_TRUE(controller_->_displayPanel->isVisible());
            EXPECT_EQ(controller_->_displayPanel->title()->utf8(), c.title);
            EXPECT_NE(controller_->_documentTextView->string()->utf8().find("Sie stimmen zu."), std::string::npos);
            // Hidden again, so that the visibility check of the next case cannot be met by this
            // panel still being on screen.
            controller_->_displayPanel->orderOut(nil);
        } else {
            EXPECT_FALSE(controller_->_displayPanel);
            // Without a bus there is no answer to wait for, and the missing panel is all that can
            // be checked.
            if (!recorder) continue;
            spinUntil([&] { return recorder->answers.size() > heard; });
            EXPECT_FALSE(recorder->answers.back().isContinue);
            EXPECT_EQ(recorder->answers.back().exchange, std::string("x-") + c.window);
        }
    }
    // A document that cannot be read leaves the panel's own text, shown all the same.
    ASSERT_TRUE(controller_->loadWindow(XSTR("ReadMe_EN"), bundle_));
    // The text that comes with the panel, read before a request has had the chance to replace it.
    const std::string own = controller_->_documentTextView->string()->utf8();
    // Three ways to be unreadable as a document: no such file, a plain folder, and a device that
    // is not a regular file.
    for (const std::string &unreadable : {(dir_ / "missing.rtf").string(), dir_.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(unreadable);
        request("ReadMe_EN", unreadable, pagoraLib(), "x-unreadable");
        ASSERT_TRUE(controller_->_displayPanel);
        EXPECT_TRUE(controller_->_displayPanel->isVisible());
        EXPECT_EQ(controller_->_documentTextView->string()->utf8(), own);
        controller_->_displayPanel->orderOut(nil);
    }
    // The newest request names the parent.
    request("Readme", rtf, pagoraLib(), "x", "/the/second/installer.app");
    // The requests before this one named "/an/installer.app", so the new path shows that the
    // parent is replaced and not kept from the first request.
    EXPECT_EQ(app_->parentApplicationPath()->utf8(), "/the/second/installer.app");
}

TEST_F(Pagora, TheRequestsBundleIsReadForItsPanelButItsCodeIsNeverLoaded) {
    const std::string marker = (dir_ / "loaded").string();
    // Set before the request, so that bundle code which looks for the variable while loading would
    // find it.
    setenv("X_PROBE_MARKER", marker.c_str(), 1);
    const std::string probe = std::getenv("X_PROBE_BUNDLE");
    // The empty last argument makes this a request without an application, which the watchdog
    // check below depends on.
    request("Licence_DE", document("Licence.txt", "Text."), probe, "x", "");
    ASSERT_TRUE(controller_->_displayPanel);
    EXPECT_EQ(controller_->_displayPanel->title()->utf8(), "Lizenzvertrag");
    EXPECT_FALSE(fs::exists(marker));
    // Does not rely on the marker: the kernel lists the files mapped into this process here, and a
    // loaded executable would appear with the bundle's path.
    EXPECT_EQ(readAll("/proc/self/maps").find(probe), std::string::npos);
    // A request without a client leaves nothing to follow: the watchdog
    // does nothing (terminating would end this very test).
    EXPECT_FALSE(app_->parentApplicationPath());
    app_->checkApplicationRunning();
    // The environment belongs to the whole process, so the variable would otherwise stay set for
    // the tests that follow.
    unsetenv("X_PROBE_MARKER");
}

TEST_F(Pagora, ContinueAndQuitAnswerWithTheRequestsExchangeAndHideThePanel) {
    AnswerRecorder *recorder = listen();
    if (!recorder) GTEST_SKIP() << "needs a session bus";
    const std::string txt = document("ReadMe.txt", "Plain read-me text.");
    // The two exchanges differ, so the wait in the second round cannot be satisfied by the answer
    // to the first.
    const std::pair<bool, const char *> presses[] = {{true, "first"}, {false, "second"}};
    for (const auto &[isContinue, exchange] : presses) {
        request("ReadMe_EN", txt, pagoraLib(), exchange);
        NSPanel *panel = controller_->_displayPanel;
        ASSERT_TRUE(panel && panel->isVisible());
        (isContinue ? controller_->_continueButton : controller_->_terminateButton)->performClick(nil);
        EXPECT_FALSE(panel->isVisible());
        // The answer arrives through the event loop some time after the click, while the panel is
        // already hidden when performClick returns. The test for an empty list has to come first,
        // as back() needs an element.
        spinUntil([&] { return !recorder->answers.empty() && recorder->answers.back().exchange == exchange; });
        EXPECT_EQ(recorder->answers.back().isContinue, isContinue);
        // A hidden panel stays hidden when the client comes to the front.
        controller_->activateIfNeed();
        EXPECT_FALSE(panel->isVisible());
    }
}

TEST_F(Pagora, SaveProposesThePanelTitleAndForcesTheDocumentsExtension) {
    // An RTFD document is a folder, so this test also covers saving a package with more than one
    // file in it.
    const std::string pkg = (dir_ / "Licence.rtfd").string();
    writeFile(dir_ / "Licence.rtfd/TXT.rtf", "{\\rtf1\\ansi The licence.}");
    writeFile(dir_ / "Licence.rtfd/logo.png", "not really a picture");
    request("Licence_EN", pkg, pagoraLib(), "x");
    controller_->saveDocument(nil);
    QFileDialog *dialog = nullptr;
    // saveDocument returns while its dialog is still opening, so the event loop is run until a
    // visible file dialog turns up among the top-level widgets.
    spinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    });
    EXPECT_EQ(dialog->defaultSuffix(), "rtfd");
    // This is the object name Qt gives the name field of its own file dialog; a native dialog
    // would have no such child.
    QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Licence Agreement");
    // Saved as the name typed, with the extension added, the package whole.
    fs::create_directory(dir_ / "out");
    dialog->setDirectory(QString::fromStdString((dir_ / "out").string()));
    name->setText("My Licence");
    // accept is a protected slot of QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    // The files are read after the dialog has closed. "My Licence" was typed without an extension,
    // so the result is looked for as "My Licence.rtfd".
    spinUntil([&] { return !dialog->isVisible(); });
    EXPECT_EQ(readAll(dir_ / "out/My Licence.rtfd/TXT.rtf"), "{\\rtf1\\ansi The licence.}");
    EXPECT_EQ(readAll(dir_ / "out/My Licence.rtfd/logo.png"), "not really a picture");
}

TEST_F(Pagora, ASaveKeepsTheDocumentsExtensionAndAFailedOneShowsAnAlertOnThePanel) {
    request("ReadMe_EN", document("ReadMe.txt", "text"), pagoraLib(), "x");
    auto panel = ChosenSavePanel::make();
    // The folder does not exist, so the copy has to fail; the error is expected as a sheet on the
    // display panel.
    panel->choose((dir_ / "no-such-folder/ReadMe.txt").string());
    controller_->saveDocumentSavePanelDidEnd(panel.get(), NSFileHandlingPanelOKButton, nullptr);
    NSWindow *alert = controller_->_displayPanel->attachedSheet();
    ASSERT_TRUE(alert);
    // The alert's sheet is ended before the next save, which would otherwise start with a sheet
    // still attached to the panel.
    NSApp->endSheet(alert);
    // A name typed with another extension gets the document's.
    panel->choose((dir_ / "typed.rtf").string());
    controller_->saveDocumentSavePanelDidEnd(panel.get(), NSFileHandlingPanelOKButton, nullptr);
    // The extension is added to the typed name and does not replace the one there: "typed.rtf" is
    // saved as "typed.rtf.txt", because the source is ReadMe.txt.
    EXPECT_EQ(readAll(dir_ / "typed.rtf.txt"), "text");
    // Cancel saves nothing and shows nothing.
    panel->choose((dir_ / "cancelled.txt").string());
    // Same call with the cancel code: the chosen name is set, so it is the return code that has to
    // prevent the copy.
    controller_->saveDocumentSavePanelDidEnd(panel.get(), NSFileHandlingPanelCancelButton, nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "cancelled.txt"));
}

// Goes through the pairs of file and package as source and as existing destination, then the cases
// in which replaceItem must refuse. A replaced package may not be merged with the old one, and a
// refused copy may not touch what is there.
TEST_F(Pagora, ReplacingASavedDocumentSwapsInACompleteCopy) {
    const fs::path file = dir_ / "a.txt", pkg = dir_ / "a.rtfd";
    writeFile(file, "new text");
    writeFile(pkg / "TXT.rtf", "new package");
    struct Case {
        const char *what;
        fs::path source;
        std::function<void(const fs::path &)> existing; // what the destination holds before
        // Empty when the destination itself is the file to read, as for a plain file; for a
        // package it names a file inside.
        std::string check;                              // the file to read afterwards, relative
        std::string expected;
    };
    const Case cases[] = {
        {"file over nothing", file, [](const fs::path &) {}, "", "new text"},
        {"file over file", file, [](const fs::path &d) { writeFile(d, "old"); }, "", "new text"},
        {"file over package", file, [](const fs::path &d) { writeFile(d / "TXT.rtf", "old"); }, "", "new text"},
        {"package over package", pkg,
         [](const fs::path &d) {
             writeFile(d / "TXT.rtf", "old");
             // A file the new package lacks. It would survive if the source were copied into the
             // old folder instead of taking its place.
             writeFile(d / "stale.png", "old");
         },
         "TXT.rtf", "new package"},
        {"package over file", pkg, [](const fs::path &d) { writeFile(d, "old"); }, "TXT.rtf", "new package"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, saved0, saved1 and so on, holding nothing but
        // "copy". That is what lets the entry count below reveal a temporary file or backup left
        // behind.
        const fs::path destination = dir_ / ("saved" + std::to_string(n++)) / "copy";
        fs::create_directories(destination.parent_path());
        c.existing(destination);
        ASSERT_TRUE(DocumentCopy::replaceItem(c.source.string(), destination.string()));
        EXPECT_EQ(readAll(c.check.empty() ? destination : destination / c.check), c.expected);
        EXPECT_FALSE(fs::exists(destination / "stale.png"));
        // Nothing left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(destination.parent_path()), fs::directory_iterator()), 1);
    }
    // Onto itself: left alone.
    EXPECT_TRUE(DocumentCopy::replaceItem(file.string(), file.string()));
    EXPECT_EQ(readAll(file), "new text");
    // A source that is missing or no regular file or folder: the destination stays.
    const fs::path kept = dir_ / "kept.txt";
    writeFile(kept, "kept");
    EXPECT_FALSE(DocumentCopy::replaceItem((dir_ / "missing.txt").string(), kept.string()));
    EXPECT_FALSE(DocumentCopy::replaceItem("/dev/null", kept.string()));
    // Here the source is good and the destination's folder is missing: replaceItem reports failure
    // and does not create the folders itself.
    EXPECT_FALSE(DocumentCopy::replaceItem(file.string(), (dir_ / "no/such/folder/x.txt").string()));
    EXPECT_EQ(readAll(kept), "kept");
}

} // namespace
