// The controller's comparison with a message on the front window, answered
// by either button, and its write-back with the file-creation mask.
#include "MainWindow.h"
#include "ProductInfoController.h"
#include "Support.h"

#include <TestSupport/Patience.h>

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <Carbon/CarbonEvents.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace pgtest;

namespace {

// Each test body here runs in two roles. In the parent process it writes a bundle and a registry,
// then runs the same test again inside that bundle, where inBundleChild() is true and the
// controller is exercised. Data crosses over only as files and environment variables such as
// TESSALY_DATABASE. In the child, the comparison tests must arm answerNextSheet before they start
// the comparison, because the sheet holds up the caller until a button is pressed.
const char *kConfigPath = "Configuration/ProductInfoController.plist";

// What the sheet showed, and the button the test pressed.
struct Shown {
    std::string texts, buttons;
};

// Presses the named button of the next sheet, noting what it shows.
void answerNextSheet(QWidget *parent, const char *button, Shown &shown) {
    auto *timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [timer, button, &shown] {
        QWidget *sheet = XCurrentSheetWidget();
        // Before the sheet appears a tick does nothing, and the timer tries again 10 ms later.
        if (!sheet || !sheet->isVisible()) return;
        // Stopped before the click, so that no later tick notes the texts twice or presses again.
        timer->stop();
        for (QLabel *l : sheet->findChildren<QLabel *>())
            shown.texts += l->text().toStdString() + "|";
        // The fixed order of names makes the result "Yes|No|" wherever the buttons stand, and a
        // hidden button is left out, which gives "OK|" for a sheet with one button.
        for (const char *name : {"ok", "cancel"})
            if (QPushButton *b = sheet->findChild<QPushButton *>(name); b && b->isVisible())
                shown.buttons += b->text().toStdString() + "|";
        sheet->findChild<QPushButton *>(button)->click();
    });
    timer->start(10);
    // Without this limit an unanswered sheet would hang the test; it records a failure and then
    // ends the modal loop. As `parent` is the context object, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(xtest::kPatienceMs, parent, [] {
        if (QWidget *sheet = XCurrentSheetWidget()) {
            ADD_FAILURE() << "the sheet was not answered";
            QuitAppModalLoopForWindow(XWindowRefForWidget(sheet));
        }
    });
}

// The two codes are those of a newer and an older installed version. The texts hold placeholders
// that Constant.strings fills: "Install %VER%?" is shown as "Install 2.1?".
void writeMessageBundle(TestBundle &b) {
    b.write(kConfigPath, configuration("INSTALLER", Product{"Travun", "Viewer", "2.1"}, {}, {}, {},
                                       {{"0x00000200", "IDS_NEWER"}, {"0x00001000", "IDS_OLDER"}}));
    b.write("English.lproj/Localizable.strings",
            stringsFile({{"IDS_UI_PRDMSG_TITLE_INFO", "%PRODUCT% Installer"},
                         {"IDS_UI_PRDMSG_TITLE_CAUTION", "%PRODUCT% cannot be installed"},
                         {"IDS_UI_BUTTON_YES", "Yes"},
                         {"IDS_UI_BUTTON_NO", "No"},
                         {"IDS_UI_BUTTON_OK", "OK"},
                         {"IDS_NEWER", "A newer %PRODUCT% is installed. Install %VER%?"},
                         {"IDS_OLDER", "An older %PRODUCT% is installed."}}));
    b.write("Constant.strings", stringsFile({{"PRODUCT", "Viewer"}, {"VER", "2.1"}}));
}

// In the parent: runs the current test in a bundle with the message
// configuration and "Viewer" installed at that version.
void runWithViewerInstalled(const std::string &version) {
    TestBundle b;
    writeMessageBundle(b);
    const std::string database = b.home() + "/products.sqlite3";
    // The record carries no language or region. ASSERT_EQ returns from this function on failure,
    // so the child never runs against a registry that was not set up.
    ASSERT_EQ(tessaly(database, {"add", "Travun", "Viewer", version}).status, 0);
    b.runCurrentTest({{"TESSALY_DATABASE", database}});
}

} // namespace

TEST(ProductGateComparison, MessageOfATrueAnswerIsAQuestion) {
    if (!inBundleChild()) return runWithViewerInstalled("3.0");
    MainWindow window;

    // Installed 3.0 against the installer's 2.1 gives a true answer, which the user may still turn
    // down: "cancel" makes it false and "ok" keeps it true. Each round takes a new controller and
    // a new record of what was shown.
    for (const char *button : {"cancel", "ok"}) {
        SCOPED_TRACE(button);
        ProductInfoController c;
        ASSERT_TRUE(c.IsReady());
        Shown shown;
        answerNextSheet(window.get(), button, shown);
        EXPECT_EQ(bool(c.CompareInstallerPInfoWithCurrentPInfo()), std::string(button) == "ok");
        EXPECT_NE(shown.texts.find("Viewer Installer"), std::string::npos) << shown.texts;
        EXPECT_NE(shown.texts.find("A newer Viewer is installed. Install 2.1?"), std::string::npos) << shown.texts;
        EXPECT_EQ(shown.buttons, "Yes|No|");
    }
}

