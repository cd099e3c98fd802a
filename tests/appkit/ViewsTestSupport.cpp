/*
 * Ties the names that AppKit code looks up at run time to members of the two recording classes. A
 * button's "continueDisplay:" or a sheet's end selector so arrives in a C++ method, which notes
 * the call for the test to read.
 */
#include "ViewsTestSupport.h"

// The strings must match the selectors used by the tests exactly, colons included, since a method
// is found by that name and not by its C++ one.
X_IMPLEMENT_CLASS(XTestPanelOwner, NSObject, X_OUTLET("_displayPanel", &XTestPanelOwner::_displayPanel),
                  X_OUTLET("_documentTextView", &XTestPanelOwner::_documentTextView),
                  X_OUTLET("_continueButton", &XTestPanelOwner::_continueButton),
                  X_OUTLET("_terminateButton", &XTestPanelOwner::_terminateButton),
                  X_OUTLET("_saveButton", &XTestPanelOwner::_saveButton),
                  X_OUTLET("_printButton", &XTestPanelOwner::_printButton),
                  X_METHOD("continueDisplay:", &XTestPanelOwner::continueDisplay),
                  X_METHOD("terminateDisplay:", &XTestPanelOwner::terminateDisplay),
                  X_METHOD("saveDocument:", &XTestPanelOwner::saveDocument),
                  X_METHOD("printDocument:", &XTestPanelOwner::printDocument))

X_IMPLEMENT_CLASS(XTestSheetDelegate, NSObject,
                  X_METHOD("sheetDidEnd:returnCode:contextInfo:", &XTestSheetDelegate::sheetDidEnd),
                  X_METHOD("sheetDidDismiss:returnCode:contextInfo:", &XTestSheetDelegate::sheetDidDismiss),
                  X_METHOD("panelDidEnd:returnCode:contextInfo:", &XTestSheetDelegate::panelDidEnd),
                  X_METHOD("operationDidRun:success:contextInfo:", &XTestSheetDelegate::operationDidRun),
                  X_METHOD("layoutDidEnd:returnCode:contextInfo:", &XTestSheetDelegate::layoutDidEnd))
