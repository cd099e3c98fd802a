// What the two script tools share: reading script files and reporting
// errors of the scripting component.
#pragma once

#include <Carbon/OSA.h>

#include <string>

namespace scripttool {

// The whole of a regular file (opened without blocking, at most 16 MB), or
// false with the reason in `error`. "-" reads standard input.
bool readFile(const std::string &path, std::string &out, std::string &error);
// True when the bytes are a stored compiled script.
bool isCompiled(const std::string &bytes);
// Compiles source (UTF-8) or loads a compiled script into *id; on failure
// writes the error to standard error (with the line and column) and answers
// false.
bool prepareScript(ComponentInstance ci, const std::string &bytes, const std::string &name, OSAID *id);
// Writes "name:line:column: kind error: message (number)" for the
// component's last error.
void reportError(ComponentInstance ci, const std::string &name, const char *kind);
// Text of a descriptor as UTF-8.
std::string utf8Of(const AEDesc *desc);

} // namespace scripttool
