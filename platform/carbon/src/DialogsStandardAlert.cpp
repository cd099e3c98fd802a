// Standard alerts and sheets as Qt dialogs.
#include "HIToolboxPrivate.h"

#include <AppKit/NSApplication.h>
#include <Carbon/AppleEvents.h>
#include <Foundation/NSString.h>

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Builds alerts and sheets from a message, an explanation and up to three buttons, and turns a
// click into an answer. Both kinds are made by makeAlert. A click on an alert stores an item
// number and ends the modal loop that RunStandardAlert waits in, while a click on a sheet goes out
// as events first and hides the sheet only if they are not taken. The button arrays share the
// index 0 for OK, 1 for Cancel and 2 for Other; item numbers are one higher. The window record
// owns the dialog record, so both end together.
const char *const kButtonNames[3] = {"ok", "cancel", "other"};
const UInt32 kButtonCommands[3] = {kHICommandOK, kHICommandCancel, kHICommandOther};

// Compares the pointer, not the text: the constant is a marker, and another string with the same
// wording is shown as given.
bool isDefaultText(CFStringRef s) { return s == kAlertDefaultOKText; }

QString buttonText(int index, CFStringRef given) {
    if (!isDefaultText(given)) return xhi::toQString(given);
    static const char *const defaults[3] = {"OK", "Cancel", "Don't Save"};
    return QString::fromUtf8(defaults[index]);
}

QStyle::StandardPixmap iconFor(AlertType type) {
    switch (type) {
    case kAlertStopAlert:
        return QStyle::SP_MessageBoxCritical;
    case kAlertNoteAlert:
        return QStyle::SP_MessageBoxInformation;
    case kAlertCautionAlert:
        return QStyle::SP_MessageBoxWarning;
    default:
        // Stands for "no icon"; makeAlert tests for this value and leaves the label out.
        return QStyle::SP_CustomBase;
    }
}

// The position field of the record as a placement on the main screen (an
// alert has no parent window).
WindowPositionMethod placementFor(UInt16 position) {
    switch (position) {
    case kWindowCenterMainScreen:
    case kWindowCenterParentWindow:
    case kWindowCenterParentWindowScreen:
        return kWindowCenterOnMainScreen;
    case kWindowStaggerMainScreen:
    case kWindowStaggerParentWindow:
    case kWindowStaggerParentWindowScreen:
        return kWindowCascadeOnMainScreen;
    // kWindowDefaultPosition, which the default parameters carry, ends up here.
    default:
        return kWindowAlertPositionOnMainScreen;
    }
}

void clickedAlertButton(OpaqueDialogPtr *dialog, int index) {
    // Stored before the loops are told to quit, because RunStandardAlert reads it once its loop
    // returns. Cancel, index 1, is stored as item 2.
    dialog->itemHit = DialogItemIndex(index + 1);
    dialog->window->quitModalLoops();
}

// A sheet's button: the control-hit event through the button's chain, then
// the command to the notification target, then the sheet's own answer.
void clickedSheetButton(OpaqueDialogPtr *dialog, int index) {
    // Handlers run below may destroy the sheet and the dialog record with it. The control and the
    // notification target are therefore fetched now, and the dialog is not touched again until
    // this pointer has been tested.
    QPointer<QWidget> alive = dialog->window->widget;
    ControlRef control = dialog->buttons[size_t(index)].control;
    // The locked reference keeps the target alive through both sends; it is null if there was none
    // or it has gone.
    std::shared_ptr<OpaqueEventTargetRef> notify = dialog->notifyTarget.lock();

    EventRef hit = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &hit);
    SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof control, &control);
    OSStatus r = xhi::sendThroughChain(hit, control->target.get());
    ReleaseEvent(hit);
    // Only noErr counts as taken. Any other result, an error included, lets the click go on to the
    // next stage.
    if (r == noErr || !alive) return; // a handler may have disposed of the sheet

    if (notify) {
        HICommand command{};
        command.commandID = kButtonCommands[index];
        EventRef process = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &process);
        SetEventParameter(process, kEventParamDirectObject, typeHICommand, sizeof command, &command);
        r = xhi::sendThroughChain(process, notify.get());
        ReleaseEvent(process);
        if (r == noErr || !alive) return;
    }
    // Reached when neither event was taken and the sheet still exists.
    HideSheetWindow(dialog->window);
    dialog->window->quitModalLoops();
}

