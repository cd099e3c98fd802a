// The plug-in frame shared by every External Code plug-in: the factory, the
// interface table, the common part of XCodMain and the step hook that each
// plug-in defines.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFUUID.h>
#include <ExternalCode/ExternalCode.h>
#include <Runtime/XExport.h>

// The flavour's features, 0 or 1 each (x_plugin_flavour in cmake/XPlugin.cmake):
//   X_FRAME_CAPTURES_CALLBACKS  the host's callback table is captured
//   X_FRAME_QUITS_SELF          a failed step asks the own process to quit
//   X_FRAME_COCOA_STARTUP       NSApplicationLoad once per plug-in
//   X_FRAME_ANNOUNCES_CALLS     every call is logged before the checks
//   X_FRAME_REPORTS_TO_STDERR   EC_Debug and the header alert; else NSLog and CFShow
//   X_FRAME_REPORTS_SIGNATURES  messages name their function by its full signature

#define X_FRAME_EXPORT extern "C" X_EXPORT

// The instance the factory makes; the host calls through its first word.
struct XcodInstance {
    const XcodFunctionBlock *functionTable;
    CFUUIDRef factoryID;
    UInt32 refCount;
};

// The interface table of this plug-in.
extern const XcodFunctionBlock gXcodFunctionBlock;

X_FRAME_EXPORT void *MyFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
X_FRAME_EXPORT void XCodMain(ExternParmBlock *pb);

SInt32 myQueryInterface(void *self, CFUUIDBytes iid, void **out);
UInt32 myAddRef(void *self);
UInt32 myRelease(void *self);

// The header-mismatch alert.
void VISEHeaderError();
// Asks the own process to quit.
void QuitSelf();

// The plug-in's own step, run by XCodMain once the common checks have passed.
void XPluginStep(ExternParmBlock *pb);

#if X_FRAME_COCOA_STARTUP
// Whether NSApplicationLoad has succeeded in this plug-in.
extern Boolean loadedNSApplication;
#endif
