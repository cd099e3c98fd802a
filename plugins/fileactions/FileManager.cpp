#include "FileManager.h"

#include "FMBundle.h"
#include "FMProcessHandler.h"

#include <AppKit/NSWorkspace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <random>

CFileManager FileManager;

namespace {

NSString *placeholderAppDir() { return XSTR("__APPDIR__"); }
NSString *placeholderLang() { return XSTR("__LANG__"); }
NSString *placeholderLproj() { return XSTR("__LPROJ__"); }

// An octal number at the start of the text; 0 when it does not start with an
// octal digit.
UInt32 octalValue(id value) {
    std::string text;
    if (auto *s = XCast<NSString>(value))
        text = s->utf8();
    else if (auto *n = XCast<NSNumber>(value))
        text = n->stringValue()->utf8();
    if (text.empty() || text[0] < '0' || text[0] > '7') return 0;
    return static_cast<UInt32>(std::strtoul(text.c_str(), nullptr, 8));
}

int integerValue(id value) {
    if (auto *n = XCast<NSNumber>(value)) return n->intValue();
    if (auto *s = XCast<NSString>(value)) return s->intValue();
    return 0;
}

bool booleanValue(id value) {
    if (auto *n = XCast<NSNumber>(value)) return n->boolValue();
    if (auto *s = XCast<NSString>(value)) return s->boolValue();
    return false;
}

// A name beside the destination that nothing has yet.
NSString *temporarySibling(NSString *destination) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSString *folder = destination->stringByDeletingLastPathComponent();
    NSString *name = destination->lastPathComponent();
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        NSString *candidate = folder->stringByAppendingPathComponent(
            NSString::stringWithFormat(".%@.fileactions-%08x", name, static_cast<unsigned>(random())));
        if (!fm->fileAttributesAtPath(candidate, NO)) return candidate;
    }
    return nullptr;
}

} // namespace

CFileManager::CFileManager() : handler(nullptr), preferences(nullptr) {}

CFileManager::~CFileManager() {
    // Runs at the end of the process, after the thread's autorelease pools
    // are gone; releasing these two autoreleases nothing.
    XRelease(preferences);
    preferences = nullptr;
    XRelease(handler);
    handler = nullptr;
}

NSDictionary *CFileManager::GetPreferences() {
    if (!preferences) {
        rt::AutoreleasePool pool;
        NSBundle *bundle = FMBundle::pluginBundle();
        NSString *path = bundle ? bundle->pathForResource(XSTR("Preferences.plist"), nullptr) : nullptr;
        preferences = path ? NSDictionary::alloc()->initWithContentsOfFile(path) : nullptr;
        if (!preferences) NSLog("%@: failed to load 'Preferences.plist'.", FMBundle::pluginBundleName());
    }
    return preferences;
}

NSString *CFileManager::GetKVXLanguage() {
    const char *language = std::getenv("Zv_language");
    if (NSString *value = language ? NSString::stringWithUTF8String(language) : nullptr) return value;
    NSLog("%@: failed to get KVX language. [%s] (use \"EN\")", FMBundle::pluginBundleName(),
          language ? language : "(NULL)");
    return XSTR("EN");
}

NSString *CFileManager::GetLanguageResourceName() {
    NSDictionary *prefs = GetPreferences();
    NSString *language = GetKVXLanguage();
    auto *table = prefs ? XCast<NSDictionary>(prefs->objectForKey(XSTR("LANG-LPROJ"))) : nullptr;
    if (auto *name = table ? XCast<NSString>(table->objectForKey(language)) : nullptr) return name;
    NSLog("%@: failed to convert KVX language to resource name.", FMBundle::pluginBundleName());
    return NSString::string();
}

NSString *CFileManager::PathComponentsConvertToPath(NSArray *components) {
    NSString *path = NSString::string();
    if (components) {
        for (id element : *components) {
            auto *component = XCast<NSString>(element);
            if (!component) continue;
            if (component->isEqualToString(placeholderAppDir())) {
                NSString *app = NSBundle::mainBundle()->bundlePath();
                component = app ? app->stringByDeletingLastPathComponent() : NSString::string();
            } else if (component->isEqualToString(placeholderLang())) {
                component = GetKVXLanguage();
            } else if (component->isEqualToString(placeholderLproj())) {
                component = GetLanguageResourceName();
            }
            path = path->stringByAppendingPathComponent(component);
        }
    }
    return path->stringByStandardizingPath();
}

NSMutableArray *CFileManager::GetFileOpenPreferences() {
    NSDictionary *prefs = GetPreferences();
    auto *list = prefs ? XCast<NSArray>(prefs->objectForKey(XSTR("FileOpen"))) : nullptr;
    if (!list) return nullptr;
    auto *paths = XAutorelease(static_cast<NSMutableArray *>(list->mutableCopy()));
    for (NSUInteger i = 0; i < paths->count(); ++i)
        paths->replaceObjectAtIndex(i, PathComponentsConvertToPath(XCast<NSArray>(paths->objectAtIndex(i))));
    return paths;
}