OSStatus makeAlert(AlertType type, CFStringRef error, CFStringRef explanation,
                   const AlertStdCFStringAlertParamRec *given, bool sheet, EventTargetRef notifyTarget,
                   DialogRef *out) {
    if (!out) return paramErr;
    *out = nullptr;
    AlertStdCFStringAlertParamRec param;
    if (given) {
        // The version is checked before the rest of the record is relied on.
        if (given->version != kStdCFStringAlertVersionOne) return paramErr;
        param = *given;
    } else {
        GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    }
    // Must succeed before the first widget is made, as Qt widgets need an application object.
    if (!NSApplicationLoad()) return errAENoUserInteraction;

    auto *dlg = new XAlertDialog;
    dlg->setObjectName(sheet ? "sheet" : "alert");
    dlg->setWindowTitle(QString());
    WindowRef window = XWindowRefForWidget(dlg);
    // The window owns this record. The raw dialog pointer captured by the lambdas below is good
    // only while the window exists.
    window->dialog = std::make_unique<OpaqueDialogPtr>();
    OpaqueDialogPtr *dialog = window->dialog.get();
    dialog->window = window;
    dialog->isSheet = sheet;
    dialog->position = param.position;
    // Kept as a weak reference, so an open sheet does not prolong the life of its notification
    // target.
    if (sheet && notifyTarget) dialog->notifyTarget = notifyTarget->shared_from_this();
    // Events the sheet's window leaves unhandled pass to the notification target. The lookup
    // happens at each send, so once that target has gone they pass to the application instead.
    if (sheet)
        window->target->next = [dialog]() -> OpaqueEventTargetRef * {
            auto notify = dialog->notifyTarget.lock();
            return notify ? notify.get() : xhi::applicationTarget();
        };

    auto *row = new QHBoxLayout(dlg);
    if (QStyle::StandardPixmap icon = iconFor(type); icon != QStyle::SP_CustomBase) {
        auto *iconLabel = new QLabel(dlg);
        iconLabel->setObjectName("icon");
        iconLabel->setPixmap(dlg->style()->standardIcon(icon).pixmap(64, 64));
        iconLabel->setAlignment(Qt::AlignTop);
        row->addWidget(iconLabel);
    }
    auto *column = new QVBoxLayout;
    row->addLayout(column, 1);
    auto *message = new QLabel(xhi::toQString(error), dlg);
    message->setObjectName("message");
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    auto *informative = new QLabel(xhi::toQString(explanation), dlg);
    informative->setObjectName("explanation");
    informative->setWordWrap(true);
    // A hidden label takes no room in the layout, so an empty explanation leaves no gap.
    informative->setVisible(!informative->text().isEmpty());
    column->addWidget(informative);
    column->addStretch(1);

    // A null text means the button is not made.
    CFStringRef texts[3] = {param.defaultText, param.cancelText, param.otherText};
    if (!texts[0] && !texts[1] && !texts[2]) texts[0] = kAlertDefaultOKText; // it must be answerable
    auto *buttons = new QHBoxLayout;
    column->addLayout(buttons);
    for (int i : {2, 1, 0}) { // Other at the left, then Cancel, then OK at the right
        if (!texts[i]) continue;
        auto *b = new QPushButton(buttonText(i, texts[i]), dlg);
        b->setObjectName(kButtonNames[i]);
        // An auto-default button in a dialog becomes the default when it gets the focus; turning
        // this off leaves the choice to setDefault below.
        b->setAutoDefault(false);
        dialog->buttons[size_t(i)] = {b, xhi::controlForWidget(b, false)};
        SetControlCommandID(dialog->buttons[size_t(i)].control, kButtonCommands[i]);
        buttons->addWidget(b);
        // The stretch sets Other apart at the left edge. Without Other, the stretch inserted after
        // the loop pushes the remaining buttons to the right.
        if (i == 2) buttons->addStretch(1);
        // The click arrives through the event queue, possibly after the dialog has been deleted,
        // so this is tested before the dialog pointer is used. Queuing also lets the button finish
        // its own click handling before a handler deletes it.
        QPointer<QWidget> alive(dlg);
        QObject::connect(
            b, &QPushButton::clicked, xhi::dispatchContext(),
            [alive, dialog, i] {
                if (!alive) return;
                if (dialog->isSheet)
                    clickedSheetButton(dialog, i);
                else
                    clickedAlertButton(dialog, i);
            },
            Qt::QueuedConnection);
    }
    if (!texts[2]) buttons->insertStretch(0, 1);

    auto buttonAt = [dialog](SInt16 number) -> QPushButton * {
        // Button numbers start at one, so 0 means no button and 3 reads index 2.
        if (number < kAlertStdAlertOKButton || number > kAlertStdAlertOtherButton) return nullptr;
        return dialog->buttons[size_t(number - 1)].button;
    };
    QPushButton *def = buttonAt(param.defaultButton);
    // A default number that names no button falls back to OK.
    if (!def) def = buttonAt(kAlertStdAlertOKButton);
    if (def) def->setDefault(true);
    // Escape clicks the button and so takes the same path as the mouse. With cancelButton at 0
    // there is none, and Escape does nothing here.
    QPointer<QPushButton> escape = buttonAt(param.cancelButton);
    dlg->onEscape = [escape] {
        if (escape) escape->click();
    };
    *out = dialog;
    return noErr;
}

} // namespace

