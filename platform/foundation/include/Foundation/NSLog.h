// NSLog: one line on standard error, "YYYY-MM-DD HH:MM:SS.mmm name[pid:tid]
// message", and one record of the message in the system log.
#pragma once

#include <Foundation/NSString.h>

#include <cstdarg>

extern "C" {
// printf conversions and %@. A nil format logs "(null)".
__attribute__((visibility("default"))) void NSLog(NSString *format, ...);
__attribute__((visibility("default"))) void NSLogv(NSString *format, va_list args);
}

// The format as UTF-8 text; a format that is not valid UTF-8 logs a
// placeholder line instead of the message.
__attribute__((visibility("default"))) void NSLog(const char *utf8Format, ...);

namespace xlog {
// Where NSLog's records go: the system log socket by default. Tests may
// point it elsewhere (an empty path turns the records off).
__attribute__((visibility("default"))) void setSystemLogPath(const char *path);
} // namespace xlog
