// The generic alert: application-modal or as a sheet, its defaults, and its
// callbacks around the showing.
#include <Toolkit/XGestaltUtilities.h>
#include <Toolkit/XHIDialogUtilities.h>

#include <TestSupport/Environment.h>
#include <TestSupport/ModalLoops.h>
#include <TestSupport/Process.h>

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the callbacks saw, in order.
struct Record {
    std::vector<std::string> calls;
    DialogRef beforeDialog = nullptr;
    QPointer<QWidget> widget; // the alert's, taken before it is shown
    bool shownBefore = true;  // visible when beforeShow ran
    bool windowAfter = false; // the dialog still had its window in afterShow
    bool visibleAfter = true; // and it was shown
    bool sameDialog = false;
    std::string click; // the button that the modal loop presses
};

void before(DialogRef dialog, void *user) {
    auto *r = static_cast<Record *>(user);
    r->calls.push_back("before");
    r->beforeDialog = dialog;
    WindowRef window = GetDialogWindow(dialog);
    r->widget = XWidgetForWindowRef(window);
    r->shownBefore = IsWindowVisible(window);
    if (!r->click.empty()) {
        xtest::watchdog(window);
        xtest::later([r] {
            if (QPushButton *b = xtest::alertButton(r->click.c_str())) b->click();
        });
    }
}

// Reads the dialog it is handed: under the address sanitizer a dialog that
// was freed before this call fails the test.
void after(DialogRef dialog, void *user) {
    auto *r = static_cast<Record *>(user);
    r->calls.push_back("after");
    r->sameDialog = dialog == r->beforeDialog;
    WindowRef window = GetDialogWindow(dialog);
    r->windowAfter = window != nullptr && GetDialogFromWindow(window) == dialog;
    r->visibleAfter = window && IsWindowVisible(window);
}

UInt16 runAlert(Record &r, WindowRef parent, CFStringRef ok, CFStringRef cancel, CFStringRef other,
                SInt16 cancelButton = 0) {
    return DialogRunGenericAlert(kAlertCautionAlert, parent, false, CFSTR("Message"), CFSTR("Explanation"), false, ok,
                                 cancel, other, 0, cancelButton, 0, 0, nullptr, nullptr, before, after, &r);
}

class GenericAlerts : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(NSApplicationLoad(), YES); }
};

} // namespace

TEST_F(GenericAlerts, ApplicationModalAnswersTheButtonHit) {
    const struct {
        const char *what;
        CFStringRef ok, cancel, other;
        const char *click;
        UInt16 want;
    } cases[] = {
        {"default button", CFSTR("Save"), CFSTR("Cancel"), CFSTR("Don't Save"), "ok", 1},
        {"cancel button", CFSTR("Save"), CFSTR("Cancel"), CFSTR("Don't Save"), "cancel", 2},
        {"other button", CFSTR("Save"), CFSTR("Cancel"), CFSTR("Don't Save"), "other", 3},
        {"all texts null", nullptr, nullptr, nullptr, "ok", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Record r;
        r.click = c.click;
        EXPECT_EQ(runAlert(r, nullptr, c.ok, c.cancel, c.other), c.want);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"before", "after"}));
        EXPECT_FALSE(r.shownBefore);
        // The alert handed to afterShow is dismissed but still a dialog;
        // it goes once the call returns.
        EXPECT_TRUE(r.sameDialog);
        EXPECT_TRUE(r.windowAfter);
        EXPECT_FALSE(r.visibleAfter);
        EXPECT_FALSE(r.widget);
    }
}

