// One source for every plug-in: the flavour's feature macros (XcodFrame.h)
// pick what differs between them.
#include "XcodFrame.h"

#if !defined(X_FRAME_CAPTURES_CALLBACKS) || !defined(X_FRAME_QUITS_SELF) || !defined(X_FRAME_COCOA_STARTUP) ||         \
    !defined(X_FRAME_ANNOUNCES_CALLS) || !defined(X_FRAME_REPORTS_TO_STDERR) || !defined(X_FRAME_REPORTS_SIGNATURES)
#error "the frame is built for a flavour: x_plugin() or x_frame_flavour() in cmake/XPlugin.cmake"
#endif

#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#if X_FRAME_CAPTURES_CALLBACKS
#include "VISECallbacks.h"
#endif

#if X_FRAME_REPORTS_TO_STDERR
#include <Carbon/Dialogs.h>
#include <Carbon/MacWindows.h>

#include <cstdio>
#endif

#if X_FRAME_COCOA_STARTUP
#include <AppKit/NSApplication.h>
#endif

#if X_FRAME_ANNOUNCES_CALLS || X_FRAME_QUITS_SELF
#include <Foundation/NSLog.h>
#endif

#if X_FRAME_QUITS_SELF
#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>
#endif

// Makes the counted instance that a host gets from the factory and runs the plug-in's step for it.
// MyFactory returns an instance whose first word points at this table, so later calls arrive
// through its slots: query, add, release and the step entry. XCodMain puts the parameter block
// through stepMayRun and then hands it to XPluginStep; failure travels back in the block's
// resultFlags. The slots are filled by position, so their order must match XcodFunctionBlock.
const XcodFunctionBlock gXcodFunctionBlock = {
    nullptr, myQueryInterface, myAddRef, myRelease, XCodMain,
};

#if X_FRAME_COCOA_STARTUP
Boolean loadedNSApplication = false;
#endif

// ---- Factory and interface

void *MyFactory(CFAllocatorRef, CFUUIDRef typeID) {
    // The null test comes first because CFEqual must not be given a null reference.
    if (!typeID || !CFEqual(typeID, kExternalCodeTypeID)) return nullptr;
    // NewPtr does not clear its memory, so every field is set below. The block must go back
    // through DisposePtr, as myRelease does.
    auto *instance = reinterpret_cast<XcodInstance *>(NewPtr(sizeof(XcodInstance)));
    if (!instance) return nullptr;
    instance->functionTable = &gXcodFunctionBlock;
    // The null makes myRelease skip the removal from CFPlugIn's instance count.
    instance->factoryID = nullptr;
    // This first reference belongs to the caller; one myRelease with no other references frees the
    // instance.
    instance->refCount = 1;
    return instance;
}

SInt32 myQueryInterface(void *self, CFUUIDBytes iid, void **out) {
    rt::Owned<CFUUIDRef> interfaceID(CFUUIDCreateFromUUIDBytes(nullptr, iid));
    SInt32 result;
    // A UUID that could not be created takes the same path as an unknown interface, with *out set
    // to null.
    if (interfaceID &&
        (CFEqual(interfaceID.get(), kExternalCodeInterfaceID) || CFEqual(interfaceID.get(), IUnknownUUID))) {
        // The pointer handed out carries its own reference: a fresh instance goes from 1 to 2
        // here, and the caller owes one more Release.
        static_cast<XcodInstance *>(self)->functionTable->AddRef(self);
        *out = self;
        result = S_OK;
    } else {
        *out = nullptr;
        result = E_NOINTERFACE;
    }
    return result;
}

UInt32 myAddRef(void *self) { return ++static_cast<XcodInstance *>(self)->refCount; }

UInt32 myRelease(void *self) {
    auto *instance = static_cast<XcodInstance *>(self);
    // With a count of 2 this returns 1 and the instance lives on; with 1 it reaches 0 and the code
    // below frees it.
    if (--instance->refCount != 0) return instance->refCount;
    // Copied out first, since the field is gone once DisposePtr has run.
    CFUUIDRef factoryID = instance->factoryID;
    DisposePtr(reinterpret_cast<Ptr>(instance));
    if (factoryID) {
        // The ID is released only after this call, which still needs it.
        CFPlugInRemoveInstanceForFactory(factoryID);
        CFRelease(factoryID);
    }
    return 0;
}

