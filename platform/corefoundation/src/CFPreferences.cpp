// Preferences domains: a property-list file per domain, cached per process.
//
// Each domain keeps the dictionary last read from its file and the changes
// made in this process since the last synchronize. A look-up reads the file
// again when its inode, size or modification time changed, so what another
// process wrote is seen; a synchronize merges this process's changes into the
// file as it is then and replaces it atomically.
//
// The current-host and any-host domains of a user are one file here: the
// preferences of a machine are not split by host.
#include "CFBundleInternal.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// These names are compared by content, so an equal string built by a caller works just like the
// constant.
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");

namespace {

// Identifies one state of a file. Two stamps of a missing file compare equal, so an absent file is
// not read again on each look-up.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const std::string &file) {
    Stamp s;
    struct stat st;
    // Any failure of stat, not just a missing file, gives the empty stamp and so counts as absent.
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeSeconds = st.st_mtim.tv_sec;
    s.mtimeNanoseconds = st.st_mtim.tv_nsec;
    return s;
}

// Pending changes are kept apart from the file's contents, so reading the file again cannot lose
// them.
struct Domain {
    rt::Owned<NSDictionary *> stored;         // the file as last read or written
    rt::Owned<NSMutableDictionary *> changes; // set values, NSNull for removed keys
    Stamp stamp;
    // Tells a domain never loaded from one whose file was found missing. A set can create the
    // domain before any read.
    bool read = false;
};

struct Store {
    std::mutex lock;
    // Map nodes don't move when others are added, so a reference to a Domain stays good.
    std::map<std::string, Domain> domains; // by file path
};

Store &store() {
    static Store *s = new Store; // lives for the process
    return *s;
}

// Null matches nothing, not even another null.
bool same(CFStringRef a, CFStringRef b) {
    return a && b && XBridge<NSString>(a)->isEqualToString(XBridge<NSString>(b));
}

std::string currentLoginName() {
    if (struct passwd *pw = ::getpwuid(::getuid())) return pw->pw_name;
    const char *user = std::getenv("USER");
    return user ? user : "";
}

// HOME takes precedence over the account's folder; an empty HOME counts as unset. The result is
// empty when neither is known.
std::string currentHome() {
    const char *home = std::getenv("HOME");
    if (home && *home) return home;
    if (struct passwd *pw = ::getpwuid(::getuid())) return pw->pw_dir;
    return {};
}

// The domain's name; empty for one that cannot name a file in the folder.
std::string domainName(CFStringRef applicationID) {
    if (!applicationID) return {};
    std::string name;
    if (same(applicationID, kCFPreferencesAnyApplication)) {
        name = ".GlobalPreferences";
    } else if (same(applicationID, kCFPreferencesCurrentApplication)) {
        XCFBundle *main = xbundle::mainBundle();
        // A program without a bundle identifier uses its executable's name as its domain.
        name = main->identifier() ? main->identifier()->utf8() : xbundle::executableName();
    } else {
        name = xbundle::utf8(applicationID);
    }
    // The name becomes one path component, so a slash, a dot name or an embedded zero byte is
    // refused: "a/b" gives an empty name and locate fails.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
}

struct Location {
    std::string file;
    bool writable = false;
};

// Turns an application and user into a file path. Only the current user's folder is marked
// writable; the shared folder and other users' folders can be read and hold unsaved changes, but
// are not written.
bool locate(CFStringRef applicationID, CFStringRef userName, Location &out) {
    std::string name = domainName(applicationID);
    if (name.empty() || !userName) return false;
    std::string folder;
    if (same(userName, kCFPreferencesAnyUser)) {
        // The current user may be given by the constant or by login name; both lead to the same
        // file and so to the same cached domain.
        folder = "/Library/Preferences";
    } else if (same(userName, kCFPreferencesCurrentUser) || xbundle::utf8(userName) == currentLoginName()) {
        std::string home = currentHome();
        if (home.empty()) return false;
        folder = home + "/Library/Preferences";
        out.writable = true;
    } else {
        struct passwd *pw = ::getpwnam(xbundle::utf8(userName).c_str());
        if (!pw) return false;
        folder = std::string(pw->pw_dir) + "/Library/Preferences";
    }
    // The any-application domain of the current user, for example, ends in
    // /Library/Preferences/.GlobalPreferences.plist.
    out.file = folder + "/" + name + ".plist";
    return true;
}

// The domain with its file read again when it changed. Called with the lock.
Domain &domainAt(const std::string &file) {
    Domain &d = store().domains[file];
    // The stamp is taken before the read. If the file is replaced in between, the older stamp is
    // kept and the next look-up reads again.
    Stamp now = stampOf(file);
    if (d.read && now == d.stamp) return d;
    // Dropped even when the file is gone, so a deletion elsewhere is seen too.
    d.stored.reset();
    if (now.exists) d.stored = rt::adoptAs<NSDictionary>(xbundle::readPropertyList(file));
    d.stamp = now;
    d.read = true;
    return d;
}