NSMutableArray *CFileManager::GetFileCopyPreferences() {
    NSDictionary *prefs = GetPreferences();
    auto *list = prefs ? XCast<NSArray>(prefs->objectForKey(XSTR("FileCopy"))) : nullptr;
    if (!list) return nullptr;
    auto *entries = XAutorelease(static_cast<NSMutableArray *>(list->mutableCopy()));
    for (NSUInteger i = 0; i < entries->count(); ++i) {
        auto *entry = XCast<NSDictionary>(entries->objectAtIndex(i));
        if (!entry) continue;
        rt::Owned<NSMutableDictionary *> resolved(static_cast<NSMutableDictionary *>(entry->mutableCopy()));
        resolved->setObject(PathComponentsConvertToPath(XCast<NSArray>(entry->objectForKey(XSTR("source")))),
                            XSTR("source"));
        resolved->setObject(PathComponentsConvertToPath(XCast<NSArray>(entry->objectForKey(XSTR("destination")))),
                            XSTR("destination"));
        entries->replaceObjectAtIndex(i, resolved.get());
    }
    return entries;
}

Boolean CFileManager::ExecuteCopy() {
    rt::AutoreleasePool pool;
    NSFileManager *fm = NSFileManager::defaultManager();
    Boolean all = true;
    NSMutableArray *entries = GetFileCopyPreferences();
    if (!entries) return all;
    for (id item : *entries) {
        auto *entry = XCast<NSDictionary>(item);
        if (!entry) continue;
        auto *source = XCast<NSString>(entry->objectForKey(XSTR("source")));
        auto *destination = XCast<NSString>(entry->objectForKey(XSTR("destination")));
        if (!source || source->length() == 0 || !fm->fileExistsAtPath(source)) continue;
        if (!destination || destination->length() == 0 ||
            !fm->fileExistsAtPath(destination->stringByDeletingLastPathComponent()))
            continue;
        Boolean replace = booleanValue(entry->objectForKey(XSTR("replace")));
        auto *permissions = XCast<NSDictionary>(entry->objectForKey(XSTR("permissions")));
        if (!CopyEntry(source, destination, replace, permissions)) all = false;
    }
    return all;
}

Boolean CFileManager::CopyEntry(NSString *source, NSString *destination, Boolean replace, NSDictionary *permissions) {
    NSFileManager *fm = NSFileManager::defaultManager();
    if (replace && fm->fileExistsAtPath(destination)) return CopyReplacing(source, destination, permissions);
    FMProcessHandler *h = GetCopyProcessHandler(permissions);
    Boolean copied = fm->copyPath(source, destination, h);
    if (!copied) NSLog("%@: failed to copy '%@' to '%@'.", FMBundle::pluginBundleName(), source, destination);
    if (h) h->fileManagerWillProcessPath(fm, nullptr);
    return copied;
}

// The old destination goes only once the new copy is complete: the copy is
// made under a hidden name beside it and then swapped into its place.
Boolean CFileManager::CopyReplacing(NSString *source, NSString *destination, NSDictionary *permissions) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSString *name = FMBundle::pluginBundleName();
    FMProcessHandler *h = GetCopyProcessHandler(permissions);
    NSString *copy = temporarySibling(destination);
    Boolean copied = copy && fm->copyPath(source, copy, h);
    if (h) h->fileManagerWillProcessPath(fm, nullptr);
    if (!copied) {
        NSLog("%@: failed to copy '%@' to '%@'.", name, source, destination);
        if (copy && fm->fileAttributesAtPath(copy, NO)) fm->removeFileAtPath(copy, nullptr);
        return false;
    }
    if (!fm->exchangeItemAtPath(copy, destination)) {
        NSLog("%@: failed to remove '%@'.", name, destination);
        NSLog("%@: failed to copy '%@' to '%@'.", name, source, destination);
        fm->removeFileAtPath(copy, nullptr);
        return false;
    }
    // The old destination now has the hidden name.
    if (!fm->removeFileAtPath(copy, nullptr)) {
        NSLog("%@: failed to remove '%@'.", name, copy);
        return false;
    }
    return true;
}

Boolean CFileManager::ExecuteOpen() {
    rt::AutoreleasePool pool;
    NSFileManager *fm = NSFileManager::defaultManager();
    Boolean all = true;
    NSMutableArray *paths = GetFileOpenPreferences();
    if (!paths) return all;
    for (id item : *paths) {
        auto *path = XCast<NSString>(item);
        if (!path || !fm->fileExistsAtPath(path)) continue;
        if (!NSWorkspace::sharedWorkspace()->openFile(path)) {
            NSLog("%@: failed to open '%@'.", FMBundle::pluginBundleName(), path);
            all = false;
        }
    }
    return all;
}

FMProcessHandler *CFileManager::GetCopyProcessHandler(NSDictionary *permissions) {
    if (!permissions) return nullptr;
    if (!handler) handler = FMProcessHandler::alloc();
    handler->setPermissions(octalValue(permissions->objectForKey(XSTR("value"))),
                            integerValue(permissions->objectForKey(XSTR("type"))));
    return handler;
}
