// The running applications named by their location on disk: walks of the
// process list, serial numbers and locations, the current and the front
// process. Booleans answer success; platform error codes are dropped.
#pragma once

#include <Carbon/LaunchServices.h>
#include <Carbon/ProcessManager.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// The start of every walk, and the serial number of no process.
inline constexpr ProcessSerialNumber kPSNNull = {0, 0};

// The callback of a walk: true to go on.
typedef Boolean (*ProcessEnumerationProc)(const ProcessSerialNumber *psn, void *userData);

// The user data of the matching walk.
struct ProcessSearchRecord {
    const FSRef *target;        // location to look for
    Boolean found;              // starts false
    ProcessSerialNumber *match; // receives the first match
};
typedef struct ProcessSearchRecord ProcessSearchRecord;

CF_EXTERN_C_BEGIN

// True when the whole list was walked; false for a null callback, a
// callback that stopped the walk, or a step that failed.
Boolean EnumerateAllProcess(ProcessEnumerationProc callback, void *userData);
// The matching callback: true to go on (no match yet).
Boolean FSGetProcessSerialNumberEnumeration(const ProcessSerialNumber *psn, ProcessSearchRecord *record);
// The collecting callback: appends the process's 80-byte location; always true.
Boolean FSCopyAllProcessEnumeration(const ProcessSerialNumber *psn, CFMutableDataRef buffer);

Boolean FSGetProcessSerialNumber(const FSRef *location, ProcessSerialNumber *out);
Boolean CFURLGetProcessSerialNumber(CFURLRef url, ProcessSerialNumber *out);
Boolean FSSetFrontProcess(const FSRef *location);
// One FSRef per process with a location, in walk order; owned, or null.
CFMutableDataRef FSCopyAllProcess(void);
Boolean FSIsRunningProcess(const FSRef *location);
Boolean CFURLIsRunningProcess(CFURLRef url);
Boolean FSGetCurrentProcess(FSRef *out);
CFURLRef CFURLCopyCurrentProcess(void);
Boolean FSGetFrontProcess(FSRef *out);
Boolean FSIsFrontProcess(const FSRef *location);
CFStringRef CFStringCopyCurrentProcessName(void);
CFStringRef CFStringCopyFrontProcessName(void);
Boolean ProcessActivate(void);
// The item information of the process's location; the caller releases the
// strings it asked for.
Boolean ProcessCopyItemInfo(const ProcessSerialNumber *psn, LSRequestedInfo which, LSItemInfoRecord *out);

CF_EXTERN_C_END
