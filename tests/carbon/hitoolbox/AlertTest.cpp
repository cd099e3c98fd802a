// Standard alerts run application-modal.
#include <TestSupport/ModalLoops.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/CarbonEvents.h>
#include <Carbon/Dialogs.h>
#include <Carbon/MacWindows.h>
#include <CoreFoundation/CFString.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Loads the application before each test. A failed assertion in SetUp makes the framework skip the
// test body, so no alert is created without it.
class Alerts : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(NSApplicationLoad(), YES); }
};

QString labelText(QWidget *dialog, const char *name) {
    auto *label = dialog->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

TEST_F(Alerts, DefaultParametersOfVersionOne) {
    AlertStdCFStringAlertParamRec p;
    ASSERT_EQ(GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne), noErr);
    EXPECT_EQ(p.version, kStdCFStringAlertVersionOne);
    EXPECT_EQ(p.defaultText, kAlertDefaultOKText);
    EXPECT_EQ(p.cancelText, nullptr);
    EXPECT_EQ(p.otherText, nullptr);
    EXPECT_EQ(p.defaultButton, kAlertStdAlertOKButton);
    EXPECT_EQ(p.position, kWindowDefaultPosition);
    EXPECT_EQ(GetStandardAlertDefaultParams(&p, 2), paramErr);
    EXPECT_EQ(GetStandardAlertDefaultParams(nullptr, kStdCFStringAlertVersionOne), paramErr);
}

// The header-mismatch alert of the plug-in frame: default parameters, a
// caution alert, centred on the main screen, run until its button is hit.
TEST_F(Alerts, CautionAlertCentredAndAnsweredByItsDefaultButton) {
    AlertStdCFStringAlertParamRec p;
    ASSERT_EQ(GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne), noErr);
    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("VISE X External Code Plugin"),
                                  CFSTR("External Code was not compiled with the current headers!"), &p, &alert),
              noErr);
    ASSERT_NE(alert, nullptr);
    WindowRef window = GetDialogWindow(alert);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetDialogFromWindow(window), alert);
    ASSERT_EQ(RepositionWindow(window, nullptr, kWindowCenterOnMainScreen), noErr);
    // A QPointer turns null when its widget is destroyed, which is how the end of the test sees
    // that the alert is gone.
    QPointer<QWidget> widget = XWidgetForWindowRef(window);
    ASSERT_TRUE(widget);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Compares the centre of the frame, title bar included, and allows 2 pixels in total because
    // integer centres are rounded.
    EXPECT_LE((widget->frameGeometry().center() - screenCentre).manhattanLength(), 2);

    xtest::watchdog(window);
    bool checked = false;
    // Queued before RunStandardAlert, which does not return until the alert has ended. The
    // captured locals outlive the callback for the same reason.
    xtest::later([&] {
        QWidget *shown = XCurrentAlertWidget();
        ASSERT_EQ(shown, widget.data());
        EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(labelText(shown, "message"), "VISE X External Code Plugin");
        EXPECT_EQ(labelText(shown, "explanation"), "External Code was not compiled with the current headers!");
        EXPECT_EQ(shown->findChild<QPushButton *>("cancel"), nullptr); // one default button
        QPushButton *ok = xtest::alertButton("ok");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        // A failed ASSERT inside the lambda leaves just the lambda, not the test. The flag is set
        // after the last check, so the test can tell that all of them were reached.
        checked = true;
        // The click comes last because it ends the alert, and the checks above need the widget to
        // be up.
        ok->click();
    });
    DialogItemIndex item = 0;
    ASSERT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
    EXPECT_TRUE(checked);
    EXPECT_EQ(item, kAlertStdAlertOKButton);
    EXPECT_FALSE(widget); // disposed of by RunStandardAlert
    EXPECT_EQ(XCurrentAlertWidget(), nullptr);
    EXPECT_EQ(RepositionWindow(nullptr, nullptr, kWindowCenterOnMainScreen), paramErr);
}

