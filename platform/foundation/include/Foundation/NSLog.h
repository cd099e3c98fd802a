// NSLog: one line on standard error, "YYYY-MM-DD HH:MM:SS.mmm name[pid:tid]
// message", and one record of the message in the system log.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSString.h>

#include <cstdarg>

extern "C" {
// printf conversions and %@. A nil format logs "(null)".
X_EXPORT void NSLog(NSString *format, ...);
X_EXPORT void NSLogv(NSString *format, va_list args);
}

// The format as UTF-8 text; a format that is not valid UTF-8 logs a
// placeholder line instead of the message.
X_EXPORT void NSLog(const char *utf8Format, ...);

namespace xlog {
// Where NSLog's records go: the system log socket by default. Tests may
// point it elsewhere (an empty path turns the records off).
X_EXPORT void setSystemLogPath(const char *path);
} // namespace xlog
