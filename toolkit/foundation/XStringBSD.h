// NSString(XStringBSD): the system library's system, setenv and vsscanf on a
// string's UTF-8 form.
//
// system and setenv run and set exactly what the caller gives them: the
// receiver is a command line for the shell, or a variable's name. Pass only
// text of the program's own making, never text from outside (a document, a
// preference, a peer); nothing in the system does.
#pragma once

#include <Foundation/NSString.h>

#include <cstdarg>

namespace XStringBSD {

// -system: the shell's status for the receiver as a command line; -1 when
// the receiver has no UTF-8 form.
int system(const NSString *receiver);
// -setenv:overwrite: the receiver is the variable's name; -1 for a null value
// or a receiver without a UTF-8 form.
int setenv(const NSString *receiver, const char *value, int overwrite);
// -sscanf: / -vsscanf:arguments: vsscanf on the UTF-8 form; -1 for a null
// format or a receiver without a UTF-8 form.
int sscanf(const NSString *receiver, const char *format, ...);
int vsscanf(const NSString *receiver, const char *format, va_list arguments);

} // namespace XStringBSD
