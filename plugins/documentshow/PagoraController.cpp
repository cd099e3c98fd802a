/*
 * Loads the preferences and PagoraLib's display function once, in the constructor, then shows the
 * configured documents by name. ExecuteDisplay passes each usable name to ExecuteDisplayForName,
 * which forms the window's name from the language and has GetDocumentPath find the file. The
 * answer for the "ContinueFile" name ends up in fContinue, so Continue is to be read after
 * ExecuteDisplay. Missing preferences, function or document are logged and do not stop the object
 * from being used.
 */
#include "PagoraController.h"

#include "PagoraBundle.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstdlib>

namespace {

// A name that joins onto a folder as exactly one component.
bool isComponent(const NSString *name) {
    // Codes from the environment and names from the preferences become path parts: "EN" passes,
    // while null, "", ".." and "a/b" are refused.
    return name && name->length() && !name->isEqualToString(XSTR(".")) && !name->isEqualToString(XSTR("..")) &&
           name->rangeOfString(XSTR("/")).location == NSNotFound;
}

bool exists(NSString *path) { return NSFileManager::defaultManager()->fileExistsAtPath(path); }

} // namespace

// Reports no failure to its caller: what cannot be loaded stays empty, and the display methods
// test for it.
CPagoraController::CPagoraController() {
    rt::AutoreleasePool pool;
    NSBundle *plugin = PagoraBundle::pluginBundle();
    NSString *preferences =
        plugin ? plugin->bundlePath()->stringByAppendingPathComponent(XSTR("Preferences.plist")) : nil;
    NSDictionary *read = preferences ? NSDictionary::dictionaryWithContentsOfFile(preferences) : nil;
    if (read)
        fPreferences = rt::retained(XToCF<CFDictionaryRef>(read));
    else
        NSLog("%@: failed to get preferences.", PagoraBundle::pluginBundleName());

    NSString *executable = plugin ? plugin->executablePath() : nil;
    // PagoraLib lies in the same folder as the plug-in's executable.
    NSString *library =
        executable
            ? executable->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(XSTR("PagoraLib.bundle"))
            : nil;
    if (library) {
        rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(library),
                                                              kCFURLPOSIXPathStyle, true));
        // Never released: PagoraLib stays loaded.
        CFBundleRef bundle = url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr;
        if (bundle)
            fDisplayDocument = reinterpret_cast<DisplayDocumentFunction>(
                CFBundleGetFunctionPointerForName(bundle, CFSTR("DisplayDocument")));
    }
    if (!fDisplayDocument) NSLog("%@: failed to get library function.", PagoraBundle::pluginBundleName());
}

// The members are reset by hand so that what they autorelease lands in this pool; their own
// destructors run only after it is gone.
CPagoraController::~CPagoraController() {
    rt::AutoreleasePool pool;
    fPreferences.reset();
    fLanguage.reset();
    fRegion.reset();
}

// Reads the variable once and caches the code, the fallback included, so an unset variable is
// logged a single time. Text that is not valid UTF-8 gives an empty string, which is not cached
// and which isComponent later refuses.
NSString *CPagoraController::Code(rt::Owned<NSString *> &cache, const char *variable, NSString *fallback,
                                  const char *message) {
    if (cache) return cache.get();
    const char *value = std::getenv(variable);
    if (!value) NSLog(message, PagoraBundle::pluginBundleName(), "(NULL)");
    NSString *code = value ? NSString::stringWithUTF8String(value) : fallback;
    if (!code) return XSTR("");
    cache.assign(code);
    return code;
}

NSString *CPagoraController::GetRegion() {
    return Code(fRegion, "Zv_region", XSTR("INT"), "%@: failed to get KVX region. [%s]");
}

NSString *CPagoraController::GetLanguage() {
    return Code(fLanguage, "Zv_language", XSTR("EN"), "%@: failed to get KVX language. [%s]");
}

// For "License" with EN and INT the first try is "_documents/EN/INT/License.rtfd", and the last is
// "_documents/EN/License.txt".
NSString *CPagoraController::GetDocumentPath(NSString *name) {
    NSString *language = GetLanguage();
    NSBundle *main = NSBundle::mainBundle();
    NSString *resources = main ? main->resourcePath() : nil;
    if (!resources || !isComponent(language)) return nil;
    NSString *languageFolder =
        resources->stringByAppendingPathComponent(XSTR("_documents"))->stringByAppendingPathComponent(language);
    if (!exists(languageFolder)) return nil;
    // The region is asked for only once the language has its folder.
    NSString *region = GetRegion();
    if (!isComponent(name)) return nil;
    // An unusable region only drops the first folder; the language folder is still searched.
    NSString *folders[2] = {isComponent(region) ? languageFolder->stringByAppendingPathComponent(region) : nil,
                            languageFolder};
    for (NSString *folder : folders) {
        if (!folder) continue;
        for (const char *format : {"%@.rtfd", "%@.rtf", "%@.txt"}) {
            NSString *path = folder->stringByAppendingPathComponent(NSString::stringWithFormat(format, name));
            if (exists(path)) return path;
        }
    }
    return nil;
}

bool CPagoraController::ExecuteDisplayForName(NSString *name) {
    // "License" in English asks for the window "License_EN.nib".
    NSString *window = NSString::stringWithFormat("%@_%@.nib", name, GetLanguage());
    NSString *document = GetDocumentPath(name);
    if (!window || !document) {
        NSLog("%@: failed to find document '%@'.", PagoraBundle::pluginBundleName(), name);
        return true;
    }
    if (!fDisplayDocument) {
        // Shown to nobody: a deciding document is not agreed to.
        NSDictionary *preferences = XBridge<NSDictionary>(fPreferences.get());
        NSString *deciding = preferences ? XCast<NSString>(preferences->objectForKey(XSTR("ContinueFile"))) : nil;
        return !(deciding && deciding->isEqualToString(name));
    }
    return fDisplayDocument(XToCF<CFStringRef>(window), XToCF<CFStringRef>(document)) != 0;
}

void CPagoraController::ExecuteDisplay() {
    rt::AutoreleasePool pool;
    // Set again on each run, so an earlier Quit does not carry over.
    fContinue = true;
    NSDictionary *preferences = XBridge<NSDictionary>(fPreferences.get());
    if (!preferences) return;
    NSArray *names = XCast<NSArray>(preferences->objectForKey(XSTR("DisplayFile")));
    NSString *deciding = XCast<NSString>(preferences->objectForKey(XSTR("ContinueFile")));
    if (!names) return;
    for (NSUInteger i = 0; i < names->count(); ++i) {
        NSString *name = XCast<NSString>(names->objectAtIndex(i));
        if (!name || name->length() == 0) continue;
        bool answer = ExecuteDisplayForName(name);
        // Only the deciding document's answer counts. With A, B, C listed and B deciding, Quit on
        // A is ignored, while Quit on B clears fContinue and C is not shown.
        if (deciding && deciding->isEqualToString(name)) {
            fContinue = answer;
            if (!answer) break;
        }
    }
}
