// DocumentShow's step: show the configured documents; Quit on the deciding
// one reports failure to the host.
#include "PagoraController.h"

#include <XcodFrame.h>

void XPluginStep(ExternParmBlock *pb) {
    CPagoraController controller;
    controller.ExecuteDisplay();
    if (!controller.Continue()) pb->resultFlags |= 1;
}
