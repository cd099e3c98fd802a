// Serial numbers from /proc, the front-process record, and the session-bus
// service of an application.
#include <AppKit/NSApplication.h>
#include <AppKit/XProcessSession.h>
#include <Foundation/XDBusSupport.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xprocess {

namespace {

// Reads process details from /proc and reduces them to a serial: a high part derived from the
// start time and a low part holding the process ID, so a reused ID does not pass for the earlier
// process. The front process is kept as one such serial in a small per-user file. To bring another
// process forward, askToBringForward calls it over the session bus; there takeCall checks the
// sender, activates the application and rewrites the file. The bus service needs a
// QCoreApplication, so it registers from Qt's startup hook.
constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD
constexpr OSErr kConnectionInvalid = -609;

// The n-th space-separated field after the command name's closing
// parenthesis (0 is the state, field 3 of the line).
const char *fieldAfterName(const char *p, int n) {
    // A null p passes straight through, so calls can be chained and only the last result tested.
    for (int i = 0; i < n && p; ++i) {
        p = std::strchr(p, ' ');
        if (p) ++p;
    }
    return p;
}

// lstat does not follow a symbolic link, so a link to a folder is refused. An existing folder is
// accepted on creation but must still pass the owner and mode checks: 0755 & 077 leaves 055 and
// fails.
bool privateFolder(const std::string &path, bool create) {
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

bool readStat(int procFolder, pid_t pid, Stat &out) {
    if (pid <= 0) return false;
    char name[48];
    if (procFolder >= 0)
        std::snprintf(name, sizeof name, "%d/stat", int(pid));
    else
        std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    int fd = ::openat(procFolder >= 0 ? procFolder : AT_FDCWD, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char buffer[2048];
    // The owner comes from the descriptor already open, so it belongs to the same process as the
    // text. One byte of the buffer stays free for the terminating NUL.
    ssize_t n = ::fstat(fd, &st) == 0 ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    if (n <= 0) return false;
    buffer[n] = 0;
    // The command name is in parentheses and may hold spaces and ')'.
    const char *close = std::strrchr(buffer, ')');
    if (!close || close[1] != ' ') return false;
    const char *fields = close + 2;
    // Counting from the state as field 3 of the line, the steps reach field 4 (ppid), 9 (flags),
    // 14 (utime) and 22 (starttime). A line that is too short makes starttime null, which covers
    // the earlier pointers too.
    const char *ppid = fieldAfterName(fields, 1), *flags = fieldAfterName(ppid, 5), *utime = fieldAfterName(flags, 5),
               *starttime = fieldAfterName(utime, 8);
    if (!starttime) return false;
    out.pid = pid;
    out.state = fields[0];
    out.ppid = pid_t(std::strtol(ppid, nullptr, 10));
    out.flags = std::strtoul(flags, nullptr, 10);
    char *end = nullptr;
    out.utime = std::strtoull(utime, &end, 10);
    // stime directly follows utime, as vsize and rss follow starttime, so parsing resumes where
    // the previous number ended.
    out.stime = std::strtoull(end, nullptr, 10);
    out.starttime = std::strtoull(starttime, &end, 10);
    out.vsize = std::strtoull(end, &end, 10);
    out.rss = std::strtoll(end, nullptr, 10);
    out.uid = st.st_uid;
    return true;
}

// The remainder lies in 0..0xFFFFFFFE, so the result is 1..0xFFFFFFFF and never 0, the value
// isLive and readFrontRecord reject. A start time of 4294967295 gives 1.
UInt32 highOfStart(uint64_t starttime) { return UInt32(starttime % 0xFFFFFFFFull) + 1; }

bool isListed(const Stat &st, uid_t euid) {
    return st.uid == euid && !(st.flags & kKernelThreadFlag) && st.state != 'Z' && st.state != 'X';
}

bool isListed(const Stat &st) { return isListed(st, ::geteuid()); }

bool serialOfPID(pid_t pid, Serial &out) {
    Stat st;
    if (!readStat(-1, pid, st) || !isListed(st)) return false;
    out = serialOf(st);
    return true;
}

bool isLive(const Serial &serial, Stat *out) {
    // A larger low part would turn negative as a pid_t.
    if (serial.high == 0 || serial.low == 0 || serial.low > 0x7FFFFFFFu) return false;
    Stat st;
    // A new process that received the same ID normally has another start time, so its high part
    // differs and the old serial counts as dead.
    if (!readStat(-1, pid_t(serial.low), st) || !isListed(st) || highOfStart(st.starttime) != serial.high) return false;
    if (out) *out = st;
    return true;
}

Serial current() {
    thread_local pid_t cachedPID = 0;
    thread_local Serial cached;
    pid_t pid = ::getpid();
    // After a fork the child inherits the cached values but has another process ID, so it computes
    // its own serial.
    if (pid != cachedPID) {
        Stat st;
        // The own process is always readable; only a broken /proc fails here.
        cached = readStat(-1, pid, st) ? serialOf(st) : Serial{1, UInt32(pid)};
        cachedPID = pid;
    }
    return cached;
}

// Gives an empty string when neither folder is private to the user; reader and writer both treat
// that as failure.
std::string frontRecordPath() {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        if (privateFolder(runtime, false)) return std::string(runtime) + "/x-front-process";
    std::string fallback = "/tmp/x-session-" + std::to_string(::geteuid());
    return privateFolder(fallback, true) ? fallback + "/x-front-process" : std::string();
}

bool writeFrontRecord(const Serial &serial) {
    std::string path = frontRecordPath();
    if (path.empty()) return false;
    // The temporary file sits in the same folder because rename replaces the record atomically
    // only within one file system. Readers see the old record or the new one, never half of it.
    std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char text[32];
    // Two 32-bit numbers take at most 10 digits each, so with the space and newline the text is at
    // most 22 characters.
    int length = std::snprintf(text, sizeof text, "%u %u\n", serial.high, serial.low);
    bool written = ::write(fd, text, size_t(length)) == length;
    if (::close(fd) != 0) written = false;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool readFrontRecord(Serial &out) {
    std::string path = frontRecordPath();
    if (path.empty()) return false;
    // Without O_NONBLOCK, opening a FIFO at this path would hang until a writer came; the
    // regular-file check below then rejects it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char text[32];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    unsigned high = 0, low = 0;
    // The low part is not range-checked here; isLive does that before using it as a process ID.
    if (std::sscanf(text, "%u %u", &high, &low) != 2 || high == 0) return false;
    out = {high, low};
    return true;
}

std::string busName(const Serial &serial) {
    // For {5, 1234} the name is org.x.Process.P5_1234. The P is needed because an element of a
    // well-known bus name may not start with a digit.
    return "org.x.Process.P" + std::to_string(serial.high) + "_" + std::to_string(serial.low);
}

OSErr askToBringForward(const Serial &serial, int timeoutMs) {
    if (!isLive(serial)) return procNotFound;
    QDBusConnection bus = xdbus::sessionBus();
    if (!bus.isConnected()) return kConnectionInvalid;
    const QString name = QString::fromStdString(busName(serial));
    // Only the process itself, under the same user, is asked.
    xdbus::Peer peer = xdbus::peerOf(bus, name);
    // Liveness is tested again because the process may have exited since the first check:
    // procNotFound means it is gone, kConnectionInvalid that it runs but cannot be reached this
    // way.
    if (!peer.known || peer.pid != pid_t(serial.low) || peer.uid != ::geteuid())
        return isLive(serial) ? kConnectionInvalid : OSErr(procNotFound);
    QDBusMessage call = QDBusMessage::createMethodCall(name, kBusPath, kBusInterface, kBringForward);
    // Blocks the calling thread for up to timeoutMs.
    QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return noErr;
    return isLive(serial) ? kConnectionInvalid : OSErr(procNotFound);
}

void bringSelfForward() {
    if (NSApp) NSApp->activateIgnoringOtherApps(YES);
    writeFrontRecord(current());
}

namespace {

const QString kIntrospection =
    QStringLiteral("<interface name=\"org.x.Process\"><method name=\"BringForward\"/></interface>");

// BringForward, from processes of the same user only.
bool takeCall(const QDBusMessage &message, const QDBusConnection &connection) {
    // False means the call was not taken. A refused sender still yields true, since the error
    // reply has already answered it.
    if (message.member() != QLatin1String(kBringForward)) return false;
    xdbus::Peer peer = xdbus::peerOf(connection, message.service());
    if (!peer.known || peer.uid != ::geteuid()) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                 QStringLiteral("not a process of this user")));
        return true;
    }
    // Runs before the reply is sent, so a caller that gets noErr knows the activation has already
    // been requested.
    bringSelfForward();
    connection.send(message.createReply());
    return true;
}

void registerAtStartup() { XProcessRegisterOnSessionBus(); }
// Qt runs the function while the QCoreApplication is being constructed, when instance() is already
// set.
Q_COREAPP_STARTUP_FUNCTION(registerAtStartup)

} // namespace

} // namespace xprocess

extern "C" void XProcessBecameActive(void) { xprocess::writeFrontRecord(xprocess::current()); }

extern "C" Boolean XProcessRegisterOnSessionBus(void) {
    static pid_t registeredIn = 0;
    // Comparing process IDs instead of keeping a plain flag lets a forked child register under its
    // own serial.
    if (registeredIn == ::getpid()) return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return false;
    auto *service = new xdbus::Service(xprocess::kBusInterface, xprocess::kIntrospection, xprocess::takeCall);
    if (!xdbus::serve(QDBusConnection::sessionBus(), QString::fromStdString(xprocess::busName(xprocess::current())),
                      xprocess::kBusPath, service)) {
        // When serving fails the service object is still owned here; after success it must stay
        // alive to take calls.
        delete service;
        return false;
    }
    // A plain QCoreApplication has no activation state, so it serves calls without tracking when
    // it becomes active.
    if (auto *gui = qobject_cast<QGuiApplication *>(app))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, gui, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) XProcessBecameActive();
        });
    // Set only after success, so a call that failed, for instance before the application object
    // existed, can be repeated.
    registeredIn = ::getpid();
    return true;
}
