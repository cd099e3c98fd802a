// The sheet alert on the front window: its buttons answer through the
// handler, as a user's click does.
#include "MainWindow.h"
#include "SheetAlert.h"

#include <TestSupport/Patience.h>

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <Carbon/Controls.h>
#include <Carbon/Dialogs.h>
#include <Carbon/MacWindows.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// ShowSheetAlert does not return until the sheet is answered, so each test that expects a sheet
// calls whenShown first and only then opens the alert. The answer then comes from a timer that
// fires inside the alert's own event loop.
class ProductGateSheet : public ::testing::Test {
  protected:
    // Runs fn once the sheet is up; ends a loop nobody answered.
    void whenShown(std::function<void(QWidget *sheet)> fn) {
        // A child of the window's widget, so the timer goes away with it; after its work it is
        // only stopped.
        auto *timer = new QTimer(main_);
        // The count is shared because the lambda outlives this call: it must capture by value, and
        // a plain int captured that way could not be changed in it.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, fn, tries] {
            QWidget *sheet = XCurrentSheetWidget();
            // A sheet that exists but is not visible yet counts as a further try. With a tick each
            // 10 ms, a patience of 1000 ms would give up on tick 101.
            if (sheet && sheet->isVisible()) {
                // Stopped before fn runs, so that fn is called once even if it spins an event loop
                // of its own.
                timer->stop();
                fn(sheet);
            } else if (++*tries > xtest::kPatienceMs / 10) {
                timer->stop();
                ADD_FAILURE() << "no sheet was shown";
            }
        });
        timer->start(10);
        // The last resort: a test that fails does not hang.
        QTimer::singleShot(xtest::kPatienceMs, main_, [] {
            if (QWidget *sheet = XCurrentSheetWidget()) {
                ADD_FAILURE() << "the sheet was not answered";
                // Ends the modal loop in place of a click, so that the blocked ShowSheetAlert can
                // return and the test can finish with its failure.
                QuitAppModalLoopForWindow(XWindowRefForWidget(sheet));
            }
        });
    }
    // Finds the button by its object name, not its title. The assertion leaves only this function;
    // the caller's lambda goes on after a failed click.
    static void click(QWidget *sheet, const char *button) {
        QPushButton *b = sheet->findChild<QPushButton *>(button);
        ASSERT_TRUE(b) << button;
        b->click();
    }
    // Joins the label texts with a bar after each, so that a search cannot match across two
    // labels.
    static std::string textsOf(QWidget *sheet) {
        std::string all;
        for (QLabel *l : sheet->findChildren<QLabel *>())
            all += l->text().toStdString() + "|";
        return all;
    }

    // Must stay ahead of main_, whose initializer calls window_.get(); members are initialized in
    // the order of declaration.
    pgtest::MainWindow window_;
    QWidget *main_ = window_.get();
};

} // namespace

