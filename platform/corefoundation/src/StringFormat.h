// The string formatter behind stringWithFormat: and CFStringCreateWithFormat.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace xstr {

// printf conversions (flags, width, precision, length modifiers, positional
// arguments "%1$d"), plus %@ (an object's description, "(null)" for nil),
// %C (a unichar), %S (a zero-terminated unichar string) and %%. A conversion
// that is not understood is copied as it stands and takes no argument. %n
// takes its argument and writes nothing.
std::u16string format(std::u16string_view format, va_list args);

} // namespace xstr
