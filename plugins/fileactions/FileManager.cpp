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

// A hidden name beside the destination that nothing has yet. It does not
// contain the destination's name, so that it fits wherever that name fits.
NSString *stagingPathBeside(NSString *destination) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSString *folder = destination->stringByDeletingLastPathComponent();
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        NSString *candidate = folder->stringByAppendingPathComponent(
            NSString::stringWithFormat(".fileactions-%08x", static_cast<unsigned>(random())));
        if (!fm->fileAttributesAtPath(candidate, NO)) return candidate;
    }
    return nullptr;
}

} // namespace

// Stands in for the permission handler while a replacing copy is made under a
// hidden name. It keeps the items that the copy reports, named as they will be
// once the copy is in place, and hands errors to the handler with those names:
// the handler sees the copy as if it had been made at the destination.
class FMStagedCopyRelay : public NSObject {
    X_OBJECT_NOALLOC(FMStagedCopyRelay, NSObject)
  public:
    FMStagedCopyRelay(FMProcessHandler *handler, NSString *staging, NSString *destination)
        : handler_(XRetain(handler)), staging_(XRetain(staging)), destination_(XRetain(destination)),
          items_(NSMutableArray::alloc()->init()) {}

    void willProcess(NSFileManager *, NSString *path) {
        if (path) items_->addObject(atDestination(path));
    }

    BOOL shouldProceed(NSFileManager *manager, NSDictionary *errorInfo) {
        rt::AutoreleasePool pool;
        NSMutableDictionary *info = NSMutableDictionary::dictionary();
        if (errorInfo)
            for (const auto &entry : *errorInfo) {
                id value = entry.valueObject();
                if (auto *path = XCast<NSString>(value)) value = atDestination(path);
                info->setObject(value, entry.keyObject());
            }
        return handler_->fileManagerShouldProceedAfterError(manager, info);
    }

    // Tells the handler the items in the order the copy reported them, now
    // that they are at the destination.
    void replay(NSFileManager *manager) {
        for (id item : *items_)
            handler_->fileManagerWillProcessPath(manager, XCast<NSString>(item));
    }

  protected:
    ~FMStagedCopyRelay() override {
        XRelease(items_);
        XRelease(destination_);
        XRelease(staging_);
        XRelease(handler_);
    }

  private:
    NSString *atDestination(NSString *path) const {
        if (path->isEqualToString(staging_)) return destination_;
        NSString *prefix = staging_->stringByAppendingString(XSTR("/"));
        if (!path->hasPrefix(prefix)) return path;
        return destination_->stringByAppendingString(path->substringFromIndex(staging_->length()));
    }

    FMProcessHandler *handler_;
    NSString *staging_;
    NSString *destination_;
    NSMutableArray *items_;
};

X_IMPLEMENT_CLASS(FMStagedCopyRelay, NSObject,
                  X_METHOD("fileManager:willProcessPath:", &FMStagedCopyRelay::willProcess),
                  X_METHOD("fileManager:shouldProceedAfterError:", &FMStagedCopyRelay::shouldProceed))

CFileManager::CFileManager() : handler(nullptr), preferences(nullptr) {}

CFileManager::~CFileManager() {
    rt::AutoreleasePool pool;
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
    if (replace && fm->fileExistsAtPath(destination)) {
        if (fm->isDeletableFileAtPath(destination)) return CopyReplacing(source, destination, permissions);
        // Its folder cannot be changed: the copy below fails on it.
        NSLog("%@: failed to remove '%@'.", FMBundle::pluginBundleName(), destination);
    }
    FMProcessHandler *h = GetCopyProcessHandler(permissions);
    Boolean copied = fm->copyPath(source, destination, h);
    if (!copied) NSLog("%@: failed to copy '%@' to '%@'.", FMBundle::pluginBundleName(), source, destination);
    if (h) h->fileManagerWillProcessPath(fm, nullptr);
    return copied;
}

// The old destination goes only once the new copy is complete: the copy is
// made under a hidden name beside it and then swapped into its place. The
// handler is told the items at the destination once they are there.
Boolean CFileManager::CopyReplacing(NSString *source, NSString *destination, NSDictionary *permissions) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSString *name = FMBundle::pluginBundleName();
    FMProcessHandler *h = GetCopyProcessHandler(permissions);
    NSString *staging = stagingPathBeside(destination);
    rt::Owned<FMStagedCopyRelay *> relay(h && staging ? new FMStagedCopyRelay(h, staging, destination) : nullptr);
    Boolean copied = staging && fm->copyPath(source, staging, relay.get());
    Boolean placed = copied && fm->exchangeItemAtPath(staging, destination);
    if (!copied) {
        NSLog("%@: failed to copy '%@' to '%@'.", name, source, destination);
    } else if (!placed) {
        NSLog("%@: failed to remove '%@'.", name, destination);
        NSLog("%@: failed to copy '%@' to '%@'.", name, source, destination);
    } else if (relay) {
        relay->replay(fm);
    }
    if (h) h->fileManagerWillProcessPath(fm, nullptr);
    // What the hidden name holds now: an incomplete copy, or the old destination.
    if (staging && fm->fileAttributesAtPath(staging, NO) && !fm->removeFileAtPath(staging, nullptr)) {
        NSLog("%@: failed to remove '%@'.", name, staging);
        return false;
    }
    return placed;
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
