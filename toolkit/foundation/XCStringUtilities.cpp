/*
 * Searches and compares zero-terminated strings byte by byte, with an optional case-insensitive
 * form.
 */
#include <Toolkit/XCStringUtilities.h>

#include <cstring>
#include <strings.h>

const char *StringGetLastSubstring(const char *text, const char *needle, bool ignoreCase) {
    if (!text || !needle) return nullptr;
    // Every position matches an empty needle; the search stops at the end.
    if (*needle == '\0') return text + std::strlen(text);
    const char *last = nullptr;
    for (const char *from = text; *from;) {
        const char *match = ignoreCase ? strcasestr(from, needle) : std::strstr(from, needle);
        if (!match) break;
        last = match;
        // Moving on by one byte, not by the needle's length, lets overlapping matches count: "aa"
        // in "aaa" is found at 0 and then at 1.
        from = match + 1;
    }
    return last;
}

bool StringIsEndWith(const char *text, const char *suffix, bool ignoreCase) {
    if (!text || !suffix) return false;
    size_t textLength = std::strlen(text), suffixLength = std::strlen(suffix);
    if (textLength < suffixLength) return false;
    // The length test above must come first, since this unsigned subtraction would wrap for a
    // suffix longer than the text.
    const char *tail = text + (textLength - suffixLength);
    return (ignoreCase ? strcasecmp(tail, suffix) : std::strcmp(tail, suffix)) == 0;
}

uint32_t UTF8StringGetLength(const char *text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }
