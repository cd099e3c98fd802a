/*
 * Wraps Apple Event Manager calls so that callers pass plain data and get a Boolean back. The
 * sending functions form a chain: AppleEventSendToSystemProcess calls AppleEventSend, which calls
 * AppleEventSendData, which calls AppleEventSendDataArray, where the event is built and sent.
 * Descriptors needed on the way live in LocalDesc, so early returns dispose of them too.
 * AppleEventCopyData gathers data from nested lists through the recursive AppleEventCopyDataCore.
 */
#include <Toolkit/XAppleEventUtilities.h>

#include <Carbon/MacMemory.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr ProcessSerialNumber kSystemProcessPSN = {0, 1};

// A descriptor of this function's own, disposed of on every way out.
struct LocalDesc {
    // Starting as the null descriptor lets the destructor tell whether a call filled it: without a
    // data handle there is nothing to dispose of.
    AEDesc d = kAEDescNull;
    LocalDesc() = default;
    LocalDesc(const LocalDesc &) = delete;
    LocalDesc &operator=(const LocalDesc &) = delete;
    ~LocalDesc() {
        if (d.dataHandle) AEDisposeDesc(&d);
    }
};

bool hasData(const AppleEventParamRecord &p) { return p.data && p.size >= 1; }

} // namespace

Boolean AppleEventPutAppleEventParam(AppleEvent *event, const AppleEventParamRecord *param) {
    if (!event || !param || !hasData(*param)) return false;
    LocalDesc d;
    if (AECreateDesc(param->type, param->data, param->size, &d.d) != noErr) return false;
    return AEPutParamDesc(event, param->keyword, &d.d) == noErr;
}

Boolean AppleEventSendDataArray(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                                AEEventID eventID, AppleEvent *reply, const AppleEventParamRecord *params,
                                UInt32 count) {
    LocalDesc target, event, answer;
    // Cleared before the first check, so the caller's reply is a valid null descriptor on every
    // failure.
    if (reply) *reply = kAEDescNull;
    if (!targetData || targetSize < 1) return false;
    if (AECreateDesc(targetType, targetData, targetSize, &target.d) != noErr) return false;
    if (AECreateAppleEvent(eventClass, eventID, &target.d, kAutoGenerateReturnID, kAnyTransactionID, &event.d) != noErr)
        return false;
    if (params && count) {
        for (UInt32 k = 0; k < count; ++k) {
            // A record without data adds nothing; one whose data cannot be
            // added would send an incomplete request, so nothing is sent.
            if (!hasData(params[k])) continue;
            if (!AppleEventPutAppleEventParam(&event.d, &params[k])) return false;
        }
    }
    // With kAEQueueReply AESend does not wait for the target: the real reply arrives later through
    // the event queue, so the answer here is not the finished reply.
    OSErr err = AESend(&event.d, &answer.d, reply ? kAEQueueReply : kAENoReply, kAENormalPriority, kAEDefaultTimeout,
                       nullptr, nullptr);
    if (err != noErr) {
        rt::Owned<CFStringRef> message(
            CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("AESend failed (result=%d)"), int(err)));
        CFShow(message.get());
        return false;
    }
    if (reply) {
        *reply = answer.d;
        // The handle now belongs to the caller; without this reset the destructor would dispose of
        // what was just handed over.
        answer.d = kAEDescNull;
    }
    return true;
}

Boolean AppleEventSendData(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                           AEEventID eventID, AppleEvent *reply, DescType paramType, const void *paramData,
                           Size paramSize) {
    const AppleEventParamRecord param = {keyDirectObject, paramType, paramData, paramSize};
    return AppleEventSendDataArray(targetType, targetData, targetSize, eventClass, eventID, reply, &param, 1);
}

Boolean AppleEventSend(DescType targetType, const void *targetData, Size targetSize, AEEventClass eventClass,
                       AEEventID eventID, AppleEvent *reply) {
    // Null data and size 0 make hasData reject the record, so the event goes out without a direct
    // object.
    return AppleEventSendData(targetType, targetData, targetSize, eventClass, eventID, reply, 0, nullptr, 0);
}

Boolean AppleEventSendToSystemProcess(AEEventID eventID) {
    return AppleEventSend(typeProcessSerialNumber, &kSystemProcessPSN, sizeof kSystemProcessPSN, kCoreEventClass,
                          eventID, nullptr);
}

