// The Process Manager over the user's running processes (those of the same
// effective user whose /proc entry can be read; kernel threads and zombies
// are left out). docs/processes.md has the design.
//
// Serial numbers: {start tick mod 0xFFFFFFFF + 1, process id} (see
// AppKit/XProcessSession.h). They never equal kNoProcess, kSystemProcess or
// kCurrentProcess, and a process id used again names a new process.
// kCurrentProcess is accepted wherever a serial number is read.
//
// The walk (GetNextProcess) goes through the processes ordered by their high
// word (start time), then process id. Started from kNoProcess it takes a new
// list of the processes; each later step answers the process after the given
// one in that order, so a walk never passes a serial number twice and ends
// with procNotFound. Processes started during a walk may be missed.
//
// The location of a process (GetProcessBundleLocation) is the enclosing
// bundle of its executable (/proc/<pid>/exe): .../X.app/Contents/MacOS/x
// gives X.app; any other executable is its own location.
//
// The front process is the one recorded last by an application that became
// active (XProcessBecameActive) or by SetFrontProcess; GetFrontProcess
// answers procNotFound when the recorded process is gone or nothing was
// recorded. SetFrontProcess asks the application over the session bus to
// bring its windows forward; a process that runs but cannot be asked gives
// connectionInvalid.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/Files.h>
#include <Carbon/Processes.h>

enum : OSErr { connectionInvalid = -609 };

struct X_EXPORT ProcessInfoRec {
    UInt32 processInfoLength; // set by the caller: the bytes of the record to fill
    StringPtr processName;    // null, or a Str31 that receives the name (UTF-8, cut to 31 bytes)
    ProcessSerialNumber processNumber;
    UInt32 processType;      // CFBundlePackageType ('APPL' for an application), 0 outside a bundle
    OSType processSignature; // CFBundleSignature, '????' when there is none
    UInt32 processMode;
    Ptr processLocation;                 // always null
    UInt32 processSize;                  // resident size in bytes (at most 0xFFFFFFFF)
    UInt32 processFreeMem;               // 0
    ProcessSerialNumber processLauncher; // the parent when it is listed, else kNoProcess
    UInt32 processLaunchDate;            // ticks (1/60 s) since the system started
    UInt32 processActiveTime;            // processor time used, in ticks
    FSSpecPtr processAppSpec;            // not filled: file specifications are not offered
};
typedef ProcessInfoRec *ProcessInfoRecPtr;

// processMode bits.
enum : UInt32 {
    modeReserved = 0x01000000,
    modeControlPanel = 0x00080000,
    modeLaunchDontSwitch = 0x00040000,
    modeDeskAccessory = 0x00020000,
    modeMultiLaunch = 0x00010000,
    modeNeedSuspendResume = 0x00004000,
    modeCanBackground = 0x00001000,
    modeDoesActivateOnFGSwitch = 0x00000800,
    modeOnlyBackground = 0x00000400,
    modeGetFrontClicks = 0x00000200,
    modeGetAppDiedMsg = 0x00000100,
    mode32BitCompatible = 0x00000080,
    modeHighLevelEventAware = 0x00000040,
    modeLocalAndRemoteHLEvents = 0x00000020,
    modeStationeryAware = 0x00000010,
    modeUseTextEditServices = 0x00000008,
    modeDisplayManagerAware = 0x00000004,
};

CF_EXTERN_C_BEGIN
// paramErr for null; procNotFound after the last process (and for a serial
// number of no process when nothing follows it).
CF_EXPORT OSErr GetNextProcess(ProcessSerialNumber *PSN);
CF_EXPORT OSErr GetFrontProcess(ProcessSerialNumber *PSN);
CF_EXPORT OSErr SetFrontProcess(const ProcessSerialNumber *PSN);
// Fills the fields of info that fit in info->processInfoLength bytes.
// processName and processAppSpec are the caller's pointers and are kept.
CF_EXPORT OSErr GetProcessInformation(const ProcessSerialNumber *PSN, ProcessInfoRec *info);
CF_EXPORT OSStatus GetProcessBundleLocation(const ProcessSerialNumber *psn, FSRef *location);
// The bundle's CFBundleName, else the location's name without its extension.
CF_EXPORT OSStatus CopyProcessName(const ProcessSerialNumber *psn, CFStringRef *name);
// Ends the process at once (SIGKILL).
CF_EXPORT OSErr KillProcess(const ProcessSerialNumber *inProcess);
CF_EXTERN_C_END

#ifdef __cplusplus
#include <string>
namespace xprocess {
// The location path of a running process (as GetProcessBundleLocation).
X_EXPORT OSStatus locationPath(const ProcessSerialNumber *psn, std::string &path);
// The first process in walk order whose location is that object.
X_EXPORT bool findByLocation(const FSRef *location, ProcessSerialNumber *out);
} // namespace xprocess
#endif