TEST(ProductGateComparison, MessageOfAFalseAnswerExplains) {
    if (!inBundleChild()) return runWithViewerInstalled("1.0");
    MainWindow window;
    ProductInfoController c;
    ASSERT_TRUE(c.IsReady());
    Shown shown;
    answerNextSheet(window.get(), "ok", shown);
    // Installed 1.0 is older than 2.1, so the answer is false and pressing "ok" does not turn it
    // into true.
    EXPECT_FALSE(c.CompareInstallerPInfoWithCurrentPInfo());
    EXPECT_NE(shown.texts.find("Viewer cannot be installed"), std::string::npos) << shown.texts;
    EXPECT_NE(shown.texts.find("An older Viewer is installed."), std::string::npos) << shown.texts;
    EXPECT_EQ(shown.buttons, "OK|");
    EXPECT_FALSE(c.SkipInstall());
}

TEST(ProductGateWriteBack, MaskIsRestoredOnEveryPath) {
    struct Case {
        const char *what;
        bool product;        // an installer record to write
        const char *appInfo; // relative to the home folder, "" for none; null: no AppInfo
        bool answer;
    };
    const std::vector<Case> cases = {
        {"no record to write", false, "Missing.app", false},  {"a record without AppInfo", true, nullptr, true},
        {"a missing application", true, "Missing.app", true}, {"a file that is not a bundle", true, "plain", true},
        {"an application", true, "Viewer.app", true},         {"an empty AppInfo", true, "", true},
    };
    // The parent starts one child per case and passes the index in X_PG_CASE; the child picks the
    // same entry from its own copy of the table, so both must see the same order.
    if (!inBundleChild()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            TestBundle b;
            // Three cases are kept apart: null leaves AppInfo out, "" writes an empty AppInfo, and
            // any other name becomes a path in the bundle's home folder.
            const std::optional<std::string> app = !cases[i].appInfo ? std::nullopt
                                                   : *cases[i].appInfo
                                                       ? std::optional<std::string>(b.home() + "/" + cases[i].appInfo)
                                                       : std::optional<std::string>("");
            const std::optional<Product> product =
                cases[i].product ? std::optional<Product>(Product{"Travun", "Viewer", "2.1"}) : std::nullopt;
            b.write(kConfigPath, configuration("INSTALLER", product, {}, {}, app));
            writeFile(b.home() + "/plain", "x");
            makeFolder(b.home() + "/Viewer.app");
            makeFolder(b.home() + "/Viewer.app/Contents");
            writePlist(b.home() + "/Viewer.app/Contents/Info.plist",
                       plDict({{"CFBundlePackageType", plString("APPL")}, {"CFBundleSignature", plString("TRVN")}}));
            // Nothing in this loop makes the folder "registry/new", so the write itself has to
            // create it along with the database.
            b.runCurrentTest(
                {{"X_PG_CASE", std::to_string(i)}, {"TESSALY_DATABASE", b.home() + "/registry/new/products.sqlite3"}});
        }
        return;
    }
    const Case &c = cases.at(size_t(atoi(getenv("X_PG_CASE"))));
    SCOPED_TRACE(c.what);
    ProductInfoController controller;
    ASSERT_TRUE(controller.IsReady());
    umask(027);
    EXPECT_EQ(bool(controller.WriteInstallerPInfo()), c.answer);
    // umask() returns the mask it replaces, so this second call reads what the write left behind.
    EXPECT_EQ(umask(027), mode_t(027));
    const std::string database = getenv("TESSALY_DATABASE");
    // A mask of 027 alone would turn the usual 0666 and 0777 into 0640 and 0750, so 0600 and 0700
    // show that the caller's mask did not decide these modes.
    if (c.product) {
        // Made under the write's mask all the same: a private folder and file.
        EXPECT_EQ(modeOf(database), 0600u);
        EXPECT_EQ(modeOf(database.substr(0, database.rfind('/'))), 0700u);
        const std::vector<std::string> rows = listing(database);
        ASSERT_EQ(rows.size(), 1u);
        // Only a real bundle adds its signature and path to the record. With an unusable
        // application the write still succeeds and leaves "-" in both columns.
        if (std::string(c.what) == "an application")
            EXPECT_EQ(rows[0], "Travun\tViewer\t-\t-\t2.1\t0x00\tTRVN\t" + std::string(getenv("HOME")) + "/Viewer.app");
        else
            EXPECT_EQ(rows[0], "Travun\tViewer\t-\t-\t2.1\t0x00\t-\t-");
    }
}
