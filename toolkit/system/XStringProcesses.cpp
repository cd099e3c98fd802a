/*
 * Links paths with running processes, using an FSRef as the common form. Serial number to path
 * goes through the process's bundle location, and path to serial number through
 * FSGetProcessSerialNumber. activateProcess and quitProcess both start with that second lookup and
 * do nothing when it fails. So where several processes run from one path, they act on the one that
 * lookup returns.
 */
#include <Toolkit/XStringProcesses.h>

#include <Toolkit/XAppleEventUtilities.h>
#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringFiles.h>

namespace XStringProcesses {

NSString *initWithProcessSerialNumber(NSString *receiver, const ProcessSerialNumber *psn) {
    if (!receiver) return nil;
    FSRef location;
    // For a null psn location stays unfilled, so the receiver is given up here; otherwise
    // initWithFSRef takes it over, including its release on failure.
    if (!psn || GetProcessBundleLocation(psn, &location) != noErr) {
        return rt::initFailed(receiver);
    }
    return XStringFiles::initWithFSRef(receiver, &location);
}

NSString *stringWithProcessSerialNumber(Class receiver, const ProcessSerialNumber *psn) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithProcessSerialNumber(made, psn)) : nil;
}
NSString *stringWithProcessSerialNumber(const ProcessSerialNumber *psn) {
    return stringWithProcessSerialNumber(NSString::class_(), psn);
}

BOOL getProcessSerialNumber(const NSString *path, ProcessSerialNumber *out) {
    if (!out) return NO;
    FSRef location;
    if (!XStringFiles::getFSRef(path, &location)) return NO;
    return FSGetProcessSerialNumber(&location, out) ? YES : NO;
}

BOOL activateProcess(const NSString *path) {
    ProcessSerialNumber psn = {0, 0};
    if (!getProcessSerialNumber(path, &psn)) return NO;
    return SetFrontProcess(&psn) == noErr ? YES : NO;
}

BOOL isRunningProcess(const NSString *path) {
    FSRef location;
    if (!XStringFiles::getFSRef(path, &location)) return NO;
    return FSIsRunningProcess(&location) ? YES : NO;
}

BOOL isFrontProcess(const NSString *path) {
    FSRef location, front;
    if (!XStringFiles::getFSRef(path, &location)) return NO;
    if (!FSGetFrontProcess(&front)) return NO;
    // Comparing references instead of path strings lets two spellings of one location match.
    return FSCompareFSRefs(&location, &front) == noErr ? YES : NO;
}

BOOL quitProcess(const NSString *path) {
    ProcessSerialNumber psn = kPSNNull;
    if (!getProcessSerialNumber(path, &psn)) return NO;
    // The serial number itself is the address of the event, so the request goes to that process,
    // whichever one is in front.
    return AppleEventSend(typeProcessSerialNumber, &psn, sizeof psn, kCoreEventClass, kAEQuitApplication, nullptr) ? YES
                                                                                                                   : NO;
}

} // namespace XStringProcesses
