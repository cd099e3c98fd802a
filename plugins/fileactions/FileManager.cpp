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

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// What names this process among the processes since the machine started:
// the start of the boot id and the process's id and start time.
struct ProcessMark {
    std::string boot;
    long pid = 0;
    unsigned long long start = 0;
};

std::string bootID() {
    std::string id;
    if (FILE *f = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, f)) id.assign(text, strnlen(text, 8));
        std::fclose(f);
    }
    for (char &c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) c = '0';
    return id.size() == 8 ? id : "00000000";
}

// The start time of a running process (clock ticks since boot), or none.
std::optional<unsigned long long> processStart(long pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
    FILE *f = std::fopen(name, "re");
    if (!f) return std::nullopt;
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // After the command's closing parenthesis: field 3 on; the start is field 22.
    const char *p = static_cast<const char *>(memrchr(text, ')', n));
    if (!p) return std::nullopt;
    unsigned long long start = 0;
    int field = 2;
    for (const char *at = p + 1; *at && field < 22; ++at)
        if (*at == ' ') {
            ++field;
            if (field == 22) start = std::strtoull(at + 1, nullptr, 10);
        }
    if (field != 22) return std::nullopt;
    return start;
}

const ProcessMark &thisProcess() {
    static const ProcessMark mark = [] {
        ProcessMark m;
        m.boot = bootID();
        m.pid = static_cast<long>(::getpid());
        m.start = processStart(m.pid).value_or(0);
        return m;
    }();
    return mark;
}

constexpr char kStagingPrefix[] = ".fileactions-";

// ".fileactions-BOOT-PID-START-RANDOM": short, so that it fits wherever the
// destination's name fits, and naming the process that made it.
std::string stagingName(const ProcessMark &m, unsigned random) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%s-%ld-%llx-%08x", kStagingPrefix, m.boot.c_str(), m.pid, m.start, random);
    return name;
}

// Whether a name beside a destination is a staging copy that an earlier,
// interrupted replace left: one of this plug-in's names, of this user, and
// made by a process that is gone.
bool isLeftover(const std::string &folder, const std::string &name) {
    if (name.compare(0, sizeof kStagingPrefix - 1, kStagingPrefix) != 0) return false;
    char boot[16] = {};
    long pid = 0;
    unsigned long long start = 0;
    unsigned random = 0;
    if (std::sscanf(name.c_str() + sizeof kStagingPrefix - 1, "%8[0-9a-f]-%ld-%llx-%8x", boot, &pid, &start, &random) !=
        4)
        return false;
    ProcessMark maker{boot, pid, start};
    if (stagingName(maker, random) != name) return false;
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    if (maker.boot != thisProcess().boot) return true; // made before the machine started again
    std::optional<unsigned long long> running = processStart(pid);
    return !running || *running != start;
}

// Removes a staging copy whole. A copy of a folder its owner may not change
// (mode 0555) cannot be emptied as it is: its folders are opened to their
// owner first.
bool removeStaging(NSString *staging) {
    NSFileManager *fm = NSFileManager::defaultManager();
    if (fm->removeFileAtPath(staging, nullptr)) return true;
    rt::AutoreleasePool pool;
    NSMutableArray *folders = NSMutableArray::arrayWithObject(staging);
    if (NSArray *inside = fm->subpathsAtPath(staging))
        for (id item : *inside)
            folders->addObject(staging->stringByAppendingPathComponent(XCast<NSString>(item)));
    for (id item : *folders) {
        auto *path = XCast<NSString>(item);
        NSDictionary *attributes = fm->fileAttributesAtPath(path, NO);
        auto *type = attributes ? XCast<NSString>(attributes->objectForKey(NSFileType)) : nullptr;
        auto *mode = attributes ? XCast<NSNumber>(attributes->objectForKey(NSFilePosixPermissions)) : nullptr;
        if (!type || !type->isEqualToString(NSFileTypeDirectory) || !mode) continue;
        fm->changeFileAttributes(
            NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(mode->unsignedLongValue() | 0700),
                                               NSFilePosixPermissions),
            path);
    }
    return fm->removeFileAtPath(staging, nullptr);
}

