// CFBundle: folders in the standard layout (Contents/Info.plist,
// Contents/MacOS/<executable>, Contents/Resources with <language>.lproj
// folders), and plain folders. A bundle is made once per folder and lives for
// the rest of the process, so pointers into its loaded code stay valid.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN
CF_EXPORT extern const CFStringRef kCFBundleInfoDictionaryVersionKey;
CF_EXPORT extern const CFStringRef kCFBundleExecutableKey;
CF_EXPORT extern const CFStringRef kCFBundleIdentifierKey;
CF_EXPORT extern const CFStringRef kCFBundleVersionKey;
CF_EXPORT extern const CFStringRef kCFBundleDevelopmentRegionKey;
CF_EXPORT extern const CFStringRef kCFBundleNameKey;
CF_EXPORT extern const CFStringRef kCFBundleLocalizationsKey;

CF_EXPORT CFTypeID CFBundleGetTypeID(void);

// Not owned. The bundle that holds the running executable (X.app for
// X.app/Contents/MacOS/name), or the executable's folder otherwise.
CF_EXPORT CFBundleRef CFBundleGetMainBundle(void);
// Not owned; among the bundles made so far and the main bundle.
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
// Owned array of every bundle made so far, the main bundle first.
CF_EXPORT CFArrayRef CFBundleCopyAllBundles(void);

// Owned; null for a missing path or a plain file. The same object (with one
// more reference) for the same folder each time.
CF_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

CF_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// Not owned; null when the bundle has no information property list.
CF_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
// Not owned: InfoPlist.strings of the preferred localization, or null.
CF_EXPORT CFDictionaryRef CFBundleGetLocalInfoDictionary(CFBundleRef bundle);
// Not owned; the localized value when there is one.
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CF_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// CFBundleVersion in the "1.2.3" form packed as major (8 bits), minor
// (4 bits), bug fix (4 bits) in the high 16 bits; 0 when absent.
CF_EXPORT UInt32 CFBundleGetVersionNumber(CFBundleRef bundle);
CF_EXPORT CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle);

// Owned URLs; null when the item does not exist (the folders of the layout
// are answered whether or not they exist).
CF_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName);
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopySharedSupportURL(CFBundleRef bundle);

// Four-character codes from CFBundlePackageType / CFBundleSignature, or from
// Contents/PkgInfo; '????' for what is absent.
CF_EXPORT void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32 *packageType, UInt32 *packageCreator);
// The same for a folder, without making a bundle; false when neither the
// information property list nor PkgInfo gives a type.
CF_EXPORT Boolean CFBundleGetPackageInfoInDirectory(CFURLRef url, UInt32 *packageType, UInt32 *packageCreator);

// Resources. The type may be null when the name holds the extension; the
// subfolder may be null. Search order: Resources/<subfolder>, then the lproj
// folders of the preferred localizations, of the development region, then
// any other lproj folder.
CF_EXPORT CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                           CFStringRef subDirName);
// Resources/<subfolder> first, then the lproj folder of that localization.
CF_EXPORT CFURLRef CFBundleCopyResourceURLForLocalization(CFBundleRef bundle, CFStringRef resourceName,
                                                          CFStringRef resourceType, CFStringRef subDirName,
                                                          CFStringRef localizationName);
// Owned array of URLs, sorted by name within each folder; a null type means
// every file. The unlocalized ones first, then those of the preferred
// localization (or the given one) whose names are not taken yet.
CF_EXPORT CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType,
                                                    CFStringRef subDirName);
CF_EXPORT CFArrayRef CFBundleCopyResourceURLsOfTypeForLocalization(CFBundleRef bundle, CFStringRef resourceType,
                                                                   CFStringRef subDirName,
                                                                   CFStringRef localizationName);
// The same search for a folder without making a bundle.
CF_EXPORT CFURLRef CFBundleCopyResourceURLInDirectory(CFURLRef bundleURL, CFStringRef resourceName,
                                                      CFStringRef resourceType, CFStringRef subDirName);

// Owned: the names of the *.lproj folders (and of CFBundleLocalizations).
CF_EXPORT CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle);
// Owned: the entries of the array ordered by the user's languages (the
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG variables; "de_DE.UTF-8" stands for
// de_DE, then de). "German" and "de" style names match each other. Falls back
// to the main bundle's development region, then English, then the first
// entry: never empty for a non-empty array.
CF_EXPORT CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);
// The same with the given preference list in place of the user's.
CF_EXPORT CFArrayRef CFBundleCopyLocalizationsForPreferences(CFArrayRef locArray, CFArrayRef prefArray);

// Owned: the value of the key in the strings table (null or "" means
// "Localizable") of the preferred localization (or of the development
// region, never of another); the value when the key is missing, the key
// when the value is null or empty too.
CF_EXPORT CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                                  CFStringRef tableName);

// Code. Loading opens the executable with dlopen (RTLD_NOW | RTLD_LOCAL);
// the main bundle's code is always loaded. Unloading leaves the code in
// place: classes registered by it stay valid.
CF_EXPORT Boolean CFBundleLoadExecutable(CFBundleRef bundle);
CF_EXPORT Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
CF_EXPORT void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed, then looks the symbol up; null when absent.
CF_EXPORT void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
CF_EXPORT void CFBundleGetFunctionPointersForNames(CFBundleRef bundle, CFArrayRef functionNames, void *ftbl[]);
CF_EXPORT void *CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

// The bundle as a plug-in when its information registers factories, or null.
CF_EXPORT CFPlugInRef CFBundleGetPlugIn(CFBundleRef bundle);

// Not owned: the bundle whose loaded object file holds the address
// (…/X.bundle/Contents/MacOS/X gives X.bundle); the main bundle for the main
// executable and for code outside any bundle; null for a null address.
CF_EXPORT CFBundleRef XCFBundleGetBundleForAddress(const void *address);
CF_EXTERN_C_END

#define CFCopyLocalizedString(key, comment) CFBundleCopyLocalizedString(CFBundleGetMainBundle(), (key), (key), NULL)
#define CFCopyLocalizedStringFromTable(key, tbl, comment)                                                              \
    CFBundleCopyLocalizedString(CFBundleGetMainBundle(), (key), (key), (tbl))
#define CFCopyLocalizedStringFromTableInBundle(key, tbl, bundle, comment)                                              \
    CFBundleCopyLocalizedString((bundle), (key), (key), (tbl))
#define CFCopyLocalizedStringWithDefaultValue(key, tbl, bundle, value, comment)                                        \
    CFBundleCopyLocalizedString((bundle), (key), (value), (tbl))
