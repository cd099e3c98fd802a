// The toolkit's diagnostic log. One LogFormat call writes two system-log
// records: a header naming the calling function and line, then the message.
//
//   static const LogCaller caller = {"-[NotificationObserver init]", __LINE__};
//   LogFormat(&caller, &kLogObjectHandler, kLogUnexpectedGoto);
// or, the same, X_LOG("-[NotificationObserver init]", &kLogObjectHandler, kLogUnexpectedGoto);
#pragma once

#include <cstdarg>
#include <cstdint>

class NSException;

extern "C" {

// Where the log call stands.
struct LogCaller {
    const char *function; // "-[Class(Category) method:]" or a plain function's name
    uint32_t line;
};

struct LogHandler;
// Formats the message into a heap string that the caller frees; null on failure.
typedef char *(*LogAllocFormatted)(const char *format, va_list arguments);
// Writes the entry; the message may be null and is neither kept nor freed.
typedef void (*LogWrite)(const LogCaller *caller, const LogHandler *handler, const char *message);

// Replaces the formatter, the writer, both or neither; a null handler counts
// as one with both fields absent.
struct LogHandler {
    LogAllocFormatted allocFormatted;
    LogWrite write;
};

// The caller must not be null; the format may be.
void LogFormat(const LogCaller *caller, const LogHandler *handler, const char *format, ...);
void LogFormatv(const LogCaller *caller, const LogHandler *handler, const char *format, va_list arguments);
// Writes the two records (opening the system log the first time).
void LogString(const LogCaller *caller, const LogHandler *handler, const char *message);
// One entry "argc=%02i", then one "argv[%02i]=%s" per argument.
void LogMainArguments(uint32_t count, const char *const *vector);

// printf rules (vasprintf).
char *StringAllocWithFormatAndArguments(const char *format, va_list arguments);
// Foundation's rules, %@ included, on a UTF-8 format; null when the format is
// not UTF-8.
char *NSAllocCStringWithFormatAndArguments(const char *format, va_list arguments);

// The system library calls behind LogString: openlog and syslog unless a
// replacement is installed. Installing (or restoring with null) counts as a
// fresh log: the next LogString opens it again.
struct LogSystemCalls {
    void (*openlog)(const char *identity, int options, int facility);
    void (*syslog)(int priority, const char *format, ...);
};
void LogSetSystemCalls(const LogSystemCalls *calls);

} // extern "C"

// LogFormat with a LogCaller of this line:
//   X_LOG("-[PagoraController launch]", &kLogObjectHandler, kLogUnexpectedGoto);
#define X_LOG(function, handler, ...)                                                                                  \
    do {                                                                                                               \
        static const LogCaller x_log_caller = {(function), static_cast<uint32_t>(__LINE__)};                           \
        LogFormat(&x_log_caller, (handler), __VA_ARGS__);                                                              \
    } while (0)

// The two fixed messages, both logged with kLogObjectHandler.
inline constexpr const char *kLogUnexpectedGoto = "unexpected goto";
inline constexpr const char *kLogUnexpectedException = "unexpected exception: name[%@] reason[%@]";
// {NSAllocCStringWithFormatAndArguments, no writer}.
extern const LogHandler kLogObjectHandler;

// "unexpected goto" for the caller.
void LogUnexpectedGoto(const LogCaller *caller);
// "unexpected exception: name[...] reason[...]" of a caught exception.
void LogUnexpectedException(const LogCaller *caller, const NSException *exception);