TEST_F(ProductGateSheet, DefaultButtonOfATwoButtonAlertAnswersTrue) {
    // Captured by reference: the lambda runs while ShowSheetAlert below still holds this frame.
    std::string texts;
    whenShown([&](QWidget *sheet) {
        texts = textsOf(sheet);
        EXPECT_EQ(sheet->findChild<QPushButton *>("ok")->text().toStdString(), "Yes");
        EXPECT_EQ(sheet->findChild<QPushButton *>("cancel")->text().toStdString(), "No");
        click(sheet, "ok");
    });
    EXPECT_TRUE(ShowSheetAlert(CFSTR("Viewer Installer"), CFSTR("Install again?"), CFSTR("Yes"), CFSTR("No")));
    EXPECT_TRUE(gCanContinue);
    EXPECT_NE(texts.find("Viewer Installer"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Install again?"), std::string::npos) << texts;
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
}

TEST_F(ProductGateSheet, CancelButtonAnswersFalse) {
    whenShown([](QWidget *sheet) { click(sheet, "cancel"); });
    EXPECT_FALSE(ShowSheetAlert(CFSTR("Viewer Installer"), CFSTR("Install again?"), CFSTR("Yes"), CFSTR("No")));
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
}

TEST_F(ProductGateSheet, OneButtonAlertAnswersFalse) {
    // Starts as true so that the check below also fails when the lambda never runs.
    bool hadCancel = true;
    whenShown([&](QWidget *sheet) {
        QPushButton *cancel = sheet->findChild<QPushButton *>("cancel");
        hadCancel = cancel && cancel->isVisible();
        click(sheet, "ok");
    });
    // Without a second button there is no choice to make: even a click on "ok" gives false.
    EXPECT_FALSE(
        ShowSheetAlert(CFSTR("Viewer cannot be installed"), CFSTR("A newer one is there."), CFSTR("OK"), nullptr));
    EXPECT_FALSE(hadCancel);
    EXPECT_FALSE(gCanContinue);
}

TEST_F(ProductGateSheet, AnswerOfTheLastAlertDoesNotCarryOver) {
    whenShown([](QWidget *sheet) { click(sheet, "ok"); });
    // An assertion, because the second alert proves nothing unless the first one answered true.
    ASSERT_TRUE(ShowSheetAlert(CFSTR("t"), CFSTR("m"), CFSTR("Yes"), CFSTR("No")));
    whenShown([](QWidget *sheet) { click(sheet, "ok"); });
    EXPECT_FALSE(ShowSheetAlert(CFSTR("t"), CFSTR("m"), CFSTR("OK"), nullptr));
}

TEST_F(ProductGateSheet, NoFrontWindowAnswersFalseWithoutASheet) {
    // With no front window there is nothing to attach a sheet to, so no answer is arranged with
    // whenShown either.
    XSetFrontWindow(nullptr);
    main_->hide();
    // Set beforehand, so that an early return of the old value would show up as true.
    gDoContinue = true;
    EXPECT_FALSE(ShowSheetAlert(CFSTR("t"), CFSTR("m"), CFSTR("Yes"), CFSTR("No")));
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
}

TEST_F(ProductGateSheet, NullTextsStillMakeAnAnswerableSheet) {
    whenShown([](QWidget *sheet) { click(sheet, "ok"); });
    // The null second button makes this a one-button alert, hence false in spite of the click on
    // "ok".
    EXPECT_FALSE(ShowSheetAlert(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ProductGateSheet, OtherCommandsLeaveTheSheetUp) {
    std::vector<OSStatus> answers;
    bool stillUp = false;
    whenShown([&](QWidget *sheet) {
        WindowRef window = XWindowRefForWidget(sheet);
        // A control of another command, and an event without a control.
        auto *other = new QPushButton("Help", sheet);
        ControlRef control = XControlRefForWidget(other);
        SetControlCommandID(control, kHICommandOther);
        EventRef hit = nullptr;
        CreateEvent(nullptr, kEventClassControl, kEventControlHit, GetCurrentEventTime(), kEventAttributeNone, &hit);
        SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof control, &control);
        // Called directly to see the handler's own status: neither event is one that it answers.
        answers.push_back(AlertHandler(nullptr, hit, nullptr));
        ReleaseEvent(hit);
        EventRef bare = nullptr;
        CreateEvent(nullptr, kEventClassControl, kEventControlHit, GetCurrentEventTime(), kEventAttributeNone, &bare);
        answers.push_back(AlertHandler(nullptr, bare, nullptr));
        // The same bare event by way of the window's handlers. Its status is only counted; what
        // matters is that the sheet survives it.
        answers.push_back(SendEventToEventTarget(bare, GetWindowEventTarget(window)));
        ReleaseEvent(bare);
        // The delay lets the event loop run, so that a sheet wrongly ended by the events above
        // would be gone by now. With the sheet as context, the call is dropped if the sheet is
        // destroyed, and stillUp stays false.
        QTimer::singleShot(50, sheet, [&stillUp, sheet] {
            stillUp = XCurrentSheetWidget() == sheet && sheet->isVisible();
            click(sheet, "ok");
        });
    });
    EXPECT_TRUE(ShowSheetAlert(CFSTR("t"), CFSTR("m"), CFSTR("Yes"), CFSTR("No")));
    EXPECT_TRUE(stillUp);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], eventNotHandledErr);
    EXPECT_EQ(answers[1], eventNotHandledErr);
}

TEST_F(ProductGateSheet, SheetIsModalToItsParent) {
    bool parentBlocked = false;
    whenShown([&](QWidget *sheet) {
        // Any one of the three ways to block the parent is enough.
        parentBlocked = !main_->isEnabled() || sheet->isModal() || sheet->windowModality() != Qt::NonModal;
        click(sheet, "ok");
    });
    ShowSheetAlert(CFSTR("t"), CFSTR("m"), CFSTR("Yes"), CFSTR("No"));
    EXPECT_TRUE(parentBlocked);
}
