// FileActions' controller: its preferences with their path placeholders, and
// the copies and openings they configure.
#pragma once

#include "FMProcessHandler.h"

#include <CoreFoundation/MacTypes.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

class CFileManager {
  public:
    CFileManager();
    ~CFileManager();
    CFileManager(const CFileManager &) = delete;
    CFileManager &operator=(const CFileManager &) = delete;

    // "Preferences.plist" of the plug-in bundle, loaded once; nil (and logged)
    // while it cannot be loaded.
    NSDictionary *GetPreferences();
    // "Zv_language", or "EN".
    NSString *GetKVXLanguage();
    // The localization folder of the language in "LANG-LPROJ", or "".
    NSString *GetLanguageResourceName();
    // The path of a component list with "__APPDIR__", "__LANG__" and
    // "__LPROJ__" replaced, standardized.
    NSString *PathComponentsConvertToPath(NSArray *components);
    // Autoreleased: "FileOpen" as paths, nil when absent.
    NSMutableArray *GetFileOpenPreferences();
    // Autoreleased: "FileCopy" with "source" and "destination" as paths, nil
    // when absent.
    NSMutableArray *GetFileCopyPreferences();

    // The configured copies and openings; true when every one of them worked.
    Boolean ExecuteCopy();
    Boolean ExecuteOpen();
    // The shared handler set up for the permissions, or nil without them.
    FMProcessHandler *GetCopyProcessHandler(NSDictionary *permissions);

  private:
    Boolean CopyEntry(NSString *source, NSString *destination, Boolean replace, NSDictionary *permissions);
    Boolean CopyReplacing(NSString *source, NSString *destination, NSDictionary *permissions);
    // The path of a component list; collapsed tells whether a placeholder
    // that could not be filled makes it name another item.
    NSString *ResolvePath(NSArray *components, bool &collapsed);
    NSString *UsablePath(NSArray *components);

    rt::Owned<FMProcessHandler *> handler;
    rt::Owned<NSDictionary *> preferences;
};

// The plug-in's one controller, alive from the loading of the bundle to the
// end of the process.
extern CFileManager FileManager;
