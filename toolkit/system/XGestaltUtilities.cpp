/*
 * Keeps Gestalt's system version in one variable, where 0 means unknown.
 */
#include <Toolkit/XGestaltUtilities.h>

namespace {
SInt32 systemVersion = 0;
}

SInt32 GestaltSystemVersion(void) {
    if (systemVersion == 0 && Gestalt(XFourCC("sysv"), &systemVersion) != noErr) systemVersion = 0;
    return systemVersion;
}