// Not owned; null when absent or removed.
NSObject *lookUp(const Domain &d, NSObject *key) {
    // This process's changes win over the file. An NSNull marks a removed key and must hide the
    // stored value, not fall through to it.
    if (d.changes)
        if (id changed = d.changes->objectForKey(key)) return XCast<NSNull>(changed) ? nullptr : changed;
    return d.stored ? d.stored->objectForKey(key) : nullptr;
}

// The stored values with this process's changes applied.
rt::Owned<NSMutableDictionary *> merged(const Domain &d) {
    // Works on a copy, so the cached file contents stay as read.
    auto all = d.stored ? rt::mutableCopyAs<NSMutableDictionary>(d.stored.get()) : NSMutableDictionary::make();
    if (d.changes) {
        for (const auto &e : *d.changes.get()) {
            if (XCast<NSNull>(e.valueObject()))
                all->removeObjectForKey(e.keyObject());
            else
                all->setObject(e.valueObject(), e.keyObject());
        }
    }
    return all;
}

// Records a change in memory, with a null value meaning removal. Call with the store's lock held.
// A value that isn't a valid property list is ignored.
void change(const Location &where, NSObject *key, CFPropertyListRef value) {
    rt::Owned<NSObject *> stored;
    if (value) {
        if (!CFPropertyListIsValid(value, kCFPropertyListXMLFormat_v1_0)) return;
        // A deep, immutable copy, so later edits to the caller's containers cannot alter the
        // pending value.
        stored.reset(
            XBridge<NSObject>(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, value, kCFPropertyListImmutable)));
        if (!stored) return;
    } else {
        // NSNull is no property-list type, so the marker can't be confused with a real value. The
        // removal is recorded even if the key isn't in the file now, as it may be there at the
        // next synchronize.
        stored.assign(NSNull::null());
    }
    Domain &d = store().domains[where.file];
    if (!d.changes) d.changes = NSMutableDictionary::make();
    d.changes->setObject(stored.get(), key);
}

// Creates each missing folder on the way to the file.
bool makeFolders(const std::string &file) {
    std::string folder = file.substr(0, file.find_last_of('/'));
    // Starts at 1 to skip the root slash. For the folder "/a/b", i = 2 makes "/a" and i = 4, the
    // end, makes "/a/b".
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also reported when a plain file has the name, so the last component is checked to
    // be a folder.
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write(const std::string &file, NSDictionary *contents, bool existed) {
    if (!makeFolders(file)) return false;
    // The contents are serialized before the file is touched, so a failure here leaves it alone.
    rt::Owned<CFDataRef> data(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(contents)));
    if (!data) return false;
    rt::Owned<CFURLRef> url(xbundle::createFileURL(file, false));
    if (!url) return false;
    // A new file is private to the user; an existing one keeps its mode.
    rt::Owned<CFDictionaryRef> properties;
    if (!existed) {
        // An int, to match kCFNumberIntType, which reads that many bytes from the address.
        int mode = 0600;
        rt::Owned<CFNumberRef> number(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &mode));
        const void *keys[] = {kCFURLFilePOSIXMode};
        const void *values[] = {number.get()};
        properties.reset(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks));
    }
    SInt32 error = 0;
    // Both the result and the error code must report success, or the caller keeps its changes
    // pending.
    return CFURLWriteDataAndPropertiesToResource(url.get(), data.get(), properties.get(), &error) && error == 0;
}

} // namespace

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef) {
    Location where;
    if (!key || !locate(applicationID, userName, where)) return nullptr;
    std::lock_guard<std::mutex> g(store().lock);
    NSObject *value = lookUp(domainAt(where.file), XBridge<NSObject>(key));
    // Retained before the lock is released; otherwise another thread could reload the domain and
    // free the value first.
    return XToCF<CFPropertyListRef>(XRetain(value));
}

CFDictionaryRef CFPreferencesCopyMultiple(CFArrayRef keysToFetch, CFStringRef applicationID, CFStringRef userName,
                                          CFStringRef) {
    Location where;
    if (!locate(applicationID, userName, where)) return nullptr;
    std::lock_guard<std::mutex> g(store().lock);
    Domain &d = domainAt(where.file);
    auto all = merged(d);
    NSArray *keys = XCast<NSArray>(XBridge<NSObject>(keysToFetch));
    // A null key array asks for the whole domain. Keys without a value are left out of the result,
    // and something other than an array gives an empty dictionary.
    if (!keysToFetch) return XToCF<CFDictionaryRef>(all->copy());
    auto out = NSMutableDictionary::make();
    if (keys)
        for (id k : *keys)
            if (id v = all->objectForKey(k)) out->setObject(v, k);
    return XToCF<CFDictionaryRef>(out->copy());
}

// Changes memory only: this process sees the value at once, the file gets it at the next
// synchronize.
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID, CFStringRef userName,
                           CFStringRef) {
    Location where;
    if (!key || !locate(applicationID, userName, where)) return;
    std::lock_guard<std::mutex> g(store().lock);
    change(where, XBridge<NSObject>(key), value);
}

