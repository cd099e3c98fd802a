// ProductGate's step: before the installation (refCon 0) the product check,
// which sets "SkipInstall" or stops the installer; after it (refCon 1) the
// record of the installed product.
#include "ProductInfoController.h"
#include "VISECallbacks.h"
#include "XcodFrame.h"

#include <Runtime/NSAutoreleasePool.h>

namespace {

// These are Pascal strings: the first byte holds the length, so 0x0B counts the 11 letters of
// SkipInstall and must change with the text.
const unsigned char kSkipInstall[] = "\x0BSkipInstall";
const unsigned char kTrue[] = "\x04true";
// The literal is split because f and a are hex digits: joined, the escape would run on as \x05fa.
const unsigned char kFalse[] = "\x05"
                               "false";

enum : SInt32 { kBeforeInstallation = 0, kAfterInstallation = 1 };

} // namespace

void XPluginStep(ExternParmBlock *pb) {
    const char *name = "XCodMain";
    rt::AutoreleasePool pool;
    // The constructor does the loading; if IsReady is false afterwards, the step ends with
    // resultFlags untouched.
    ProductInfoController controller;
    EC_Debug debug;
    if (!controller.IsReady()) {
        debug.Print("%s : ProductInfoController::IsReady()\n", name);
        return;
    }
    if (pb->refCon == kBeforeInstallation) {
        controller.OutputInstallerProductInfo();
        if (controller.CompareInstallerPInfoWithCurrentPInfo()) {
            // skipInstall starts false and only the EX_INSTALLER comparison can set it true, so
            // the other modes write "false" here.
            SetVariable(kSkipInstall, controller.SkipInstall() ? kTrue : kFalse);
        } else {
            debug.Print("%s : ProductInfoController::CompareInstallerPInfoWithCurrentPInfo()\n", name);
            pb->resultFlags |= kExternCodeResultFailed;
        }
    } else if (pb->refCon == kAfterInstallation) {
        if (!controller.WriteInstallerPInfo()) debug.Print("%s : ProductInfoController::WriteInstallerPInfo()\n", name);
    }
}
