/*
 * Serves one display request at a time: it loads a panel, shows the document in it and posts the
 * user's answer to the client. loadWindow has to succeed before diplayDocument has a panel to
 * show. The Continue and Quit actions both end in endDisplayWithContinue, which uses up the
 * exchange set for the request. Saving copies the document file through DocumentCopy, after a
 * sheet whose result arrives in a separate callback.
 */
#include "PagoraController.h"

#include "DisplayProtocol.h"
#include "DocumentCopy.h"

#include <Toolkit/XBundleInfo.h>
#include <Toolkit/XPanel.h>
#include <Toolkit/XTextView.h>
#include <Toolkit/XWindowCarbon.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSNibLoading.h>
#include <AppKit/NSSavePanel.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>

X_IMPLEMENT_CLASS(PagoraController, NSObject, X_OUTLET("_displayPanel", &PagoraController::_displayPanel),
                  X_OUTLET("_documentTextView", &PagoraController::_documentTextView),
                  X_OUTLET("_continueButton", &PagoraController::_continueButton),
                  X_OUTLET("_terminateButton", &PagoraController::_terminateButton),
                  X_OUTLET("_saveButton", &PagoraController::_saveButton),
                  X_OUTLET("_printButton", &PagoraController::_printButton),
                  X_METHOD("activateIfNeed", &PagoraController::activateIfNeed),
                  X_METHOD("continueDisplay:", &PagoraController::continueDisplay),
                  X_METHOD("terminateDisplay:", &PagoraController::terminateDisplay),
                  X_METHOD("saveDocument:", &PagoraController::saveDocument),
                  X_METHOD("saveDocumentSavePanelDidEnd:returnCode:contextInfo:",
                           &PagoraController::saveDocumentSavePanelDidEnd),
                  X_METHOD("printDocument:", &PagoraController::printDocument))

BOOL PagoraController::loadWindow(NSString *name, NSBundle *bundle) {
    // A panel that does not load leaves the outlets empty, not pointing at
    // an earlier panel.
    _displayPanel = nullptr;
    _documentTextView = nullptr;
    _continueButton = _terminateButton = _saveButton = _printButton = nullptr;
    // The outlets are already cleared, so a refusal here also leaves no panel to show.
    if (!name || !bundle) return NO;
    // "Readme.nib" and "Readme" therefore name the same panel.
    if (name->pathExtension()->isEqualToString(XSTR("nib"))) name = name->stringByDeletingPathExtension();
    // Naming this controller as owner lets the loading connect the outlets that the last line
    // tests.
    NSDictionary *table = NSDictionary::dictionaryWithObject(this, NSNibOwner);
    if (!NSNibLoading::loadNibFile(bundle, name, table, nullptr)) return NO;
    // The buttons are optional: a panel with a text view is enough.
    return _displayPanel && _documentTextView ? YES : NO;
}

// The path is kept because saving copies this file, not the text on show. A nil path still brings
// up the panel, but saveDocument then does nothing.
void PagoraController::diplayDocument(NSString *path) {
    _documentFilePath.assign(path);
    if (!_displayPanel) return;
    // The document is only read: an unreadable one leaves the panel's text.
    if (path && _documentTextView) _documentTextView->readRTFDFromFile(path);
    // Placed before it is ordered front, so that it does not appear elsewhere and then jump.
    XWindowCarbon::reposition(_displayPanel, kWindowCenterOnMainScreen, nullptr);
    // The request comes from another application, which may well be the active one, so a plain
    // activation might not bring the panel forward.
    NSApp->activateIgnoringOtherApps(YES);
    _displayPanel->makeKeyAndOrderFront(nil);
}

void PagoraController::activateIfNeed() {
    if (!_displayPanel || !_displayPanel->isVisible()) return;
    NSApp->activateIgnoringOtherApps(YES);
    _displayPanel->orderFront(nil);
}

void PagoraController::continueDisplay(id) { endDisplayWithContinue(YES); }

void PagoraController::terminateDisplay(id) { endDisplayWithContinue(NO); }

// The answer is built and posted while the exchange is still known, and the exchange is dropped
// afterwards. The panel may be null here, since AppController answers NO when no panel could be
// loaded.
void PagoraController::endDisplayWithContinue(BOOL isContinue) {
    NSMutableDictionary *info = NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithBool(isContinue), kPagoraIsContinueKey);
    // The observer in pagoralib ignores an answer without an exchange, so a second answer to the
    // same request ends no wait.
    if (_exchange) info->setObject(_exchange.get(), kPagoraExchangeKey);
    NSDistributedNotificationCenter::defaultCenter()->postNotificationName(
        kPagoraDidEndDisplayNotification, XBundleInfo::identifiedName(NSBundle::mainBundle()), info);
    // One answer per request.
    _exchange.reset();
    if (_displayPanel) _displayPanel->orderOut(nil);
}

void PagoraController::saveDocument(id) {
    if (!_displayPanel || !_documentFilePath) return;
    NSSavePanel *panel = NSSavePanel::savePanel();
    if (!panel) return;
    NSString *extension = _documentFilePath->pathExtension();
    if (extension->length() > 0) panel->setRequiredFileType(extension);
    // The sheet reports to saveDocumentSavePanelDidEnd, so nothing is copied here. The panel's
    // title serves as the suggested file name.
    panel->beginSheetForDirectory(nil, _displayPanel->title(), _displayPanel, this,
                                  X_SEL("saveDocumentSavePanelDidEnd:returnCode:contextInfo:"), nullptr);
}

void PagoraController::saveDocumentSavePanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *) {
    // Cancelling ends here without a message. The path is tested again because it is read anew,
    // not carried over from saveDocument.
    if (!panel || returnCode != NSFileHandlingPanelOKButton || !_documentFilePath) return;
    NSString *destination = panel->filename();
    if (!destination) return;
    // The document's own extension, whatever the name typed ends in.
    NSString *extension = _documentFilePath->pathExtension();
    // The extension is appended, not swapped: for a document ending in "rtfd", a typed "b.rtf"
    // becomes "b.rtf.rtfd". The comparison is case-sensitive, and a document without an extension
    // leaves the name as typed.
    if (extension->length() > 0 && !destination->pathExtension()->isEqualToString(extension))
        if (NSString *forced = destination->stringByAppendingPathExtension(extension)) destination = forced;
    // The panel has had the user confirm replacing an existing item.
    if (DocumentCopy::replaceItem(_documentFilePath->utf8(), destination->utf8())) return;
    // Reached only when replaceItem returned false; a successful save shows no message.
    NSString *message = NSString::stringWithFormat(XSTR("It could not be copied to \"%@\"."), destination);
    XPanel::runGenericAlert(XPanel::kAlertCritical, _displayPanel, nil, nullptr, nullptr, nullptr,
                            XSTR("The document could not be saved."), message, XSTR("OK"), nil, nil);
}

void PagoraController::printDocument(id) {
    if (_documentTextView) XTextView::runPrintSheet(_documentTextView);
}