void CFPreferencesSetMultiple(CFDictionaryRef keysToSet, CFArrayRef keysToRemove, CFStringRef applicationID,
                              CFStringRef userName, CFStringRef) {
    Location where;
    if (!locate(applicationID, userName, where)) return;
    // One lock covers the whole batch, so other threads never see half of it.
    std::lock_guard<std::mutex> g(store().lock);
    if (NSDictionary *set = XCast<NSDictionary>(XBridge<NSObject>(keysToSet)))
        for (const auto &e : *set)
            change(where, e.keyObject(), XToCF<CFPropertyListRef>(e.valueObject()));
    // Removals come last, so a key in both collections ends up removed.
    if (NSArray *remove = XCast<NSArray>(XBridge<NSObject>(keysToRemove)))
        for (id k : *remove)
            change(where, k, nullptr);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef) {
    Location where;
    if (!locate(applicationID, userName, where)) return false;
    std::lock_guard<std::mutex> g(store().lock);
    // Refreshes first, so other processes' keys are kept. If another process has saved a=3 and b=2
    // is pending here, the file gets both.
    Domain &d = domainAt(where.file);
    // With nothing to save this succeeds, even for a domain that can't be written.
    if (!d.changes || d.changes->count() == 0) return true;
    // The changes stay pending and visible in this process, as they do when the write below fails,
    // so a later call can try again.
    if (!where.writable) return false;
    rt::Owned<NSMutableDictionary *> all = merged(d);
    if (!write(where.file, all.get(), d.stamp.exists)) return false;
    d.stored = rt::copyAs<NSDictionary>(all.get());
    d.changes.reset();
    // Stamps the file just written, so the next look-up doesn't read it back.
    d.stamp = stampOf(where.file);
    return true;
}

CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName, CFStringRef) {
    Location where;
    if (!locate(applicationID, userName, where)) return nullptr;
    std::lock_guard<std::mutex> g(store().lock);
    auto all = merged(domainAt(where.file));
    // An empty domain gives null, not an empty array.
    if (all->count() == 0) return nullptr;
    return XToCF<CFArrayRef>(XRetain(all->allKeys()));
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
    if (!key || !applicationID) return nullptr;
    bool global = same(applicationID, kCFPreferencesAnyApplication);
    // Order of search: the application for this user, any application for this user, then the same
    // two for any user. The first value found wins.
    for (CFStringRef user : {kCFPreferencesCurrentUser, kCFPreferencesAnyUser}) {
        if (CFPropertyListRef v = CFPreferencesCopyValue(key, applicationID, user, kCFPreferencesAnyHost)) return v;
        // The domain just searched was already the any-application one, so a second look is
        // skipped.
        if (global) continue;
        if (CFPropertyListRef v =
                CFPreferencesCopyValue(key, kCFPreferencesAnyApplication, user, kCFPreferencesAnyHost))
            return v;
    }
    return nullptr;
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID) {
    CFPreferencesSetValue(key, value, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID) {
    return CFPreferencesSynchronize(applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

// Accepts a number or a known word in any letter case: "YES" gives true, while "maybe" gives false
// and is marked invalid. The flag is what separates a stored no from a missing value.
Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean *keyExistsAndHasValidFormat) {
    rt::Owned<CFPropertyListRef> value(CFPreferencesCopyAppValue(key, applicationID));
    NSObject *v = XBridge<NSObject>(value.get());
    bool valid = false, result = false;
    if (NSNumber *n = XCast<NSNumber>(v)) {
        valid = true;
        result = n->boolValue();
    } else if (NSString *s = XCast<NSString>(v)) {
        std::string t = s->utf8();
        // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
        // of non-ASCII text can have.
        for (char &c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == "yes" || t == "true" || t == "1")
            valid = result = true;
        else if (t == "no" || t == "false" || t == "0")
            valid = true;
    }
    if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = valid;
    return result;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean *keyExistsAndHasValidFormat) {
    rt::Owned<CFPropertyListRef> value(CFPreferencesCopyAppValue(key, applicationID));
    NSObject *v = XBridge<NSObject>(value.get());
    bool valid = false;
    CFIndex result = 0;
    if (NSNumber *n = XCast<NSNumber>(v)) {
        valid = true;
        result = n->integerValue();
    } else if (NSString *s = XCast<NSString>(v)) {
        std::string t = s->utf8();
        char *end = nullptr;
        // strtoll sets errno on overflow but doesn't clear it, so an old error would spoil the
        // test below.
        errno = 0;
        long long parsed = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be a number: "42" passes and "42px" stops early. Empty text needs
        // its own test, because there the end pointer already sits on the terminator.
        if (!t.empty() && end && *end == '\0' && errno == 0) {
            valid = true;
            result = static_cast<CFIndex>(parsed);
        }
    }
    // The result is 0 whenever the flag is false, so the flag is needed to recognize a stored 0.
    if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = valid;
    return result;
}
