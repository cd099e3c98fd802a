// Carbon interface files: windows and menu bars described in "<name>.nib"
// in a bundle's resources, in the property-list format of the Cocoa
// interface files (docs/interface.md, "Carbon objects"). A file is data: it
// names control kinds, never classes or code.
//
// The whole file is read and checked when it is opened, so a window or a
// menu bar made from an open reference is made whole.
#pragma once

#include <CoreFoundation/CFBundle.h>

#include <Carbon/HIToolboxTypes.h>

typedef struct OpaqueIBNibRef *IBNibRef;

enum : OSStatus {
    kIBCarbonRuntimeCantFindNibFile = -10960,
    kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
    kIBCarbonRuntimeCantFindObject = -10962,
    coreFoundationUnknownErr = -4960,
};

CF_EXTERN_C_BEGIN
// Opens "<nibName>.nib" of the bundle. paramErr for a null argument;
// kIBCarbonRuntimeCantFindNibFile when the bundle has no such file (a name
// with a "/" names none) or the file is not a regular file of at most
// 4 MiB; coreFoundationUnknownErr when it is not a valid interface file.
CF_EXPORT OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef *outNibRef);
CF_EXPORT void DisposeNibReference(IBNibRef nibRef);
// A new window, not shown, owned by the caller (DisposeWindow), with its
// controls. kIBCarbonRuntimeCantFindObject when the file has no object of
// that name, kIBCarbonRuntimeObjectNotOfRequestedType when it is not a
// window; -5600 (errInvalidWindowRef) without a display.
CF_EXPORT OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef *outWindow);
// Makes the named menu bar the application's menu bar (AcquireRootMenu),
// in place of the one before. The errors of CreateWindowFromNib.
CF_EXPORT OSStatus SetMenuBarFromNib(IBNibRef nibRef, CFStringRef name);
CF_EXTERN_C_END
