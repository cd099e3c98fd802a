// Sheets on the front window and the Carbon events of their buttons. The
// product check's own sheet alert is tested with its code in
// tests/productgate.
#include <TestSupport/ModalLoops.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/HIToolbox.h>
#include <CoreFoundation/CFString.h>

#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// --- A standard sheet run modally on its parent ---------------------------

const EventTypeSpec controlEvent = {kEventClassControl, kEventControlHit};
// Shared between sheetHandler and the tests. SetUp resets both for each test; a test that runs
// several sheets has to reset the count itself.
int gHandlerCalls = 0;
UInt32 gLastCommand = 0;

// Notes every control hit of the sheet; OK and Cancel end the sheet's loop
// and dispose of it, any other command is left to the next handler.
OSStatus sheetHandler(EventHandlerCallRef, EventRef event, void *) {
    // Counted before any early return, so hits that the handler leaves to others count too.
    ++gHandlerCalls;
    ControlRef control = nullptr;
    if (GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control))
        return eventNotHandledErr;
    UInt32 command = 0;
    if (GetControlCommandID(control, &command)) return eventNotHandledErr;
    // Noted before the filter below, so a command that is passed on is recorded as well.
    gLastCommand = command;
    if (command != kHICommandCancel && command != kHICommandOK) return eventNotHandledErr;
    // The owner has to be asked for while the control still exists. The order matters: the loop is
    // ended and the sheet hidden while its window is valid, and disposal comes last. After that
    // neither control nor sheet may be used, which is why runSheet doesn't touch the sheet once
    // its loop has returned.
    WindowRef sheet = GetControlOwner(control);
    QuitAppModalLoopForWindow(sheet);
    HideSheetWindow(sheet);
    DisposeDialog(GetDialogFromWindow(sheet));
    return noErr;
}

// A note (with a cancel button) or caution sheet on the front window, run
// until sheetHandler ends it; false when there is no front window or no sheet.
bool runSheet(CFStringRef title, CFStringRef message, CFStringRef defaultText, CFStringRef cancelText) {
    // Nothing has been created yet when this returns early, so a missing front window leaves no
    // sheet and no handler behind.
    WindowRef parent = FrontWindow();
    if (!parent) return false;
    AlertStdCFStringAlertParamRec param;
    if (GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne)) return false;
    param.defaultText = defaultText;
    param.defaultButton = kAlertStdAlertOKButton;
    // Without a cancel text the cancel fields keep the values from GetStandardAlertDefaultParams,
    // and the sheet then has only its default button.
    if (cancelText) {
        param.cancelText = cancelText;
        param.cancelButton = kAlertStdAlertCancelButton;
    }
    DialogRef sheet = nullptr;
    // The parent's event target is named as the one to notify of a button's command. That only
    // comes into play when no handler takes the control hit; sheetHandler answers noErr for OK and
    // Cancel, so those stop there.
    if (CreateStandardSheet(cancelText ? kAlertNoteAlert : kAlertCautionAlert, title, message, &param,
                            GetWindowEventTarget(parent), &sheet))
        return false;
    EventHandlerUPP handler = NewEventHandlerUPP(sheetHandler);
    // The handler's reference isn't kept because the handler goes when sheetHandler disposes of
    // the window.
    InstallWindowEventHandler(GetDialogWindow(sheet), handler, 1, &controlEvent, nullptr, nullptr);
    ShowSheetWindow(GetDialogWindow(sheet), parent);
    xtest::watchdog(GetDialogWindow(sheet));
    // Blocks until sheetHandler has ended the loop, so whatever is to press a button must be
    // queued before runSheet is called. The UPP has to live until this returns.
    RunAppModalLoopForWindow(GetDialogWindow(sheet));
    DisposeEventHandlerUPP(handler);
    return true;
}

// --- Fixture: the host's main window as the front window -----------------

class Sheets : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(NSApplicationLoad(), YES);
        main_ = std::make_unique<QWidget>();
        main_->resize(640, 480);
        main_->show();
        mainWindow_ = XWindowRefForWidget(main_.get());
        // FrontWindow answers with this window only if it has been set here and is also shown, so
        // both steps are needed.
        XSetFrontWindow(mainWindow_);
        gHandlerCalls = 0;
        gLastCommand = 0;
    }
    void TearDown() override {
        // The front window is state outside the fixture and would otherwise carry over into the
        // next test.
        XSetFrontWindow(nullptr);
        main_.reset(); // takes any sheet left on it along
    }
    std::unique_ptr<QWidget> main_;
    // Looked up from main_ and usable only while that widget lives.
    WindowRef mainWindow_ = nullptr;
};

