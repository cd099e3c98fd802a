/*
 * Turns a printf-style call into two system-log records. LogFormat gathers its variable arguments
 * for LogFormatv, which gets a heap string from the handler's formatter, or from vasprintf without
 * one, passes it to the handler's writer or to LogString, and then frees it. LogString opens the
 * log on first use. It shares the call table and the opened flag with LogSetSystemCalls, which
 * resets both together.
 */
#include <Toolkit/XLog.h>

#include <Toolkit/XCFStringUtilities.h>

#include <Foundation/NSString.h>
#include <Runtime/NSException.h>
#include <Runtime/Owned.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

namespace {

const LogSystemCalls kSystemLibrary = {::openlog, ::syslog};
LogSystemCalls systemCalls = kSystemLibrary;
// Set once the system log has been opened; plain, as logging runs on the
// main thread (two first entries at once would both open it, harmlessly).
bool opened = false;

// LOG_USER | LOG_NOTICE.
constexpr int kPriority = 13;

const char *orNull(const char *text) { return text ? text : "(null)"; }

} // namespace

const LogHandler kLogObjectHandler = {NSAllocCStringWithFormatAndArguments, nullptr};

extern "C" {

void LogSetSystemCalls(const LogSystemCalls *calls) {
    // The table is copied, so the caller's struct need not outlive this call.
    systemCalls = calls ? *calls : kSystemLibrary;
    opened = false;
}

void LogString(const LogCaller *caller, const LogHandler *, const char *message) {
    if (!opened) {
        // LOG_PERROR also copies the records to standard error, and LOG_PID adds the process id to
        // them.
        systemCalls.openlog("", LOG_PID | LOG_PERROR, kPriority);
        opened = true;
    }
    systemCalls.syslog(kPriority, "__________%s %lu", orNull(caller->function),
                       static_cast<unsigned long>(caller->line));
    // The message is an argument, not the format: it is already expanded, and a percent sign left
    // in it, as in "100%", would be read as a conversion.
    systemCalls.syslog(kPriority, "%s", orNull(message));
}

void LogFormatv(const LogCaller *caller, const LogHandler *handler, const char *format, va_list arguments) {
    // Stays null for a null format or a failed formatter; the entry is still written, and
    // LogString then shows "(null)".
    char *message = nullptr;
    if (format) {
        // Just one formatter runs, as a va_list cannot be read a second time once it has been
        // consumed.
        message = handler && handler->allocFormatted ? handler->allocFormatted(format, arguments)
                                                     : StringAllocWithFormatAndArguments(format, arguments);
    }
    if (handler && handler->write)
        handler->write(caller, handler, message);
    else
        LogString(caller, handler, message);
    // A replacement formatter must therefore allocate with the malloc family, as vasprintf and
    // calloc do here.
    free(message);
}

void LogFormat(const LogCaller *caller, const LogHandler *handler, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogFormatv(caller, handler, format, arguments);
    va_end(arguments);
}

void LogMainArguments(uint32_t count, const char *const *vector) {
    static const LogHandler handler = {CFAllocCStringWithFormatAndArguments, nullptr};
    // Each entry carries the line of its own call.
    X_LOG("LogMainArguments", &handler, "argc=%02i", static_cast<int>(count));
    // A null vector still leaves the argc entry. With two arguments the entries are argc=02,
    // argv[00] and argv[01].
    if (!vector) return;
    for (uint32_t i = 0; i < count; ++i)
        X_LOG("LogMainArguments", &handler, "argv[%02i]=%s", static_cast<int>(i), vector[i]);
}

char *StringAllocWithFormatAndArguments(const char *format, va_list arguments) {
    if (!format) return nullptr;
    char *text = nullptr;
    // After a failure the contents of text are not dependable, so the return value decides.
    if (vasprintf(&text, format, arguments) < 0) return nullptr;
    return text;
}

char *NSAllocCStringWithFormatAndArguments(const char *format, va_list arguments) {
    if (!format) return nullptr;
    rt::Owned<NSString *> pattern(NSString::alloc()->initWithUTF8String(format));
    if (!pattern) return nullptr;
    rt::Owned<NSString *> text(NSString::alloc()->initWithFormatArguments(pattern.get(), arguments));
    if (!text) return nullptr;
    // These bytes belong to the text object, which is released on return; hence the copy, with one
    // byte more for the terminator.
    const char *utf8 = text->UTF8String();
    if (!utf8) return nullptr;
    size_t length = strlen(utf8);
    char *copy = static_cast<char *>(calloc(length + 1, 1));
    if (!copy) return nullptr;
    memcpy(copy, utf8, length + 1);
    return copy;
}

} // extern "C"

void LogUnexpectedGoto(const LogCaller *caller) { LogFormat(caller, &kLogObjectHandler, kLogUnexpectedGoto); }

void LogUnexpectedException(const LogCaller *caller, const NSException *exception) {
    // The %@ conversions need objects and a Foundation formatter, which kLogObjectHandler
    // supplies; vasprintf does not know them.
    LogFormat(caller, &kLogObjectHandler, kLogUnexpectedException, exception ? exception->name() : nullptr,
              exception ? exception->reason() : nullptr);
}
