// Process serial numbers. A running process's number is {a word derived
// from its start time, never 0; its process id} (AppKit/XProcessSession.h);
// {0, 0} is no process, {0, 1} the system process and {0, 2}
// (kCurrentProcess) stands for the calling process. Carbon/ProcessManager.h
// has the rest of the Process Manager.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

#include <sys/types.h>

struct X_EXPORT ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};
typedef ProcessSerialNumber *ProcessSerialNumberPtr;

enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };
enum : UInt32 { kXProcessPIDHighLong = 1 };

CF_EXTERN_C_BEGIN
CF_EXPORT OSErr GetCurrentProcess(ProcessSerialNumber *outPSN);
// Compares after resolving kCurrentProcess; paramErr for null arguments.
CF_EXPORT OSErr SameProcess(const ProcessSerialNumber *psn1, const ProcessSerialNumber *psn2, Boolean *outResult);
// procNotFound when no such process runs.
CF_EXPORT OSStatus GetProcessPID(const ProcessSerialNumber *psn, pid_t *outPID);
CF_EXPORT OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber *outPSN);
CF_EXTERN_C_END
