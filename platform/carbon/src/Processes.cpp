// Process serial numbers (AppKit/XProcessSession.h has their encoding).
#include <Carbon/Processes.h>

#include <AppKit/XProcessSession.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Only kCurrentProcess is replaced, by the caller's full serial; other reserved numbers pass
// through unchanged.
ProcessSerialNumber resolved(const ProcessSerialNumber &psn) {
    if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess) {
        ProcessSerialNumber self;
        GetCurrentProcess(&self);
        return self;
    }
    return psn;
}

} // namespace

extern "C" {

OSErr GetCurrentProcess(ProcessSerialNumber *outPSN) {
    if (!outPSN) return paramErr;
    *outPSN = {xprocess::current().high, xprocess::current().low};
    return noErr;
}

OSErr SameProcess(const ProcessSerialNumber *psn1, const ProcessSerialNumber *psn2, Boolean *outResult) {
    if (!psn1 || !psn2 || !outResult) return paramErr;
    // Both sides are resolved first, so {0, kCurrentProcess} equals the caller's full number.
    // Nothing here checks that either process is live.
    ProcessSerialNumber a = resolved(*psn1), b = resolved(*psn2);
    *outResult = a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
    return noErr;
}

OSStatus GetProcessPID(const ProcessSerialNumber *psn, pid_t *outPID) {
    if (!psn || !outPID) return paramErr;
    ProcessSerialNumber p = resolved(*psn);
    // low is the process ID itself, but IDs are reused, so the pair must be live before the ID is
    // given out.
    if (!xprocess::isLive({p.highLongOfPSN, p.lowLongOfPSN})) return procNotFound;
    *outPID = pid_t(p.lowLongOfPSN);
    return noErr;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber *outPSN) {
    if (!outPSN) return paramErr;
    xprocess::Serial serial;
    // *outPSN is written only when a serial was found.
    if (!xprocess::serialOfPID(pid, serial)) return procNotFound;
    *outPSN = {serial.high, serial.low};
    return noErr;
}

} // extern "C"
