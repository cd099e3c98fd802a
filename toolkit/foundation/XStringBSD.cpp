/*
 * Converts a string to UTF-8 and hands it to the C library's function of the same name; a missing
 * conversion or a null required argument gives -1 without a call.
 */
#include <Toolkit/XStringBSD.h>

#include <cstdio>
#include <cstdlib>

namespace XStringBSD {

namespace {
const char *utf8Of(const NSString *s) { return s ? s->UTF8String() : nullptr; }
} // namespace

int system(const NSString *receiver) {
    const char *command = utf8Of(receiver);
    return command ? std::system(command) : -1;
}

int setenv(const NSString *receiver, const char *value, int overwrite) {
    const char *name = utf8Of(receiver);
    if (!value || !name) return -1;
    // The leading :: selects the C library's function; the unqualified name would find the one in
    // this namespace.
    return ::setenv(name, value, overwrite);
}

int sscanf(const NSString *receiver, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Resolves to this namespace's vsscanf, which takes the string object and makes the null
    // checks for both.
    int count = vsscanf(receiver, format, arguments);
    va_end(arguments);
    return count;
}

int vsscanf(const NSString *receiver, const char *format, va_list arguments) {
    const char *text = utf8Of(receiver);
    if (!format || !text) return -1;
    return ::vsscanf(text, format, arguments);
}

} // namespace XStringBSD