// A handler that notes where it ran and answers as told.
struct Probe {
    // Points to the test's own log. Probes of one test share it, so its order shows the order in
    // which the handlers ran.
    std::vector<std::string> *log;
    std::string name;
    OSStatus answer;
    // Filled in by probeHandler with the command of the latest event.
    UInt32 command = 0;
};
// Serves both event classes. A command event carries the HICommand itself as its direct object,
// while a control hit carries the control, which must then be asked for its command ID.
OSStatus probeHandler(EventHandlerCallRef, EventRef event, void *data) {
    auto *p = static_cast<Probe *>(data);
    p->log->push_back(p->name);
    if (GetEventClass(event) == kEventClassCommand) {
        HICommand cmd{};
        GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof cmd, nullptr, &cmd);
        p->command = cmd.commandID;
    } else {
        ControlRef control = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
        GetControlCommandID(control, &p->command);
    }
    // Steers the chain: eventNotHandledErr lets the event travel on, noErr stops it at this probe.
    return p->answer;
}

const EventTypeSpec commandEvent = {kEventClassCommand, kEventCommandProcess};

} // namespace

TEST_F(Sheets, FrontWindowIsTheShownMainWindow) {
    EXPECT_EQ(FrontWindow(), mainWindow_);
    EXPECT_EQ(FrontNonFloatingWindow(), mainWindow_);
    EXPECT_EQ(XWidgetForWindowRef(mainWindow_), main_.get());
    EXPECT_EQ(XWindowRefForWidget(main_.get()), mainWindow_); // one window per widget
    main_->hide();
    EXPECT_EQ(FrontWindow(), nullptr);
    // Shown again so that the null below comes from the widget's destruction and not from its
    // being hidden.
    main_->show();
    main_.reset();
    EXPECT_EQ(FrontWindow(), nullptr); // gone with its widget
}

TEST_F(Sheets, StandardSheetTextsButtonsAndCommands) {
    struct Case {
        const char *name;
        bool twoButtons;
        const char *click; // button name, or "escape"
        UInt32 command;
    };
    for (const Case &c : {Case{"two buttons, default", true, "ok", kHICommandOK},
                          Case{"two buttons, cancel", true, "cancel", kHICommandCancel},
                          Case{"two buttons, escape", true, "escape", kHICommandCancel},
                          Case{"one button", false, "ok", kHICommandOK}}) {
        SCOPED_TRACE(c.name);
        gHandlerCalls = 0;
        bool checked = false;
        // Queued first because runSheet blocks; the lambda runs inside the sheet's modal loop. Its
        // captures by reference stay valid because runSheet returns only after that loop.
        xtest::later([&] {
            QWidget *sheet = XCurrentSheetWidget();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->parentWidget(), main_.get());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet->findChild<QLabel *>("message")->text(), "Title");
            EXPECT_EQ(sheet->findChild<QLabel *>("explanation")->text(), "Message");
            EXPECT_EQ(xtest::sheetButton("ok")->text(), "Yes");
            EXPECT_EQ(xtest::sheetButton("cancel") != nullptr, c.twoButtons);
            if (c.twoButtons) {
                EXPECT_EQ(xtest::sheetButton("cancel")->text(), "No");
            }
            // A failing ASSERT above leaves just the lambda, not the test. The flag tells the code
            // outside that the checks were reached and passed through.
            checked = true;
            // QDialog answers the Escape key with reject(), so this takes that path without a key
            // event. It must arrive at the handler as one hit with the cancel command, even though
            // no button was clicked.
            if (std::string(c.click) == "escape")
                static_cast<QDialog *>(sheet)->reject();
            else
                xtest::sheetButton(c.click)->click();
        });
        EXPECT_TRUE(runSheet(CFSTR("Title"), CFSTR("Message"), CFSTR("Yes"), c.twoButtons ? CFSTR("No") : nullptr));
        EXPECT_TRUE(checked);
        EXPECT_EQ(gHandlerCalls, 1);
        EXPECT_EQ(gLastCommand, c.command);
        EXPECT_EQ(XCurrentSheetWidget(), nullptr);
        EXPECT_TRUE(main_->findChildren<QDialog *>().isEmpty()); // disposed of
    }
}

TEST_F(Sheets, NoFrontWindowWithoutAShownWindow) {
    // The widget is still shown here but isn't set as front window; further down it is the other
    // way round. Either one alone must give null.
    XSetFrontWindow(nullptr);
    EXPECT_EQ(FrontWindow(), nullptr);
    EXPECT_FALSE(runSheet(CFSTR("T"), CFSTR("M"), CFSTR("Yes"), CFSTR("No")));
    main_->hide();
    XSetFrontWindow(mainWindow_);
    EXPECT_EQ(FrontWindow(), nullptr); // a hidden window is not the front window
    EXPECT_FALSE(runSheet(CFSTR("T"), CFSTR("M"), CFSTR("Yes"), CFSTR("No")));
    // runSheet gave up before creating a sheet both times, so its handler was never installed.
    EXPECT_EQ(gHandlerCalls, 0);
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
}

TEST_F(Sheets, ControlWithAnotherCommandLeavesTheSheetUp) {
    // A control of the sheet's window whose command is neither OK nor Cancel.
    bool stillUp = false;
    // Starts as the opposite of the expected answer, as stillUp does, so the checks at the end
    // can't pass unless the lambda has run.
    OSStatus status = noErr;
    xtest::later([&] {
        QWidget *sheet = XCurrentSheetWidget();
        ASSERT_NE(sheet, nullptr);
        // Made a child of the sheet, so GetControlOwner finds the sheet's window and the button is
        // destroyed along with it.
        auto *extra = new QPushButton("Extra", sheet);
        ControlRef control = XControlRefForWidget(extra);
        SetControlCommandID(control, XFourCC("xtra"));
        EventRef event = nullptr;
        // The event is built by hand so that the status of its delivery can be read. sheetHandler
        // needs the control as direct object; without it the handler would return before noting
        // the command.
        CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, kEventAttributeNone, &event);
        SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof control, &control);
        // Runs sheetHandler before returning. It notes "xtra", answers eventNotHandledErr and
        // leaves the loop running.
        status = SendEventToEventTarget(event, GetWindowEventTarget(GetControlOwner(control)));
        ReleaseEvent(event);
        stillUp = XCurrentSheetWidget() == sheet;
        // Queued rather than clicked here, so this lambda is finished before the OK click disposes
        // of the sheet and lets runSheet return.
        xtest::later([] { xtest::sheetButton("ok")->click(); }, 10);
    });
    EXPECT_TRUE(runSheet(CFSTR("T"), CFSTR("M"), CFSTR("Yes"), CFSTR("No")));
    EXPECT_EQ(status, eventNotHandledErr);
    EXPECT_TRUE(stillUp);
    // One call for the extra control and one for OK, whose command is the last one noted.
    EXPECT_EQ(gHandlerCalls, 2);
    EXPECT_EQ(gLastCommand, kHICommandOK);
}

