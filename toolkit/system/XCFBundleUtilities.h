// Folders and files of a bundle, bundles found by path, reference or special
// folder, and a bundle's localized strings. A null bundle argument means the
// main bundle where noted. Copy and Create results are released with
// CFRelease.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <CoreFoundation/CFBundle.h>

CF_EXTERN_C_BEGIN

// The folder that holds the bundle (null = main).
CFURLRef CFBundleCopyDirectoryURL(CFBundleRef bundle);
// That folder, the executable's folder, or the resources folder, with the
// component appended; the folder itself for a null component.
CFURLRef CFBundleCopyDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component, Boolean isDirectory);
CFURLRef CFBundleCopyExecutableDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component,
                                                                  Boolean isDirectory);
CFURLRef CFBundleCopyResourcesDirectoryURLAppendingPathComponent(CFBundleRef bundle, CFStringRef component,
                                                                 Boolean isDirectory);

CFBundleRef CFBundleCreateFromFSRef(const FSRef *ref);
CFBundleRef CFBundleCreateFromPOSIXPath(CFStringRef path);
// The bundle called name in the folder of the bundle's executable (null = main).
CFBundleRef CFBundleCreateFromBundleExecutableDirectory(CFBundleRef bundle, CFStringRef name);
CFBundleRef CFBundleCreateWithFindFolder(SInt16 where, OSType folderType, CFStringRef name);

Boolean CFBundleGetExecutableFSRef(CFBundleRef bundle, FSRef *out);
Boolean CFBundleGetResourceFSRef(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subfolder,
                                 FSRef *out);

// The special folder (FSFindFolder) with the component appended.
CFURLRef CFURLCreateWithFindFolder(SInt16 where, OSType folderType, Boolean create, CFStringRef component,
                                   Boolean isDirectory);

// The strings table "<table>.strings" of the localization, as read (not
// checked to be a dictionary).
CFDictionaryRef CFBundleCopyStringsDictionaryForLocalization(CFBundleRef bundle, CFStringRef table,
                                                             CFStringRef localization);
// The key's value in the table; else the default, "" for a null default.
// A null key gives the default (null for a null default).
CFStringRef CFBundleCopyStringForLocalization(CFBundleRef bundle, CFStringRef key, CFStringRef defaultValue,
                                              CFStringRef table, CFStringRef localization);

CF_EXTERN_C_END
