// Process serial numbers over process ids.
#include <Carbon/Processes.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

bool processExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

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
    *outPSN = {kXProcessPIDHighLong, UInt32(getpid())};
    return noErr;
}

OSErr SameProcess(const ProcessSerialNumber *psn1, const ProcessSerialNumber *psn2, Boolean *outResult) {
    if (!psn1 || !psn2 || !outResult) return paramErr;
    ProcessSerialNumber a = resolved(*psn1), b = resolved(*psn2);
    *outResult = a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
    return noErr;
}

OSStatus GetProcessPID(const ProcessSerialNumber *psn, pid_t *outPID) {
    if (!psn || !outPID) return paramErr;
    ProcessSerialNumber p = resolved(*psn);
    if (p.highLongOfPSN != kXProcessPIDHighLong || !processExists(pid_t(p.lowLongOfPSN))) return procNotFound;
    *outPID = pid_t(p.lowLongOfPSN);
    return noErr;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber *outPSN) {
    if (!outPSN) return paramErr;
    if (!processExists(pid)) return procNotFound;
    *outPSN = {kXProcessPIDHighLong, UInt32(pid)};
    return noErr;
}

} // extern "C"