extern "C" {

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, UInt32 version) {
    if (!param || version != kStdCFStringAlertVersionOne) return paramErr;
    *param = AlertStdCFStringAlertParamRec{};
    param->version = kStdCFStringAlertVersionOne;
    param->movable = false;
    param->helpButton = false;
    param->defaultText = kAlertDefaultOKText;
    param->cancelText = nullptr;
    param->otherText = nullptr;
    param->defaultButton = kAlertStdAlertOKButton;
    param->cancelButton = 0;
    param->position = kWindowDefaultPosition;
    param->flags = 0;
    return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert) {
    return makeAlert(alertType, error, explanation, param, false, nullptr, outAlert);
}

OSStatus CreateStandardSheet(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec *param, EventTargetRef notifyTarget,
                             DialogRef *outSheet) {
    return makeAlert(alertType, error, explanation, param, true, notifyTarget, outSheet);
}

OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP, DialogItemIndex *outItemHit) {
    if (outItemHit) *outItemHit = 0;
    // Sheets are refused because their answer comes through events and not through a modal loop.
    if (!alert || alert->isSheet || !alert->window->widget || alert->window->disposed) return paramErr;
    QPointer<QWidget> dlg = alert->window->widget.data();
    WindowRef window = alert->window;
    // Qt applies a change of modality only when the widget is next shown, so this precedes show().
    dlg->setWindowModality(Qt::ApplicationModal);
    // A dialog that has already been moved keeps its place.
    if (!dlg->testAttribute(Qt::WA_Moved)) xhi::positionWidget(dlg, nullptr, placementFor(alert->position));
    // Reset so that a loop ended without a click reads as no answer.
    alert->itemHit = 0;
    dlg->show();
    xhi::bringForward(dlg);
    xhi::setCurrentAlert(dlg);
    RunAppModalLoopForWindow(window);
    DialogItemIndex hit = 0;
    // If the dialog was destroyed during the loop, the alert record went with it and the hit stays
    // 0.
    if (dlg) {
        hit = alert->itemHit;
        DisposeDialog(alert);
    }
    if (outItemHit) *outItemHit = hit;
    // Only the lack of a hit is reported as cancelled: a click on Cancel gives item 2 and noErr.
    return hit ? noErr : userCanceledErr;
}

WindowRef GetDialogWindow(DialogRef dialog) { return dialog ? dialog->window : nullptr; }

DialogRef GetDialogFromWindow(WindowRef window) { return window ? window->dialog.get() : nullptr; }

void DisposeDialog(DialogRef dialog) {
    if (!dialog) return;
    // Deleting the dialog deletes its window record, and with it this record.
    xhi::disposeOwnedWindow(dialog->window);
}

} // extern "C"
