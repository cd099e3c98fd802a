// Sending Apple events with parameters, reading event data and descriptor
// lists, building list descriptors and installing handlers. Booleans answer
// success; platform error codes are dropped.
//
// The system process {0, 1} (kSystemProcess) is no process on this platform:
// no process has that serial number, so AppleEventSendToSystemProcess is
// refused like any send to a process that does not run (procNotFound,
// written as "AESend failed (result=-600)"), and nothing is ever shut down,
// restarted or logged out through it.
#pragma once

#include <Carbon/Aliases.h>
#include <Carbon/AppleEvents.h>
#include <Carbon/Files.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>

// The null descriptor every descriptor made here starts as.
inline constexpr AEDesc kAEDescNull = {typeNull, nullptr};

// One parameter of an event; null data or a size below 1 means none.
struct AppleEventParamRecord {
    AEKeyword keyword;
    DescType type;
    const void *data;
    Size size;
};
typedef struct AppleEventParamRecord AppleEventParamRecord;

// Fills *item (kAEDescNull on entry) for the index (from 0); false ends the list.
typedef Boolean (*AEDescListItemProc)(AEDesc *item, UInt32 index, void *userData);

CF_EXTERN_C_BEGIN

// Sends the event to the target with the parameters in order. A record
// without data adds nothing; a record with data that cannot be added fails
// the whole send (nothing is sent). With a reply descriptor the event asks
// for a queued reply and the descriptor receives what the send gave at once
// (kAEDescNull on failure). A failed send writes "AESend failed (result=N)".
Boolean AppleEventSendDataArray(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                                AEEventID eventID, AppleEvent *reply, const AppleEventParamRecord *params,
                                UInt32 count);
Boolean AppleEventSendData(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                           AEEventID eventID, AppleEvent *reply, DescType paramType, const void *paramData,
                           Size paramSize);
Boolean AppleEventSend(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                       AEEventID eventID, AppleEvent *reply);
// The core event with that ID to the system process {0, 1}, without a reply.
Boolean AppleEventSendToSystemProcess(AEEventID eventID);
Boolean AppleEventPutAppleEventParam(AppleEvent *event, const AppleEventParamRecord *param);
// Copies the parameter's data when it fits in the buffer.
Boolean AppleEventGetParamDescData(const AppleEvent *event, AEKeyword keyword, DescType desiredType, void *buffer,
                                   Size bufferSize);
// The data of every item of that type in the list and its nested lists,
// depth first, joined; owned, or null when there is none.
CFMutableDataRef AppleEventCopyData(const AEDescList *list, DescType type);
// Appends that data to the buffer; answers the buffer's length.
SInt32 AppleEventCopyDataCore(const AEDescList *list, DescType type, CFMutableDataRef buffer);
// An alias descriptor ('alis') of the target, relative to `from` (may be null).
Boolean AECreateAliasDescWithFSRef(AEDesc *out, const FSRef *from, const FSRef *target);
// A list of the items the callback fills, up to count or until it answers false.
Boolean AECreateDescListWithFunction(AEDescList *out, AEDescListItemProc callback, UInt32 count, void *userData);
Boolean AppleEventInstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                                 SRefCon refCon);
Boolean AppleEventUninstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler);
// The text of a 'TEXT' descriptor in that encoding (up to an embedded zero
// byte); owned, or null.
CFStringRef CFStringCreateWithAEDesc(const AEDesc *desc, CFStringEncoding encoding);

CF_EXTERN_C_END
