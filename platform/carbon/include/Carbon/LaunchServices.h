// Launch Services: the kind of an item, its type and creator, the
// application for an item, and launching applications and opening items.
//
// Kind bits (flags of LSItemInfoRecord), from the item itself (a final
// symbolic link is not followed for URLs; for an FSRef it is the object the
// reference names):
//   plain file    anything that is not a folder (symbolic links included)
//   container     a folder (packages and volume roots included)
//   package       a folder with the extension app, bundle, framework or
//                 plugin, or with Contents/Info.plist, or whose Finder flags
//                 have kHasBundle
//   application   a package with the extension app or the package type
//                 (CFBundlePackageType) APPL; also native, and scriptable
//                 when NSAppleScriptEnabled is true
//   alias file    a file whose Finder flags have kIsAlias, and every
//                 symbolic link
//   symbolic link a symbolic link
//   invisible     a name beginning with "." or Finder flags with kIsInvisible
//   volume        a mount point: "/", a folder that the system marks as a
//                 mount root, or one on another device than its parent
// Type and creator: the Finder information (Carbon/XForkStore.h); for a
// package without them, its package information (CFBundlePackageType and
// CFBundleSignature, or PkgInfo), 'APPL' for an application without a type.
// Extension: the text after the name's last dot (none for a leading dot).
// Icon file name: a bundle's CFBundleIconFile. kindID is always 0.
//
// Applications are the bundles in the application folders of NSWorkspace
// (AppKit/NSWorkspace.h). An application claims an item through an entry of
// CFBundleDocumentTypes whose role is in the roles asked for ("Editor",
// "Viewer", "Shell"; no role counts as "Editor"; "None" never claims) and
// whose CFBundleTypeExtensions hold the item's extension (case-insensitive)
// or whose CFBundleTypeOSTypes hold its file type ('fold' for a folder); a
// claim of the extension or type itself wins over "*" and "****", then the
// first application in search order.
//
// Launching starts the application's executable detached from the caller
// (a new session, standard input from /dev/null, standard output and error
// inherited) with the items' paths as arguments. Without
// kLSLaunchNewInstance, a running copy (a process whose location is that
// application) is used instead: it is sent the open-documents (or, with
// kLSLaunchAndPrint, print-documents) event for the items, and brought to
// the front unless kLSLaunchDontSwitch is given. An item that no application
// claims is handed to the desktop's opener (xdg-open) when a display is set.
// kLSLaunchInClassic answers kLSNoClassicEnvironmentErr; the other flags
// (hide, recents, async, start Classic, no params) change nothing here: the
// call never waits for the application to finish starting.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Files.h>
#include <CoreFoundation/CFArray.h>

typedef OptionBits LSItemInfoFlags;
enum : LSItemInfoFlags {
    kLSItemInfoIsPlainFile = 0x00000001,
    kLSItemInfoIsPackage = 0x00000002,
    kLSItemInfoIsApplication = 0x00000004,
    kLSItemInfoIsContainer = 0x00000008,
    kLSItemInfoIsAliasFile = 0x00000010,
    kLSItemInfoIsSymlink = 0x00000020,
    kLSItemInfoIsInvisible = 0x00000040,
    kLSItemInfoIsNativeApp = 0x00000080,
    kLSItemInfoIsClassicApp = 0x00000100,
    kLSItemInfoAppPrefersNative = 0x00000200,
    kLSItemInfoAppPrefersClassic = 0x00000400,
    kLSItemInfoAppIsScriptable = 0x00000800,
    kLSItemInfoIsVolume = 0x00001000,
    kLSItemInfoExtensionIsHidden = 0x00100000,
};

typedef OptionBits LSRequestedInfo;
enum : LSRequestedInfo {
    kLSRequestExtension = 0x00000001,
    kLSRequestTypeCreator = 0x00000002,
    kLSRequestBasicFlagsOnly = 0x00000004,
    kLSRequestAppTypeFlags = 0x00000008,
    kLSRequestAllFlags = 0x00000010,
    kLSRequestIconAndKind = 0x00000020,
    kLSRequestExtensionFlagsOnly = 0x00000040,
    kLSRequestAllInfo = 0xFFFFFFFF,
};

typedef UInt32 LSKindID;

struct X_EXPORT LSItemInfoRecord {
    LSItemInfoFlags flags;
    OSType filetype;
    OSType creator;
    CFStringRef extension;    // owned by the caller when asked for
    CFStringRef iconFileName; // owned by the caller when asked for
    LSKindID kindID;
};
typedef struct LSItemInfoRecord LSItemInfoRecord;

typedef OptionBits LSRolesMask;
enum : LSRolesMask {
    kLSRolesNone = 0x00000001,
    kLSRolesViewer = 0x00000002,
    kLSRolesEditor = 0x00000004,
    kLSRolesShell = 0x00000008,
    kLSRolesAll = 0xFFFFFFFF,
};

enum : OSType { kLSUnknownType = 0, kLSUnknownCreator = 0 };

