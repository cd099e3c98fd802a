// DocumentShow's controller: the documents of "Preferences.plist" shown in the
// installation's language and region through PagoraLib's DisplayDocument.
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

// DisplayDocument of PagoraLib: (interface file name, document path) → 1 for
// Continue, 0 for Quit.
typedef Boolean (*DisplayDocumentFunction)(CFStringRef nibName, CFStringRef documentPath);

class CPagoraController {
  public:
    CPagoraController();
    ~CPagoraController();
    CPagoraController(const CPagoraController &) = delete;
    CPagoraController &operator=(const CPagoraController &) = delete;

    // The codes of "Zv_region" and "Zv_language" ("INT" and "EN" when unset).
    NSString *GetRegion();
    NSString *GetLanguage();
    // The document for a base name: region folder before language folder, and
    // .rtfd before .rtf before .txt in each; nil when there is none, or when
    // the name, language or region is not a single path component.
    NSString *GetDocumentPath(NSString *name);
    // Shows one document; true: go on.
    bool ExecuteDisplayForName(NSString *name);
    // Shows every document of "DisplayFile"; stops after Quit on the
    // "ContinueFile" one.
    void ExecuteDisplay();
    bool Continue() const { return fContinue; }

  private:
    NSString *Code(rt::Owned<NSString *> &cache, const char *variable, NSString *fallback, const char *message);

    rt::Owned<CFDictionaryRef> fPreferences;
    DisplayDocumentFunction fDisplayDocument = nullptr;
    bool fContinue = true;
    rt::Owned<NSString *> fLanguage;
    rt::Owned<NSString *> fRegion;
};
