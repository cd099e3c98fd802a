// The bundle's one exported function.
#include "PagoraController.h"

#include <Toolkit/XLog.h>

#include <Runtime/NSAutoreleasePool.h>

// Shows the document in the named panel, or in "Readme" when nibName is null. The result is 1 only
// when runPagora succeeds; a null documentPath or a controller that cannot be made gives 0 as
// well, so 0 alone does not mean that the user declined.
extern "C" __attribute__((visibility("default"))) Boolean DisplayDocument(CFStringRef nibName,
                                                                          CFStringRef documentPath) {
    rt::AutoreleasePool pool;
    if (!documentPath) {
        X_LOG("DisplayDocument", &kLogObjectHandler, kLogUnexpectedGoto);
        return 0;
    }
    NSString *window = nibName ? XBridge<NSString>(nibName) : XSTR("Readme");
    auto controller = PagoraController::make();
    if (!controller) {
        X_LOG("DisplayDocument", &kLogObjectHandler, kLogUnexpectedGoto);
        return 0;
    }
    controller->setWindowNibName(window);
    controller->setDocumentPath(XBridge<NSString>(documentPath));
    return controller->runPagora() ? 1 : 0;
}
