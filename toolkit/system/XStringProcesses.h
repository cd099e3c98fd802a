// NSString(XStringProcesses): the application at a path (its bundle, never
// the executable inside it) among the running processes. The path is used as
// it is: "~" is not expanded.
#pragma once

#include <Carbon/ProcessManager.h>
#include <Foundation/NSString.h>

namespace XStringProcesses {

// -initWithProcessSerialNumber: the receiver (alloc'd) with the path of the
// process's location, or nil with the receiver released.
NSString *initWithProcessSerialNumber(NSString *receiver, const ProcessSerialNumber *psn);
// +stringWithProcessSerialNumber: an instance of the receiving class (a kind of
// NSString), autoreleased, or nil.
NSString *stringWithProcessSerialNumber(Class receiver, const ProcessSerialNumber *psn);
// The same sent to NSString.
NSString *stringWithProcessSerialNumber(const ProcessSerialNumber *psn);
// -getProcessSerialNumber: YES when a running process has the path as its
// location; out receives the first one's serial number (kPSNNull when none
// runs; untouched when the path names nothing).
BOOL getProcessSerialNumber(const NSString *path, ProcessSerialNumber *out);
// -activateProcess
BOOL activateProcess(const NSString *path);
// -isRunningProcess
BOOL isRunningProcess(const NSString *path);
// -isFrontProcess
BOOL isFrontProcess(const NSString *path);
// -quitProcess: YES when the quit request ('aevt', 'quit') went to the first
// process running from the path; no reply is awaited, so the application
// may still run right after. NO, sending nothing, when none runs.
BOOL quitProcess(const NSString *path);

} // namespace XStringProcesses
