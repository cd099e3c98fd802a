// The processes of the login session, at the level every application of the
// platform shares: the serial number that names one process instance, the
// record of the front process, and the session-bus name on which an
// application answers "bring your windows forward". The Process Manager
// (Carbon/ProcessManager.h) is built on these; docs/processes.md has the
// design.
//
// Serial numbers. A process started at kernel tick T (field 22 of
// /proc/<pid>/stat, clock ticks since boot) with process id P has the serial
// number {T mod 0xFFFFFFFF + 1, P}. The high word is never 0, so no process
// ever gets one of the reserved numbers {0, 0}, {0, 1}, {0, 2}; a process id
// that the kernel hands out again belongs to a process started later and so
// gets a new number.
//
// The front process is recorded in "x-front-process" in the session's
// private folder: $XDG_RUNTIME_DIR when that is a folder of the user's own
// with no access for others, else /tmp/x-session-<uid> (made with mode 0700;
// refused unless it is a real folder of the user's own with no access for
// others). The file holds "<high> <low>\n" and is replaced atomically.
//
// Each application registers the name busName() of its serial number on the
// session bus, with the object kBusPath and the method kBusInterface
// "BringForward" (no arguments, empty reply).
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace xprocess {

struct X_EXPORT Serial {
    UInt32 high = 0;
    UInt32 low = 0;
};

inline bool operator==(const Serial &a, const Serial &b) { return a.high == b.high && a.low == b.low; }

// The fields of /proc/<pid>/stat that the Process Manager reads, and the
// owner of the process.
struct X_EXPORT Stat {
    pid_t pid = 0;
    char state = 0;
    pid_t ppid = 0;
    unsigned long flags = 0;
    uint64_t utime = 0;
    uint64_t stime = 0;
    uint64_t starttime = 0;
    uint64_t vsize = 0;
    int64_t rss = 0;
    uid_t uid = 0;
};

// Reads /proc/<pid>/stat; procFolder is an open descriptor of /proc, or -1.
X_EXPORT bool readStat(int procFolder, pid_t pid, Stat &out);
// The high word of the serial number of a process started at that tick.
X_EXPORT UInt32 highOfStart(uint64_t starttime);
inline Serial serialOf(const Stat &st) { return {highOfStart(st.starttime), UInt32(st.pid)}; }
// A process that the Process Manager lists: one of the user's (effective
// user euid, the caller's when omitted), not a kernel thread, not a zombie.
X_EXPORT bool isListed(const Stat &st, uid_t euid);
X_EXPORT bool isListed(const Stat &st);
// The serial number of the listed process with that id.
X_EXPORT bool serialOfPID(pid_t pid, Serial &out);
// Whether the serial number names a listed process that runs now; its
// status when it does.
X_EXPORT bool isLive(const Serial &serial, Stat *out = nullptr);
// The calling process's serial number (computed again after a fork).
X_EXPORT Serial current();

// The front-process record; the path is empty when the session has no
// private folder.
X_EXPORT std::string frontRecordPath();
X_EXPORT bool writeFrontRecord(const Serial &serial);
X_EXPORT bool readFrontRecord(Serial &out);

// The session-bus name of an application.
X_EXPORT std::string busName(const Serial &serial);
inline constexpr const char *kBusPath = "/org/x/Process";
inline constexpr const char *kBusInterface = "org.x.Process";
inline constexpr const char *kBringForward = "BringForward";

// Asks the application to bring its windows forward: 0 when it answered,
// -600 (procNotFound) when no such process runs, -609 (connectionInvalid)
// when it runs but cannot be asked (no session bus, the name not held by
// that very process, no answer within timeoutMs).
X_EXPORT OSErr askToBringForward(const Serial &serial, int timeoutMs = 3000);
// Brings the own windows forward (when the application has any) and
// records the process as the front one.
X_EXPORT void bringSelfForward();

} // namespace xprocess

extern "C" {
// Records the calling process as the front process. The application calls
// it whenever it becomes active.
CF_EXPORT void XProcessBecameActive(void);
// Registers the application on the session bus (see above) and keeps the
// front-process record current when the application becomes active. Done
// by itself when the Qt application object is made (a start-up function of
// this library); idempotent. False when there is no Qt application or no
// session bus, or when the name is held by another process. BringForward is
// taken from processes of the same user only.
CF_EXPORT Boolean XProcessRegisterOnSessionBus(void);
}
