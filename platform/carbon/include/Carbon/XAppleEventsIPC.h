// Apple events between processes, over the D-Bus session bus.
//
// Who listens. A process takes the bus name
//     "org.x.AppleEvents.P<high>_<low>"
// of its serial number (GetCurrentProcess, in decimal) as soon as its Qt
// application object exists (NSApplication's sharedApplication, or
// XRunLoopEnsureApplication), and serves on it the object "/org/x/AppleEvents",
// interface "org.x.AppleEvents", method "Send" (flattened event as bytes,
// send mode as int32) answering (status int32, flattened reply bytes). The
// name names one process instance: a process id used again gives another name.
//
// Sending (AESend to an address that is not the own process). The address
// is a serial number ('psn ', 8 bytes) or a process id ('kpid'); any other
// address type answers errAEUnknownAddressType. A process that does not run
// answers procNotFound (-600); one that runs but does not listen, or whose
// name is held by another process, connectionInvalid (-609); one of another
// user, errAEPrivilegeError. Without kAEWaitReply the event is sent without
// waiting (kAEQueueReply is taken as kAENoReply: no reply comes back) and
// AESend answers noErr once it is on its way. With kAEWaitReply the sender
// waits up to the time-out (ticks of 1/60 s; kAEDefaultTimeout is 10 s,
// kNoTimeOut waits for ever); no answer in time gives errAETimeout, the
// receiver going away meanwhile procNotFound. The status is the handler's
// result, and the reply the handler's reply event (keyErrorNumber added when
// the handler failed).
//
// Receiving. The receiver checks through the bus that the sender runs under
// its own user id (others get errAEPrivilegeError, the event is not run),
// reads the event strictly (malformed: errAECorruptData; a descriptor that
// is no event: errAENotAppleEvent), checks that it is addressed to itself
// (procNotFound otherwise), and runs it through the
// installed handlers on the main run loop, as XAEDispatchAppleEvent does;
// the default handler of ('aevt', 'quit') ends the application.
//
// The flattened form (all numbers big-endian):
//     flat   := "XAE1" desc                         (the event)
//     desc   := type:u32 kind:u8 body
//     kind 0 no data     body: nothing
//     kind 1 bytes       body: length:u32 byte[length]
//     kind 2 list        body: count:u32 desc[count]            (type 'list')
//     kind 3 record      body: count:u32 (keyword:u32 desc)[count]
//     kind 4 event       body: class:u32 id:u32 returnID:i16 transactionID:i32
//                              target:desc count:u32 (keyword:u32 desc)[count]
// An event appears only at the top and has a return id other than
// kAutoGenerateReturnID, lists and records nest at most 16 deep, keywords of
// one record or event are distinct and not 0, 'null' with bytes has at least one, and
// nothing follows the top descriptor. Anything else is refused as a whole;
// what is read is written back byte for byte.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>

enum : OSErr { errAEPrivilegeError = -10004 };

CF_EXTERN_C_BEGIN
// The bus name on which the process of that serial number takes Apple
// events (owned), or null for no process or a reserved serial number;
// kCurrentProcess is the caller.
CF_EXPORT CFStringRef XAECopyBusNameForProcess(const ProcessSerialNumber *psn);
CF_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <vector>

namespace xae {
// The flattened form of an event (or of any descriptor without events
// inside); false when there is nothing to flatten.
X_EXPORT bool flatten(const AEDesc *desc, std::vector<unsigned char> &out);
// Reads the flattened form into a new descriptor (the caller disposes of
// it); errAECorruptData, with *result left {typeNull, null}, for anything
// malformed.
X_EXPORT OSErr unflatten(const void *bytes, size_t length, AEDesc *result);
// Serves Apple events on the session bus (see above); done once, when the
// Qt application object exists. False without a session bus.
X_EXPORT bool listen();
} // namespace xae
#endif