// Removes what interrupted replaces left in the folder.
void removeLeftovers(NSString *folder) {
    rt::AutoreleasePool pool;
    NSFileManager *fm = NSFileManager::defaultManager();
    const std::string bytes = folder->fileSystemPath();
    NSArray *names = fm->directoryContentsAtPath(folder);
    if (!names) return;
    for (id item : *names) {
        auto *name = XCast<NSString>(item);
        if (!name || !isLeftover(bytes, name->fileSystemPath())) continue;
        NSString *path = folder->stringByAppendingPathComponent(name);
        if (removeStaging(path))
            NSLog("%@: removed '%@' left by an interrupted replace.", FMBundle::pluginBundleName(), path);
        else
            NSLog("%@: failed to remove '%@'.", FMBundle::pluginBundleName(), path);
    }
}

// A hidden name beside the destination that nothing has yet.
NSString *stagingPathBeside(NSString *destination) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSString *folder = destination->stringByDeletingLastPathComponent();
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        NSString *candidate = folder->stringByAppendingPathComponent(
            NSString::stringWithFileSystemPath(stagingName(thisProcess(), static_cast<unsigned>(random()))));
        if (!fm->fileAttributesAtPath(candidate, NO) && errno == ENOENT) return candidate;
    }
    return nullptr;
}

// A placeholder's value fills it when it is one whole path component.
bool fills(NSString *value) { return value && value->length() > 0; }

// Whether an unfilled placeholder at index makes the path name another
// item: with nothing but ".", ".." or empty elements after it, or with a
// ".." anywhere after it, the path would end in the folder the item belongs
// in (or above it).
bool collapses(NSArray *components, NSUInteger index) {
    bool onlyEmpty = true;
    for (NSUInteger i = index + 1; i < components->count(); ++i) {
        auto *c = XCast<NSString>(components->objectAtIndex(i));
        if (!c) continue;
        if (c->isEqualToString(XSTR(".."))) return true;
        if (c->length() > 0 && !c->isEqualToString(XSTR("."))) onlyEmpty = false;
    }
    return onlyEmpty;
}

} // namespace

// Stands in for the permission handler while a replacing copy is made under a
// hidden name. It keeps the items that the copy reports, named as they will be
// once the copy is in place, and hands errors to the handler with those names:
// the handler sees the copy as if it had been made at the destination.
class FMStagedCopyRelay : public NSObject {
    X_OBJECT_NOALLOC(FMStagedCopyRelay, NSObject)
  public:
    static rt::Owned<FMStagedCopyRelay *> make(FMProcessHandler *handler, NSString *staging, NSString *destination) {
        return rt::Owned<FMStagedCopyRelay *>(new FMStagedCopyRelay(handler, staging, destination));
    }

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
        for (id item : *items_.get())
            handler_->fileManagerWillProcessPath(manager, XCast<NSString>(item));
    }

  protected:
    ~FMStagedCopyRelay() override = default;

  private:
    FMStagedCopyRelay(FMProcessHandler *handler, NSString *staging, NSString *destination)
        : handler_(rt::retained(handler)), staging_(rt::retained(staging)), destination_(rt::retained(destination)),
          items_(NSMutableArray::make()) {}

    NSString *atDestination(NSString *path) const {
        if (path->isEqualToString(staging_.get())) return destination_.get();
        NSString *prefix = staging_->stringByAppendingString(XSTR("/"));
        if (!path->hasPrefix(prefix)) return path;
        return destination_->stringByAppendingString(path->substringFromIndex(staging_->length()));
    }

    rt::Owned<FMProcessHandler *> handler_;
    rt::Owned<NSString *> staging_;
    rt::Owned<NSString *> destination_;
    rt::Owned<NSMutableArray *> items_;
};

X_IMPLEMENT_CLASS(FMStagedCopyRelay, NSObject,
                  X_METHOD("fileManager:willProcessPath:", &FMStagedCopyRelay::willProcess),
                  X_METHOD("fileManager:shouldProceedAfterError:", &FMStagedCopyRelay::shouldProceed))

CFileManager::CFileManager() = default;

CFileManager::~CFileManager() {
    // What the preferences and the handler autorelease as they go is drained here.
    rt::AutoreleasePool pool;
    preferences.reset();
    handler.reset();
}