typedef OptionBits LSLaunchFlags;
enum : LSLaunchFlags {
    kLSLaunchDefaults = 0x00000001,
    kLSLaunchAndPrint = 0x00000002,
    kLSLaunchReserved2 = 0x00000004,
    kLSLaunchReserved3 = 0x00000008,
    kLSLaunchReserved4 = 0x00000010,
    kLSLaunchReserved5 = 0x00000020,
    kLSLaunchDontAddToRecents = 0x00000100,
    kLSLaunchDontSwitch = 0x00000200,
    kLSLaunchNoParams = 0x00000800,
    kLSLaunchAsync = 0x00010000,
    kLSLaunchStartClassic = 0x00020000,
    kLSLaunchInClassic = 0x00040000,
    kLSLaunchNewInstance = 0x00080000,
    kLSLaunchAndHide = 0x00100000,
    kLSLaunchAndHideOthers = 0x00200000,
};

struct X_EXPORT LSLaunchFSRefSpec {
    const FSRef *appRef; // null: each item opens with its default application
    ItemCount numDocs;
    const FSRef *itemRefs;
    const AEDesc *passThruParams; // not used
    LSLaunchFlags launchFlags;
    void *asyncRefCon; // not used
};
typedef struct LSLaunchFSRefSpec LSLaunchFSRefSpec;

struct X_EXPORT LSLaunchURLSpec {
    CFURLRef appURL;     // null: each item opens with its default application
    CFArrayRef itemURLs; // of file URLs, or null
    const AEDesc *passThruParams;
    LSLaunchFlags launchFlags;
    void *asyncRefCon;
};
typedef struct LSLaunchURLSpec LSLaunchURLSpec;

enum : OSStatus {
    kLSAppInTrashErr = -10660,
    kLSUnknownErr = -10810,
    kLSNotAnApplicationErr = -10811,
    kLSNotInitializedErr = -10812,
    kLSDataUnavailableErr = -10813,
    kLSApplicationNotFoundErr = -10814,
    kLSUnknownTypeErr = -10815,
    kLSDataTooOldErr = -10816,
    kLSDataErr = -10817,
    kLSLaunchInProgressErr = -10818,
    kLSNotRegisteredErr = -10819,
    kLSAppDoesNotClaimTypeErr = -10820,
    kLSAppDoesNotSupportSchemeErr = -10821,
    kLSServerCommunicationErr = -10822,
    kLSCannotSetInfoErr = -10823,
    kLSNoRegistrationInfoErr = -10824,
    kLSIncompatibleSystemVersionErr = -10825,
    kLSNoLaunchPermissionErr = -10826,
    kLSNoExecutableErr = -10827,
    kLSNoClassicEnvironmentErr = -10828,
    kLSMultipleSessionsNotSupportedErr = -10829,
};

CF_EXTERN_C_BEGIN
// Fills the fields that whichInfo asks for and zeroes the others. fnfErr for
// a missing item, paramErr for null arguments, kLSDataUnavailableErr for a
// URL that is not a file URL.
CF_EXPORT OSStatus LSCopyItemInfoForRef(const FSRef *inItemRef, LSRequestedInfo inWhichInfo,
                                        LSItemInfoRecord *outItemInfo);
CF_EXPORT OSStatus LSCopyItemInfoForURL(CFURLRef inURL, LSRequestedInfo inWhichInfo, LSItemInfoRecord *outItemInfo);

// The application for an item and roles; an application item is its own.
// kLSApplicationNotFoundErr when none claims it. Either output may be null;
// the URL is owned by the caller.
CF_EXPORT OSStatus LSGetApplicationForItem(const FSRef *inItemRef, LSRolesMask inRoleMask, FSRef *outAppRef,
                                           CFURLRef *outAppURL);
// For a file URL as LSGetApplicationForItem; for another URL the application
// whose CFBundleURLTypes list its scheme.
CF_EXPORT OSStatus LSGetApplicationForURL(CFURLRef inURL, LSRolesMask inRoleMask, FSRef *outAppRef,
                                          CFURLRef *outAppURL);
// The first application in search order that matches every criterion given
// (creator kLSUnknownCreator, a null identifier and a null name match any):
// CFBundleSignature (or PkgInfo), CFBundleIdentifier (case-insensitive), the
// bundle's file name with or without ".app". paramErr when none is given.
CF_EXPORT OSStatus LSFindApplicationForInfo(OSType inCreator, CFStringRef inBundleID, CFStringRef inName,
                                            FSRef *outAppRef, CFURLRef *outAppURL);

// Opens the item with its default application (an application is launched).
CF_EXPORT OSStatus LSOpenFSRef(const FSRef *inRef, FSRef *outLaunchedRef);
CF_EXPORT OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef *outLaunchedURL);
// The launch requests (see above). The launched application's location is
// stored when asked for (for several applications, the last one).
CF_EXPORT OSStatus LSOpenFromRefSpec(const LSLaunchFSRefSpec *inLaunchSpec, FSRef *outLaunchedRef);
CF_EXPORT OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec *inLaunchSpec, CFURLRef *outLaunchedURL);
CF_EXTERN_C_END
