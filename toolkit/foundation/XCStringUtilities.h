// Tests on zero-terminated strings. Null strings give null, false or 0.
#pragma once

#include <cstdint>

// The start of the last occurrence of the needle in the text (occurrences may
// overlap), or null. An empty needle matches at the terminating zero.
const char *StringGetLastSubstring(const char *text, const char *needle, bool ignoreCase);
// An empty suffix gives true.
bool StringIsEndWith(const char *text, const char *suffix, bool ignoreCase);
// Bytes before the terminating zero.
uint32_t UTF8StringGetLength(const char *text);