TEST_F(GenericAlerts, NullTextsKeepThePlatformsDefaultButtons) {
    Record r;
    std::vector<std::string> buttons;
    QString okText;
    xtest::later([&] {
        QWidget *alert = XCurrentAlertWidget();
        ASSERT_NE(alert, nullptr);
        for (const char *name : {"ok", "cancel", "other"})
            if (alert->findChild<QPushButton *>(name)) buttons.push_back(name);
        okText = xtest::alertButton("ok")->text();
        EXPECT_EQ(alert->findChild<QLabel *>("message")->text(), "Message");
        xtest::alertButton("ok")->click();
    });
    EXPECT_EQ(DialogRunGenericAlert(kAlertNoteAlert, nullptr, true, CFSTR("Message"), nullptr, false, nullptr, nullptr,
                                    nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(buttons, std::vector<std::string>{"ok"});
    EXPECT_EQ(okText, "OK");
}

TEST_F(GenericAlerts, AsASheetItAnswersOneWithoutWaiting) {
    auto main = std::make_unique<QWidget>();
    main->resize(500, 400);
    main->show();
    WindowRef parent = XWindowRefForWidget(main.get());
    Record r;
    EXPECT_EQ(runAlert(r, parent, CFSTR("Replace"), CFSTR("Keep"), nullptr), 1);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"before", "after"}));
    EXPECT_FALSE(r.shownBefore);
    EXPECT_TRUE(r.visibleAfter);
    ASSERT_TRUE(r.widget);
    EXPECT_EQ(XCurrentSheetWidget(), r.widget.data());
    EXPECT_EQ(r.widget->parentWidget(), main.get());
    EXPECT_EQ(xtest::sheetButton("cancel")->text(), "Keep");
    DisposeDialog(r.beforeDialog); // the owner's, as the answer arrives later
    EXPECT_FALSE(r.widget);
}

// Showing an alert reads the system version once for the whole process.
TEST_F(GenericAlerts, ShowingOneFillsTheSystemVersion) {
    xtest::EnvScope env;
    env.set("X_GESTALT_SYSTEM_VERSION", std::string("10.3.9"));
    auto main = std::make_unique<QWidget>();
    main->show();
    Record r;
    EXPECT_EQ(runAlert(r, XWindowRefForWidget(main.get()), nullptr, nullptr, nullptr), 1);
    DisposeDialog(r.beforeDialog);
    env.set("X_GESTALT_SYSTEM_VERSION", std::string("10.5.1"));
    EXPECT_EQ(GestaltSystemVersion(), 0x1039);
}

namespace {
void disposeBefore(DialogRef dialog, void *user) {
    before(dialog, user);
    DisposeDialog(dialog);
}
} // namespace

// A before-show callback that disposes of the alert ends the call with 0,
// without afterShow and without touching the freed alert.
TEST_F(GenericAlerts, DisposedBeforeShowingAnswersZero) {
    auto main = std::make_unique<QWidget>();
    main->show();
    for (WindowRef parent : {static_cast<WindowRef>(nullptr), XWindowRefForWidget(main.get())}) {
        SCOPED_TRACE(parent ? "sheet" : "alert");
        Record r;
        EXPECT_EQ(DialogRunGenericAlert(kAlertStopAlert, parent, false, CFSTR("M"), nullptr, false, nullptr, nullptr,
                                        nullptr, 0, 0, 0, 0, nullptr, nullptr, disposeBefore, after, &r),
                  0);
        EXPECT_EQ(r.calls, std::vector<std::string>{"before"});
        EXPECT_FALSE(r.widget);
    }
}

// Run in a process without a display, where no alert can be made.
TEST(GenericAlertsChild, DISABLED_NoDisplayNoCallbacks) {
    Record r;
    auto main = std::make_unique<int>(0);
    EXPECT_EQ(runAlert(r, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(runAlert(r, reinterpret_cast<WindowRef>(main.get()), nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(r.calls.empty());
}

TEST(GenericAlertsWithoutDisplay, NeitherCallbackWhenTheAlertCannotBeMade) {
    const std::optional<std::string> unset;
    const xtest::RunResult run = xtest::runChildTest(
        "GenericAlertsChild.DISABLED_NoDisplayNoCallbacks",
        {{"QT_QPA_PLATFORM", unset}, {"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"XDG_SESSION_TYPE", unset}});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}