Boolean AppleEventGetParamDescData(const AppleEvent *event, AEKeyword keyword, DescType desiredType, void *buffer,
                                   Size bufferSize) {
    if (!event || !buffer || bufferSize < 1) return false;
    LocalDesc d;
    if (AEGetParamDesc(event, keyword, desiredType, &d.d) != noErr) return false;
    // Data larger than the buffer is refused, not cut: 12 bytes for a buffer of 8 give false,
    // while 4 bytes succeed and leave the last 4 of the buffer untouched.
    if (AEGetDescDataSize(&d.d) > bufferSize) return false;
    return AEGetDescData(&d.d, buffer, bufferSize) == noErr;
}

// Goes down into each item of another type; one that AECountItems cannot count adds nothing. The
// length answered includes what the buffer held before the call, not just the bytes added.
SInt32 AppleEventCopyDataCore(const AEDescList *list, DescType type, CFMutableDataRef buffer) {
    long count = 0;
    if (list && buffer && AECountItems(list, &count) == noErr) {
        for (long k = 1; k <= count; ++k) {
            LocalDesc item;
            // typeWildCard fetches the item in its stored type, so the comparison below does not
            // see a coerced one. Items that cannot be fetched are passed over.
            if (AEGetNthDesc(list, k, typeWildCard, nullptr, &item.d) != noErr) continue;
            if (item.d.descriptorType == type) {
                const Size size = AEGetDescDataSize(&item.d);
                std::vector<UInt8> bytes(size_t(size > 0 ? size : 0), 0);
                if (size > 0 && AEGetDescData(&item.d, bytes.data(), size) == noErr)
                    CFDataAppendBytes(buffer, bytes.data(), CFIndex(size));
            } else {
                AppleEventCopyDataCore(&item.d, type, buffer);
            }
        }
    }
    return buffer ? SInt32(CFDataGetLength(buffer)) : 0;
}

CFMutableDataRef AppleEventCopyData(const AEDescList *list, DescType type) {
    if (!list) return nullptr;
    rt::Owned<CFMutableDataRef> buffer(CFDataCreateMutable(kCFAllocatorDefault, 0));
    if (!buffer.get()) return nullptr;
    if (AppleEventCopyDataCore(list, type, buffer.get()) > 0) return buffer.take();
    return nullptr;
}

Boolean AECreateAliasDescWithFSRef(AEDesc *out, const FSRef *from, const FSRef *target) {
    if (!out || !target) return false;
    *out = kAEDescNull;
    AliasHandle alias = nullptr;
    if (FSNewAlias(from, target, &alias) != noErr || !alias) return false;
    // An alias record varies in length, so the size comes from the handle. AECreateDesc copies the
    // bytes, which is why the handle can be disposed of straight after.
    const Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    const OSErr err = AECreateDesc(typeAlias, *alias, size, out);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return err == noErr;
}

Boolean AECreateDescListWithFunction(AEDescList *out, AEDescListItemProc callback, UInt32 count, void *userData) {
    if (!out || !callback) return false;
    *out = kAEDescNull;
    if (AECreateList(nullptr, 0, false, out) != noErr) return false;
    LocalDesc item;
    for (UInt32 k = 0; k < count; ++k) {
        // The list holds its own copy of the previous item, so that item is disposed of before the
        // slot is reused; the last one is left to the destructor.
        if (item.d.dataHandle) AEDisposeDesc(&item.d);
        item.d = kAEDescNull;
        // Stopping early counts as success: with a count of 5 and false at index 2, the list holds
        // items 0 and 1.
        if (!callback(&item.d, k, userData)) return true;
        if (AEPutDesc(out, 0, &item.d) != noErr) return false;
    }
    return true;
}

Boolean AppleEventInstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                                 SRefCon refCon) {
    if (!handler) return false;
    return AEInstallEventHandler(eventClass, eventID, NewAEEventHandlerUPP(handler), refCon, false) == noErr;
}

Boolean AppleEventUninstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler) {
    return AERemoveEventHandler(eventClass, eventID, handler, false) == noErr;
}

CFStringRef CFStringCreateWithAEDesc(const AEDesc *desc, CFStringEncoding encoding) {
    if (!desc || desc->descriptorType != typeChar) return nullptr;
    const Size size = AEGetDescDataSize(desc);
    // The extra byte stays zero and ends the C string: 5 bytes of text get a buffer of 6. A
    // descriptor without data therefore reads as an empty string, not as a failure.
    std::vector<char> text(size_t(size > 0 ? size : 0) + 1, 0);
    if (size > 0 && AEGetDescData(desc, text.data(), size) != noErr) return nullptr;
    return CFStringCreateWithCString(kCFAllocatorDefault, text.data(), encoding);
}