// ---- Header mismatch and quitting

#if X_FRAME_REPORTS_TO_STDERR
void VISEHeaderError() {
    AlertStdCFStringAlertParamRec param;
    if (GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne) != noErr) return;
    DialogRef alert = nullptr;
    if (CreateStandardAlert(kAlertCautionAlert, CFSTR("VISE X External Code Plugin"),
                            CFSTR("External Code was not compiled with the current headers!"), &param, &alert) != noErr)
        return;
    RepositionWindow(GetDialogWindow(alert), nullptr, kWindowCenterOnMainScreen);
    // Written and flushed before the alert runs, because RunStandardAlert does not return until
    // the alert is dismissed.
    fprintf(stderr, "VISE X External Code : External Code was not compiled with the current headers!\n");
    fflush(stderr);
    DialogItemIndex itemHit = 0;
    RunStandardAlert(alert, nullptr, &itemHit);
}
#endif

#if X_FRAME_QUITS_SELF
void QuitSelf() {
    ProcessSerialNumber psn = {0, 0};
    AEAddressDesc target = {typeNull, nullptr};
    AppleEvent event = {typeNull, nullptr};
    AppleEvent reply = {typeNull, nullptr};
    // Each flag records that its descriptor was made, so the cleanup at the end disposes just
    // those, whichever step failed. After a failure err stays set and the later steps are skipped.
    bool haveTarget = false, haveEvent = false, haveReply = false;

    OSErr err = GetCurrentProcess(&psn);
    if (err == noErr) {
        err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof(psn), &target);
        haveTarget = err == noErr;
    }
    if (err == noErr) {
        err = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID, kAnyTransactionID,
                                 &event);
        haveEvent = err == noErr;
    }
    if (err == noErr) {
        // With kAENoReply the send does not wait for an answer from the application.
        err = AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
        // Judged by the handle and not by err, so a reply that was filled in is disposed even when
        // the send failed.
        haveReply = reply.dataHandle != nullptr;
    }
    if (err != noErr) NSLog("%s: quitting was not perfect.", "QuitSelf");

    if (haveTarget) AEDisposeDesc(&target);
    if (haveEvent) AEDisposeDesc(&event);
    if (haveReply) AEDisposeDesc(&reply);
}
#endif

// ---- The step entry

namespace {

// The common checks; true when the plug-in's step may run.
bool stepMayRun(ExternParmBlock *pb) {
    // Only the exact version passes; a newer block is refused like an older one.
    if (pb->version != kExternCodeHeaderVersion) {
#if X_FRAME_REPORTS_TO_STDERR
        VISEHeaderError();
#else
        CFShow(CFSTR("External Code was not compiled with the current headers!"));
#endif
        // Or-ed in, so flags already in the block survive.
        pb->resultFlags |= kExternCodeResultFailed;
        return false;
    }
    // Leaves resultFlags alone, as having nothing to do is no failure. Such a call neither
    // captures the callbacks nor loads Cocoa.
    if (pb->message == kExternCodeMessageDoNothing) return false;
#if X_FRAME_CAPTURES_CALLBACKS
    // Done before the step runs, so that the step can already use GetVariable and SetVariable.
    GetCBPtrToGlobal(pb);
#endif
#if X_FRAME_COCOA_STARTUP
    // A failed load is tried again on the next call.
    if (!loadedNSApplication) loadedNSApplication = NSApplicationLoad() ? true : false;
#endif
    return true;
}

} // namespace

void XCodMain(ExternParmBlock *pb) {
#if X_FRAME_ANNOUNCES_CALLS
    NSLog("FileManager called. (refCon=%i)", int(pb->refCon));
#endif
    if (stepMayRun(pb)) XPluginStep(pb);
#if X_FRAME_QUITS_SELF
    // Stands outside the test above, so a version mismatch quits the process just as a failed step
    // does. A failure flag already set when the block came in counts too.
    if (pb->resultFlags & kExternCodeResultFailed) QuitSelf();
#endif
}
