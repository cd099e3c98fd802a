// DockEditor's step: the configured applications into the user's Dock. It
// never fails the installation.
#include "DockController.h"
#include "XcodFrame.h"

#include <Runtime/NSAutoreleasePool.h>

void XPluginStep(ExternParmBlock *) {
    const char *name = "void XCodMain(ExternParmBlock*)";
    rt::AutoreleasePool pool;
    DockController controller;
    EC_Debug debug;
    if (!controller.AppendTargetsToAppsArray()) debug.Print("%s : DockController::AppendTargetsToAppsArray()\n", name);
}
