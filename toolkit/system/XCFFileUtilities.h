// A file's mode and owner through its URL, and shell commands.
#pragma once

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

Boolean CFURLSetFilePOSIXMode(CFURLRef url, UInt16 mode);
Boolean CFURLSetFileOwnerID(CFURLRef url, UInt32 owner);
// The shell's status as system() returns it; -1 when the command cannot be
// converted.
int CFString_system(CFStringRef command);
// "prefix command suffix" (the parts that are given, joined by one space as
// they are, without quoting) run by CFString_system.
int CFStringApplySystemCommand(CFStringRef command, CFStringRef prefix, CFStringRef suffix);

CF_EXTERN_C_END
