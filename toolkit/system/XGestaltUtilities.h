// The system version, asked once.
#pragma once

#include <Carbon/Gestalt.h>

// 'sysv' (0x1049 for 10.4.9), kept after the first answer; 0 when it cannot be
// had (asked again next time).
SInt32 GestaltSystemVersion(void);