NSDictionary *CFileManager::GetPreferences() {
    if (!preferences) {
        rt::AutoreleasePool pool;
        NSBundle *bundle = FMBundle::pluginBundle();
        NSString *path = bundle ? bundle->pathForResource(XSTR("Preferences.plist"), nullptr) : nullptr;
        if (path) preferences.reset(NSDictionary::alloc()->initWithContentsOfFile(path));
        if (!preferences) NSLog("%@: failed to load 'Preferences.plist'.", FMBundle::pluginBundleName());
    }
    return preferences.get();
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
    bool collapsed = false;
    return ResolvePath(components, collapsed);
}

NSString *CFileManager::ResolvePath(NSArray *components, bool &collapsed) {
    collapsed = false;
    NSString *path = NSString::string();
    if (components) {
        for (NSUInteger i = 0; i < components->count(); ++i) {
            auto *component = XCast<NSString>(components->objectAtIndex(i));
            if (!component) continue;
            bool placeholder = true;
            if (component->isEqualToString(placeholderAppDir())) {
                NSString *app = NSBundle::mainBundle()->bundlePath();
                component = app ? app->stringByDeletingLastPathComponent() : NSString::string();
            } else if (component->isEqualToString(placeholderLang())) {
                component = GetKVXLanguage();
            } else if (component->isEqualToString(placeholderLproj())) {
                component = GetLanguageResourceName();
            } else {
                placeholder = false;
            }
            if (placeholder && !fills(component) && collapses(components, i)) collapsed = true;
            path = path->stringByAppendingPathComponent(component);
        }
    }
    return path->stringByStandardizingPath();
}

// A path for a component list; the empty path, with a log line, for one
// whose unfilled placeholder would make it name another item.
NSString *CFileManager::UsablePath(NSArray *components) {
    bool collapsed = false;
    NSString *path = ResolvePath(components, collapsed);
    if (!collapsed) return path;
    NSLog("%@: skipped '%@': its placeholder could not be filled.", FMBundle::pluginBundleName(),
          components ? components->componentsJoinedByString(XSTR("/")) : NSString::string());
    return NSString::string();
}

NSMutableArray *CFileManager::GetFileOpenPreferences() {
    NSDictionary *prefs = GetPreferences();
    auto *list = prefs ? XCast<NSArray>(prefs->objectForKey(XSTR("FileOpen"))) : nullptr;
    if (!list) return nullptr;
    auto paths = rt::mutableCopyAs<NSMutableArray>(list);
    for (NSUInteger i = 0; i < paths->count(); ++i)
        paths->replaceObjectAtIndex(i, UsablePath(XCast<NSArray>(paths->objectAtIndex(i))));
    return paths.autorelease();
}

NSMutableArray *CFileManager::GetFileCopyPreferences() {
    NSDictionary *prefs = GetPreferences();
    auto *list = prefs ? XCast<NSArray>(prefs->objectForKey(XSTR("FileCopy"))) : nullptr;
    if (!list) return nullptr;
    auto entries = rt::mutableCopyAs<NSMutableArray>(list);
    for (NSUInteger i = 0; i < entries->count(); ++i) {
        auto *entry = XCast<NSDictionary>(entries->objectAtIndex(i));
        if (!entry) continue;
        auto resolved = rt::mutableCopyAs<NSMutableDictionary>(entry);
        resolved->setObject(UsablePath(XCast<NSArray>(entry->objectForKey(XSTR("source")))), XSTR("source"));
        resolved->setObject(UsablePath(XCast<NSArray>(entry->objectForKey(XSTR("destination")))), XSTR("destination"));
        entries->replaceObjectAtIndex(i, resolved.get());
    }
    return entries.autorelease();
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
    removeLeftovers(destination->stringByDeletingLastPathComponent());
    NSString *staging = stagingPathBeside(destination);
    rt::Owned<FMStagedCopyRelay *> relay(h && staging ? FMStagedCopyRelay::make(h, staging, destination) : nullptr);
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
    if (staging && fm->fileAttributesAtPath(staging, NO) && !removeStaging(staging)) {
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
    if (!handler) handler = FMProcessHandler::make();
    handler->setPermissions(octalValue(permissions->objectForKey(XSTR("value"))),
                            integerValue(permissions->objectForKey(XSTR("type"))));
    return handler.get();
}
