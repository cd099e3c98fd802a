// Gestalt: what the system is. The system here answers as a fixed, emulated
// version of the platform, 10.4.11 ('sysv' 0x1049: four binary-coded decimal
// digits, the minor and bug-fix digits capped at 9), unless the environment
// variable X_GESTALT_SYSTEM_VERSION names another ("10.3.9"; "none" makes the
// version selectors unknown, as on a system that cannot tell). The variable is
// read at each call.
#pragma once

#include <CoreFoundation/CFBase.h>

enum : OSErr { gestaltUnknownErr = -5550, gestaltUndefSelectorErr = -5551 };

CF_EXTERN_C_BEGIN

// Selectors: 'sysv' (0xMMmb), 'sys1' (major), 'sys2' (minor), 'sys3' (bug
// fix). Anything else is gestaltUndefSelectorErr.
CF_EXPORT OSErr Gestalt(OSType selector, SInt32 *response);

CF_EXTERN_C_END
