// The installer host's External Code interface: the identifiers, the
// parameter block and the callback table that plug-ins and the host share.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFUUID.h>
#include <CoreFoundation/MacTypes.h>

#include <cstddef>

// Plug-in type that an External Code factory serves, and the interface it answers.
#define kExternalCodeTypeIDBytes                                                                                       \
    0x5C, 0xD9, 0x48, 0x4B, 0x4A, 0x86, 0x4C, 0xA2, 0xA7, 0x9A, 0x15, 0x25, 0xA3, 0xB5, 0xF6, 0xE8
#define kExternalCodeInterfaceIDBytes                                                                                  \
    0x00, 0xD5, 0xFB, 0xFE, 0x3D, 0x3D, 0x40, 0xE2, 0x9D, 0xCB, 0x92, 0xED, 0x69, 0x58, 0x34, 0xF8
#define kExternalCodeTypeIDString "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8"
#define kExternalCodeInterfaceIDString "00D5FBFE-3D3D-40E2-9DCB-92ED695834F8"
// The constant UUID objects (not owned).
#define kExternalCodeTypeID CFUUIDGetConstantUUIDWithBytes(NULL, kExternalCodeTypeIDBytes)
#define kExternalCodeInterfaceID CFUUIDGetConstantUUIDWithBytes(NULL, kExternalCodeInterfaceIDBytes)

enum : SInt16 { kExternCodeHeaderVersion = 1000 };
enum : SInt16 { kExternCodeMessageDoNothing = 6 };
enum : UInt32 { kExternCodeResultFailed = 1u };

// Host callbacks: entry 1 reads a variable into a handle the host owns,
// entry 2 sets one and answers a 16-bit status.
typedef void (*VISEGetVariableProcPtr)(ConstStr255Param name, Handle *value);
typedef SInt16 (*VISESetVariableProcPtr)(ConstStr255Param name, ConstStr255Param value);
typedef void *VISECallBackProc;
typedef VISECallBackProc *VISECallBackProcsPtr;

enum { kVISEGetVariableProcIndex = 1, kVISESetVariableProcIndex = 2, kVISECallBackProcCount = 8 };

#pragma pack(push, 1)
// The host's parameter block: the fixed offsets are the host's.
struct X_EXPORT ExternParmBlock {
    SInt16 version;                     // 0
    SInt16 message;                     // 2
    SInt32 refCon;                      // 4
    UInt32 resultFlags;                 // 8
    UInt8 hostPrivate[594];             // 12: the host's own fields
    VISECallBackProcsPtr callBackProcs; // 606
    UInt8 hostTail[64];                 // the rest of the host's block
};
#pragma pack(pop)

static_assert(offsetof(ExternParmBlock, version) == 0);
static_assert(offsetof(ExternParmBlock, message) == 2);
static_assert(offsetof(ExternParmBlock, refCon) == 4);
static_assert(offsetof(ExternParmBlock, resultFlags) == 8);
static_assert(offsetof(ExternParmBlock, callBackProcs) == 606);
static_assert(sizeof(VISECallBackProcsPtr) == sizeof(void *));

typedef ExternParmBlock *ExternParmBlockPtr;

// The External Code interface table: the plug-in model's three entries and XCodMain.
struct X_EXPORT XcodFunctionBlock {
    void *_reserved;
    SInt32 (*QueryInterface)(void *self, CFUUIDBytes iid, void **out);
    UInt32 (*AddRef)(void *self);
    UInt32 (*Release)(void *self);
    void (*XCodMain)(ExternParmBlock *block);
};