TEST_F(Sheets, ClickTravelsFromSheetToParentAndApplication) {
    std::vector<std::string> log;
    // The sheet's probe passes every hit on and the others take what reaches them, so the log ends
    // at the first of those that is still installed.
    Probe onSheet{&log, "sheet", eventNotHandledErr}, onParent{&log, "parent", noErr},
        onApp{&log, "application", noErr}, onCommand{&log, "command", noErr};
    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    p.cancelText = kAlertDefaultCancelText;
    DialogRef sheet = nullptr;
    // The main window is both the sheet's parent and its notification target. It therefore sees a
    // hit as a control event first, and as a command event only if nobody took the hit.
    ASSERT_EQ(CreateStandardSheet(kAlertNoteAlert, CFSTR("T"), nullptr, &p, GetWindowEventTarget(mainWindow_), &sheet),
              noErr);
    WindowRef sheetWindow = GetDialogWindow(sheet);
    // Only these two references are kept, because these handlers are removed halfway through the
    // test.
    EventHandlerRef parentRef = nullptr, appRef = nullptr;
    ASSERT_EQ(InstallWindowEventHandler(sheetWindow, probeHandler, 1, &controlEvent, &onSheet, nullptr), noErr);
    ASSERT_EQ(InstallWindowEventHandler(mainWindow_, probeHandler, 1, &controlEvent, &onParent, &parentRef), noErr);
    ASSERT_EQ(InstallApplicationEventHandler(probeHandler, 1, &controlEvent, &onApp, &appRef), noErr);
    ASSERT_EQ(InstallWindowEventHandler(mainWindow_, probeHandler, 1, &commandEvent, &onCommand, nullptr), noErr);
    // No modal loop is run, so the call returns at once and the test can click the buttons
    // directly.
    ASSERT_EQ(ShowSheetWindow(sheetWindow, mainWindow_), noErr);
    WindowRef parentOfSheet = nullptr;
    EXPECT_EQ(GetSheetWindowParent(sheetWindow, &parentOfSheet), noErr);
    EXPECT_EQ(parentOfSheet, mainWindow_);

    // The parent takes the control hit: nothing further runs, the sheet stays.
    xtest::sheetButton("cancel")->click();
    // Runs whatever the click left queued, so a late extra call would show up in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"sheet", "parent"}));
    EXPECT_EQ(onParent.command, kHICommandCancel);
    EXPECT_NE(XCurrentSheetWidget(), nullptr);

    // Nobody takes it: the application sees it, then the notification target
    // gets the command.
    RemoveEventHandler(parentRef);
    // This probe answers noErr too and would take the hit before any command is sent. With both
    // removed the log reads "sheet", then "command".
    RemoveEventHandler(appRef);
    log.clear();
    ControlRef ok = XControlRefForWidget(xtest::sheetButton("ok"));
    UInt32 command = 0;
    EXPECT_EQ(GetControlCommandID(ok, &command), noErr);
    EXPECT_EQ(command, kHICommandOK);
    EXPECT_EQ(GetControlOwner(ok), sheetWindow);
    // Starts as no part, so the check below shows that the simulated click wrote it.
    ControlPartCode part = kControlNoPart;
    EXPECT_EQ(HIViewSimulateClick(ok, kControlButtonPart, 0, &part), noErr);
    EXPECT_EQ(part, kControlButtonPart);
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"sheet", "command"}));
    EXPECT_EQ(onCommand.command, kHICommandOK);
    // The command handler took the command, so the sheet stays up and the test has to dispose of
    // it. When nobody takes the command either, the sheet hides itself, as the next test shows.
    EXPECT_NE(XCurrentSheetWidget(), nullptr);
    DisposeDialog(sheet);
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
}

TEST_F(Sheets, UnansweredSheetHidesItselfAndEndsItsLoop) {
    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    DialogRef sheet = nullptr;
    // There is no notification target, and the only handler declines the hit, so nobody answers
    // the click.
    ASSERT_EQ(CreateStandardSheet(kAlertCautionAlert, CFSTR("T"), nullptr, &p, nullptr, &sheet), noErr);
    WindowRef w = GetDialogWindow(sheet);
    EventHandlerRef ref = nullptr;
    std::vector<std::string> log;
    Probe notHandled{&log, "sheet", eventNotHandledErr};
    ASSERT_EQ(InstallWindowEventHandler(w, probeHandler, 1, &controlEvent, &notHandled, &ref), noErr);
    ASSERT_EQ(ShowSheetWindow(w, mainWindow_), noErr);
    xtest::watchdog(w);
    // Queued before the loop starts, since RunAppModalLoopForWindow blocks until the sheet is
    // gone.
    xtest::later([] { xtest::sheetButton("ok")->click(); });
    EXPECT_EQ(RunAppModalLoopForWindow(w), noErr);
    EXPECT_EQ(log, std::vector<std::string>{"sheet"});
    // The sheet is hidden but not disposed of: the window reference still works here, and
    // DisposeDialog remains the caller's job.
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(XCurrentSheetWidget(), nullptr);
    DisposeDialog(sheet);
    EXPECT_EQ(RemoveEventHandler(ref), paramErr); // went with the window
}

TEST_F(Sheets, SheetErrors) {
    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    DialogRef sheet = nullptr, alert = nullptr;
    // Neither dialog is ever shown, so each call below fails on its arguments alone, and both
    // still have to be disposed of at the end.
    ASSERT_EQ(CreateStandardSheet(kAlertNoteAlert, CFSTR("T"), nullptr, &p, nullptr, &sheet), noErr);
    ASSERT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("T"), nullptr, &p, &alert), noErr);
    EXPECT_EQ(ShowSheetWindow(GetDialogWindow(sheet), nullptr), paramErr);
    EXPECT_EQ(ShowSheetWindow(GetDialogWindow(alert), mainWindow_), paramErr); // not a sheet
    EXPECT_EQ(ShowSheetWindow(nullptr, mainWindow_), paramErr);
    // The main window is a valid window but not a sheet.
    EXPECT_EQ(HideSheetWindow(mainWindow_), paramErr);
    EXPECT_EQ(RunStandardAlert(sheet, nullptr, nullptr), paramErr);         // a sheet is not run
    EXPECT_EQ(QuitAppModalLoopForWindow(GetDialogWindow(sheet)), paramErr); // no loop runs
    DisposeDialog(sheet);
    DisposeDialog(alert);
}