// Runs one alert with three buttons per case and checks which item number comes back. Escape is
// expected to give the same number as the cancel button.
TEST_F(Alerts, ItemNumberOfEachButton) {
    struct Case {
        const char *button;
        const char *how; // "click" or "escape"
        DialogItemIndex item;
    };
    for (const Case &c :
         {Case{"ok", "click", kAlertStdAlertOKButton}, Case{"cancel", "click", kAlertStdAlertCancelButton},
          Case{"other", "click", kAlertStdAlertOtherButton}, Case{"", "escape", kAlertStdAlertCancelButton}}) {
        SCOPED_TRACE(std::string(c.how) + " " + c.button);
        AlertStdCFStringAlertParamRec p;
        GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
        p.defaultText = CFSTR("Save");
        // These two constants stand for standard wordings; the callback below expects them to
        // appear as "Cancel" and "Don't Save".
        p.cancelText = kAlertDefaultCancelText;
        p.otherText = kAlertDefaultOtherText;
        // Names the button that Escape stands for. The default record has no cancel text, so both
        // the text and this number are set for the escape case.
        p.cancelButton = kAlertStdAlertCancelButton;
        DialogRef alert = nullptr;
        ASSERT_EQ(CreateStandardAlert(kAlertStopAlert, CFSTR("Save changes?"), nullptr, &p, &alert), noErr);
        xtest::watchdog(GetDialogWindow(alert));
        xtest::later([&] {
            ASSERT_NE(XCurrentAlertWidget(), nullptr);
            EXPECT_EQ(xtest::alertButton("ok")->text(), "Save");
            EXPECT_EQ(xtest::alertButton("cancel")->text(), "Cancel");
            EXPECT_EQ(xtest::alertButton("other")->text(), "Don't Save");
            // QDialog answers the Escape key with reject(), so calling it takes the same path
            // without a key event. The button name is empty in this case and must not be looked
            // up.
            if (std::string(c.how) == "escape")
                static_cast<QDialog *>(XCurrentAlertWidget())->reject();
            else
                xtest::alertButton(c.button)->click();
        });
        DialogItemIndex item = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
        EXPECT_EQ(item, c.item);
    }
}

TEST_F(Alerts, AnAlertWithoutButtonTextsStillHasAnOKButton) {
    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    // Takes away the OK text that the default record supplies. The button is still expected,
    // labelled "OK".
    p.defaultText = nullptr;
    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertNoteAlert, nullptr, nullptr, &p, &alert), noErr);
    xtest::watchdog(GetDialogWindow(alert));
    xtest::later([] {
        QPushButton *ok = xtest::alertButton("ok");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
    });
    DialogItemIndex item = 0;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
    EXPECT_EQ(item, kAlertStdAlertOKButton);
}

// Without a cancel button there is no item number to report for Escape, so the dialog has to stay
// up. A null parameter record is accepted here and gives an alert with an OK button.
TEST_F(Alerts, EscapeWithoutCancelButtonDoesNothing) {
    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, nullptr, &alert), noErr);
    xtest::watchdog(GetDialogWindow(alert));
    xtest::later([] { static_cast<QDialog *>(XCurrentAlertWidget())->reject(); });
    // Has to run after the reject above: it finds the alert still there and then ends it through
    // its button, which gives the OK item.
    xtest::later(
        [] {
            ASSERT_NE(XCurrentAlertWidget(), nullptr); // still up
            xtest::alertButton("ok")->click();
        },
        30);
    DialogItemIndex item = 0;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
    EXPECT_EQ(item, kAlertStdAlertOKButton);
}

TEST_F(Alerts, AlertEndedWithoutAClick) {
    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, nullptr, &alert), noErr);
    WindowRef window = GetDialogWindow(alert);
    // Ends the modal loop from within, with no button hit. The caller then gets userCanceledErr,
    // and the item goes from its preset 7 to 0, which is no button's number.
    xtest::later([window] { EXPECT_EQ(QuitAppModalLoopForWindow(window), noErr); });
    DialogItemIndex item = 7;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), userCanceledErr);
    EXPECT_EQ(item, 0);
    EXPECT_EQ(XCurrentAlertWidget(), nullptr);
}

TEST_F(Alerts, CreationErrors) {
    DialogRef alert = nullptr;
    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    // The record is valid but for its version, so the refusal can come from nothing else.
    p.version = 2;
    EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, &p, &alert), paramErr);
    EXPECT_EQ(alert, nullptr);
    EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(RunStandardAlert(nullptr, nullptr, nullptr), paramErr);
}
