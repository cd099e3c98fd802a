// Identifiers shared by the sample plug-in and the tests.
#pragma once

#include <CoreFoundation/CFUUID.h>

// The External Code plug-in type: 5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8.
#define kSampleTypeID                                                                                                  \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0xD9, 0x48, 0x4B, 0x4A, 0x86, 0x4C, 0xA2, 0xA7, 0x9A, 0x15, 0x25,    \
                                   0xA3, 0xB5, 0xF6, 0xE8)
// 3C0A9E21-6B1F-4E0C-9A58-0D3E5B7F2A11, registered in SamplePlugIn's Info.plist.
#define kSampleFactoryID                                                                                               \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x3C, 0x0A, 0x9E, 0x21, 0x6B, 0x1F, 0x4E, 0x0C, 0x9A, 0x58, 0x0D, 0x3E,    \
                                   0x5B, 0x7F, 0x2A, 0x11)
// 6A3E0D2C-91B4-4F57-8C1D-2E9F4B7A5C60: the sample's own interface.
#define kSampleInterfaceID                                                                                             \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x6A, 0x3E, 0x0D, 0x2C, 0x91, 0xB4, 0x4F, 0x57, 0x8C, 0x1D, 0x2E, 0x9F,    \
                                   0x4B, 0x7A, 0x5C, 0x60)
// ProbeKit registers these two in code (dynamic registration):
// D1E2F3A4-B5C6-4D7E-8F90-A1B2C3D4E5F6 (type) and
// 0F1E2D3C-4B5A-4968-8776-655443322110 (factory).
#define kProbeTypeID                                                                                                   \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xD1, 0xE2, 0xF3, 0xA4, 0xB5, 0xC6, 0x4D, 0x7E, 0x8F, 0x90, 0xA1, 0xB2,    \
                                   0xC3, 0xD4, 0xE5, 0xF6)
#define kProbeFactoryID                                                                                                \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x49, 0x68, 0x87, 0x76, 0x65, 0x54,    \
                                   0x43, 0x32, 0x21, 0x10)

// The sample's interface: IUnknown and one call.
#include <CoreFoundation/CFPlugInCOM.h>
struct SampleInterface {
    IUNKNOWN_C_GUTS;
    int (*Answer)(void *thisPointer);
};