TEST_F(Sheets, HandlerChainOnOneTarget) {
    std::vector<std::string> log;
    struct Chain {
        std::vector<std::string> *log;
        const char *name;
        bool callNext;
        OSStatus answer;
    };
    // Captures nothing, so it converts to a plain function pointer; its state comes in through the
    // data pointer.
    auto handler = [](EventHandlerCallRef call, EventRef event, void *data) -> OSStatus {
        auto *c = static_cast<Chain *>(data);
        c->log->push_back(c->name);
        if (c->callNext) {
            // Runs the handlers after this one within the call. Their status is logged as
            // "name:status", while the handler's own answer stays independent of it.
            OSStatus next = CallNextEventHandler(call, event);
            c->log->push_back(std::string(c->name) + ":" + std::to_string(next));
        }
        return c->answer;
    };
    Chain first{&log, "first", false, eventNotHandledErr}, second{&log, "second", true, noErr};
    EventTargetRef target = GetWindowEventTarget(mainWindow_);
    EventHandlerRef firstRef = nullptr;
    const EventTypeSpec kind = {XFourCC("Xtst"), 7};
    ASSERT_EQ(InstallEventHandler(target, handler, 1, &kind, &first, &firstRef), noErr);
    ASSERT_EQ(InstallEventHandler(target, handler, 1, &kind, &second, nullptr), noErr);
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kind.eventClass, kind.eventKind, 0, kEventAttributeNone, &event), noErr);
    // The latest installed runs first; the earlier one runs once, from
    // CallNextEventHandler.
    EXPECT_EQ(SendEventToEventTarget(event, target), noErr);
    // "second" logs its name and calls on; "first" logs its name and declines with
    // eventNotHandledErr, which is -9874. The sender still gets noErr, the answer of "second".
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "second:-9874"}));
    log.clear();
    ASSERT_EQ(RemoveEventHandler(firstRef), noErr);
    EXPECT_EQ(RemoveEventHandler(firstRef), paramErr);
    EXPECT_EQ(SendEventToEventTarget(event, target), noErr);
    // With nothing left to call, CallNextEventHandler gives the same -9874 as a handler that
    // declined.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "second:-9874"}));
    // Another kind reaches nobody.
    EventRef other = nullptr;
    // Same class, but kind 8 where the handlers were installed for 7; both must match.
    CreateEvent(nullptr, kind.eventClass, 8, 0, kEventAttributeNone, &other);
    EXPECT_EQ(SendEventToEventTarget(other, target), eventNotHandledErr);
    ReleaseEvent(other);
    ReleaseEvent(event);
}

TEST(CarbonEvents, Parameters) {
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, kEventAttributeNone, &event), noErr);
    EXPECT_EQ(GetEventClass(event), kEventClassControl);
    EXPECT_EQ(GetEventKind(event), kEventControlHit);
    EXPECT_GT(GetEventTime(event), 0);
    UInt32 value = 42, out = 0;
    ASSERT_EQ(SetEventParameter(event, XFourCC("Xval"), typeUInt32, sizeof value, &value), noErr);
    EventParamType actualType = 0;
    ByteCount actualSize = 0;
    // The wildcard accepts whatever type was stored and reports it in actualType.
    EXPECT_EQ(GetEventParameter(event, XFourCC("Xval"), typeWildCard, &actualType, sizeof out, &actualSize, &out),
              noErr);
    EXPECT_EQ(out, 42u);
    EXPECT_EQ(actualType, typeUInt32);
    EXPECT_EQ(actualSize, sizeof value);
    UInt16 small = 0;
    // Two bytes of room for a four-byte value is refused, not cut short.
    EXPECT_EQ(GetEventParameter(event, XFourCC("Xval"), typeUInt32, nullptr, sizeof small, nullptr, &small), paramErr);
    // The parameter exists but can't be had as a control, which is a different error from the one
    // below, where the parameter was never set.
    EXPECT_EQ(GetEventParameter(event, XFourCC("Xval"), typeControlRef, nullptr, sizeof out, nullptr, &out),
              errAECoercionFail);
    EXPECT_EQ(GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof out, nullptr, &out),
              eventParameterNotFoundErr);
    ReleaseEvent(event);
    EXPECT_EQ(GetControlCommandID(nullptr, &out), errUnknownControl);
}
