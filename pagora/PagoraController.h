// Pagora's window controller: loads a display panel from the client's
// interface file, shows the document in it and answers Continue or Quit.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSText.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSBundle.h>
#include <Runtime/Owned.h>
#include <Runtime/XClass.h>

class NSSavePanel;

class PagoraController : public NSObject {
    X_OBJECT(PagoraController, NSObject)
  public:
    // Outlets, connected by the panel's interface file.
    NSPanel *_displayPanel = nullptr;
    NSTextView *_documentTextView = nullptr;
    NSButton *_continueButton = nullptr;
    NSButton *_terminateButton = nullptr;
    NSButton *_saveButton = nullptr;
    NSButton *_printButton = nullptr;

    // Loads the panel of that interface file (".nib" optional) from the
    // bundle's resources, with this controller as owner. YES when a panel
    // with its text view was loaded; the bundle is read only for the file.
    BOOL loadWindow(NSString *name, NSBundle *bundle);
    // Shows the document in the panel, centred on the main screen, in front.
    void diplayDocument(NSString *path);
    // Brings a visible panel forward; a hidden one stays hidden.
    void activateIfNeed();
    void continueDisplay(id sender);
    void terminateDisplay(id sender);
    // Posts the answer (with the exchange of the request) and hides the panel.
    void endDisplayWithContinue(BOOL isContinue);
    void saveDocument(id sender);
    void saveDocumentSavePanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *contextInfo);
    void printDocument(id sender);

    // The exchange key of the request being served (nil: none was sent).
    void setExchange(NSString *exchange) { _exchange.assign(exchange); }
    NSString *documentFilePath() const { return _documentFilePath.get(); }

  protected:
    ~PagoraController() override = default;

  private:
    rt::Owned<NSString *> _documentFilePath;
    rt::Owned<NSString *> _exchange;
};
