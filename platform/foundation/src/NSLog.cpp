/*
 * Formats log messages and writes each to standard error and to the system log socket. The public
 * entry points lead to NSLogv, which builds the text inside its own autorelease pool and passes it
 * to emit. There the text gets a time, process name, process id and thread id for standard error,
 * while sendRecord wraps the same text in a syslog header. One mutex keeps the two outputs in the
 * same order and also guards the socket path.
 */
#include <Foundation/NSLog.h>

#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

const char kInvalidFormat[] = "(NSLog format is not valid UTF-8)";

// Allocated once and never destroyed, so code that logs from static destructors at exit still
// finds a live mutex. The path below is kept the same way, and is read and changed with this lock
// held.
std::mutex &logLock() {
    static std::mutex *m = new std::mutex;
    return *m;
}

std::string &systemLogPath() {
    static std::string *path = new std::string("/dev/log");
    return *path;
}

const char *processName() {
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "?";
}

// Carries on after partial writes and retries when a signal interrupts. Other errors drop the rest
// of the text, since a logger has nowhere to report them.
void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// One record on the system log socket, as syslog(3) sends it. Going to the
// socket directly leaves the process's openlog() settings alone.
void sendRecord(const std::string &message, const timespec &now) {
    const std::string &path = systemLogPath();
    // An empty path turns the socket output off. The size test leaves room for the terminating NUL
    // that the memcpy below copies along.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return;
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    char head[64];
    std::snprintf(head, sizeof head, "<%d>%s ", LOG_USER | LOG_NOTICE, stamp);
    std::string record = head + std::string(processName()) + "[" + std::to_string(getpid()) + "]: " + message;

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A datagram socket is tried first. EPROTOTYPE from connect means the listener uses a stream
    // socket, so that failure alone leads to the second round.
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            // A stream has no message boundaries, so a NUL ends the record.
            if (type == SOCK_STREAM) record.push_back('\0');
            ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
            ::close(fd);
            return;
        }
        int err = errno;
        ::close(fd);
        if (err != EPROTOTYPE) return;
    }
}

void emit(const char *message) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[48];
    size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Appends the milliseconds: 7400000 ns gives ".007".
    std::snprintf(stamp + n, sizeof stamp - n, ".%03ld", now.tv_nsec / 1000000);

    std::string text = message ? message : "(null)";
    std::string line = std::string(stamp) + " " + processName() + "[" + std::to_string(getpid()) + ":" +
                       std::to_string(long(syscall(SYS_gettid))) + "] " + text;
    // Added to the standard error line alone; sendRecord gets the text unchanged.
    if (line.empty() || line.back() != '\n') line.push_back('\n');

    std::lock_guard<std::mutex> g(logLock());
    writeAll(STDERR_FILENO, line);
    sendRecord(text, now);
}

} // namespace

extern "C" void NSLogv(NSString *format, va_list args) {
    rt::AutoreleasePool pool;
    if (!format) {
        emit("(null)");
        return;
    }
    rt::Owned<NSString *> message(NSString::alloc()->initWithFormatArguments(format, args));
    emit(message ? message->UTF8String() : "(null)");
}

extern "C" void NSLog(NSString *format, ...) {
    va_list ap;
    va_start(ap, format);
    NSLogv(format, ap);
    va_end(ap);
}

void NSLog(const char *utf8Format, ...) {
    if (!utf8Format) {
        emit("(null)");
        return;
    }
    rt::Owned<NSString *> format(NSString::alloc()->initWithUTF8String(utf8Format));
    if (!format) {
        emit(kInvalidFormat);
        return;
    }
    va_list ap;
    va_start(ap, utf8Format);
    // The va_list must be ended on both ways out, so an exception from formatting is caught,
    // cleaned up after and passed on.
    try {
        NSLogv(format.get(), ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
}

void xlog::setSystemLogPath(const char *path) {
    std::lock_guard<std::mutex> g(logLock());
    systemLogPath() = path ? path : "";
}
