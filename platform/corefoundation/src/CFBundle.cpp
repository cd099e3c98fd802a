// Bundles: the folder layout, the information dictionary, resources and
// localizations, and the executable's code.
#include "CFBundleInternal.h"
#include "CFPropertyListInternal.h"

#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

X_IMPLEMENT_CLASS(XCFBundle, NSObject, X_TYPE_ID(XCFBundle::kTypeID))

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path is false
// without a system call.
bool isDirectory(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// An empty side drops out, so callers can pass an empty subfolder without getting a doubled slash.
// A leading slash in b is not special: "/a" and "/b" give "/a//b".
std::string join(const std::string &a, const std::string &b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// A path with a trailing slash gives an empty string, so callers should pass paths that
// normalize() has already cleaned.
std::string lastComponent(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    // A bare name has the current folder as its parent, and "/name" has the root.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string withoutExtension(const std::string &name) {
    size_t dot = name.find_last_of('.');
    // A dot in first place belongs to the name: "Foo.bundle" becomes "Foo", while ".foo" stays
    // whole. Only the last extension goes, so "a.b.c" becomes "a.b".
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// "/a//b/./c/" -> "/a/b/c"; ".." drops the component before it.
std::string normalize(const std::string &path) {
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes path.size() so that the last component, which has no slash after it, is
    // handled like the others. After it, i becomes size + 1 and the loop ends.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a". This works on the text
            // alone and does not look at symbolic links; realPath() does that.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return normalize(path);
    char cwd[PATH_MAX];
    // Without a current folder, a relative path is taken as starting at the root, so the result is
    // still absolute.
    if (!::getcwd(cwd, sizeof cwd)) return normalize("/" + path);
    return normalize(std::string(cwd) + "/" + path);
}

std::string realPath(const std::string &path) {
    char buf[PATH_MAX];
    // A path that cannot be resolved is returned unchanged, so the registry has a key in that case
    // too.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::vector<std::string> listFolder(const std::string &path) {
    std::vector<std::string> names;
    DIR *d = ::opendir(path.c_str());
    if (!d) return names;
    while (struct dirent *e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    // readdir gives names in no particular order. Sorting makes resource lists and the choice
    // between equivalent localizations the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// The file name a resource has: name.type, or the name alone.
std::string resourceFileName(const std::string &name, const std::string &type) {
    // The type may come with or without its dot: "nib" and ".nib" both turn "Main" into
    // "Main.nib".
    std::string t = (!type.empty() && type[0] == '.') ? type.substr(1) : type;
    return t.empty() ? name : name + "." + t;
}

bool hasType(const std::string &file, const std::string &type) {
    std::string t = (!type.empty() && type[0] == '.') ? type.substr(1) : type;
    // An empty type matches any file, which lets findResourcesOfType list a whole folder.
    if (t.empty()) return true;
    // At least one character must stand before the dot: for type "nib", "a.nib" matches, but
    // ".nib" does not because 4 is not greater than 3 + 1. The comparison is case-sensitive.
    return file.size() > t.size() + 1 && file.compare(file.size() - t.size(), t.size(), t) == 0 &&
           file[file.size() - t.size() - 1] == '.';
}

OSType fourCharCode(const std::string &s) {
    if (s.size() != 4) return XFourCC("????");
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

// Package type and creator of the folder from its information dictionary
// or PkgInfo; false when neither gives the type.
bool packageInfo(const std::string &contents, NSDictionary *info, UInt32 *type, UInt32 *creator) {
    OSType t = XFourCC("????"), c = XFourCC("????");
    bool found = false;
    auto text = [&](NSString *key) -> std::string {
        NSString *s = info ? XCast<NSString>(info->objectForKey(key)) : nullptr;
        return s ? s->utf8() : std::string();
    };
    std::string infoType = text(XSTR("CFBundlePackageType")), infoCreator = text(XSTR("CFBundleSignature"));
    // Only a text of exactly four bytes counts; a shorter or longer one is treated as missing and
    // leaves the choice to PkgInfo.
    if (infoType.size() == 4) {
        t = fourCharCode(infoType);
        found = true;
    }
    if (infoCreator.size() == 4) c = fourCharCode(infoCreator);
    // PkgInfo is read only when the dictionary left at least one of the two codes open.
    if (!found || infoCreator.size() != 4) {
        std::string pkgInfo;
        int err = 0;
        // The first four bytes are the type and the next four the creator, hence the minimum of 8.
        // Each fills only its own gap: with type "APPL" in the dictionary, no signature, and
        // "BNDLabcd" in PkgInfo, the result is "APPL" and "abcd".
        if (xplist::readFile(join(contents, "PkgInfo").c_str(), pkgInfo, err, 4096) && pkgInfo.size() >= 8) {
            const char *bytes = pkgInfo.data();
            if (!found) {
                t = fourCharCode(std::string(bytes, 4));
                found = true;
            }
            if (infoCreator.size() != 4) c = fourCharCode(std::string(bytes + 4, 4));
        }
    }
    if (type) *type = t;
    if (creator) *creator = c;
    // Reports the type alone; a creator without a type still returns false.
    return found;
}

// ---- the registry: one bundle per folder, for the process's life ----

struct Registry {
    // Guards both containers below. It is not recursive, so code that holds it must not call
    // mainBundle() or bundleAtPath().
    std::mutex lock;
    std::map<std::string, XCFBundle *> byRealPath; // one reference each
    // Holds the same bundles with the main bundle in front and the others in the order they were
    // made. Searches by identifier go through this list, so the earliest match wins.
    std::vector<XCFBundle *> order;
};

Registry &registry() {
    static Registry *r = new Registry; // lives for the process
    return *r;
}

std::string runningExecutable() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

XCFBundle::Layout layoutOf(const std::string &path) {
    return isDirectory(join(path, "Contents")) ? XCFBundle::Layout::Standard : XCFBundle::Layout::Flat;
}

XCFBundle *makeMainBundle() {
    std::string exe = runningExecutable();
    // A fallback that still names the running program; its parent "/proc/self" then serves as a
    // flat bundle folder.
    if (exe.empty()) exe = "/proc/self/exe";
    std::string folder = parentOf(exe);
    std::string path = folder;
    XCFBundle::Layout layout = XCFBundle::Layout::Flat;
    // "/Apps/X.app/Contents/MacOS/X" has the folder "/Apps/X.app/Contents/MacOS", so the bundle is
    // "/Apps/X.app". A program anywhere else has its own folder as a flat bundle.
    if (lastComponent(folder) == "MacOS" && lastComponent(parentOf(folder)) == "Contents") {
        path = parentOf(parentOf(folder));
        layout = XCFBundle::Layout::Standard;
    }
    auto *bundle = new XCFBundle(path, layout, exe);
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        // Uses the same kind of key as bundleAtPath(), so asking for this folder later finds the
        // main bundle instead of making a second one.
        r.byRealPath[realPath(path)] = bundle;
        // Put in front so that the main bundle stays first in the search order.
        r.order.insert(r.order.begin(), bundle);
    }
    // Runs after the registry lock is released, but still inside the initialization of the static
    // in mainBundle(). Nothing reached from here or from the constructor may call mainBundle()
    // again.
    xplugin::registerBundle(bundle);
    return bundle;
}

// ---- the code of loaded objects ----

struct AddressQuery {
    // The address is the input; the callbacks below fill in the other fields.
    uintptr_t address = 0;
    bool found = false;
    bool isMain = false;
    std::string path;
};

int findObject(struct dl_phdr_info *info, size_t, void *data) {
    auto *q = static_cast<AddressQuery *>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // dlpi_addr is the offset at which the object was loaded, and p_vaddr is relative to it.
        // The end is exclusive: an offset of 0x400000 with p_vaddr 0x1000 and size 0x2000 covers
        // 0x401000 to 0x402FFF.
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (q->address >= start && q->address < start + ph.p_memsz) {
            q->found = true;
            q->path = info->dlpi_name ? info->dlpi_name : "";
            // A nonzero result stops dl_iterate_phdr, so the first object that contains the
            // address is kept.
            return 1;
        }
    }
    return 0;
}

// The first object that dl_iterate_phdr visits is the main program.
int isFirstObject(struct dl_phdr_info *info, size_t, void *data) {
    auto *q = static_cast<AddressQuery *>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        // The same segment test as in findObject(), but it sets only isMain, since the main
        // program needs no path.
        if (q->address >= start && q->address < start + ph.p_memsz) q->isMain = true;
    }
    return 1; // only the first
}

// The bundle folder that holds an object file: X for X/Contents/MacOS/name,
// X.framework for X.framework/[Versions/V/]name; empty otherwise.
std::string bundleFolderOfObject(const std::string &objectPath) {
    std::string folder = parentOf(objectPath);
    if (lastComponent(folder) == "MacOS" && lastComponent(parentOf(folder)) == "Contents")
        return parentOf(parentOf(folder));
    std::string name = lastComponent(objectPath);
    // The object must have the framework's own name. "/L/Foo.framework/Foo" gives
    // "/L/Foo.framework", while another library in that folder belongs to no bundle.
    if (lastComponent(folder) == name + ".framework") return folder;
    std::string versions = parentOf(folder);
    // For "/L/Foo.framework/Versions/A/Foo" the folder ends in "A" and its parent in "Versions",
    // so the answer is one level higher, "/L/Foo.framework".
    if (lastComponent(versions) == "Versions" && lastComponent(parentOf(versions)) == name + ".framework")
        return parentOf(versions);
    return {};
}

} // namespace

// ---- XCFBundle ----

XCFBundle::XCFBundle(std::string path, Layout layout, std::string mainExecutable)
    : path_(std::move(path)), layout_(layout), mainExecutable_(std::move(mainExecutable)) {
    // contentsPath() reads path_ and layout_, which the initializer list has already set at this
    // point.
    std::string infoPath = layout_ == Layout::Standard ? join(contentsPath(), "Info.plist") : join(path_, "Info.plist");
    // readPropertyList() returns a reference that the caller owns, and info_ takes it over. A
    // bundle without the file is still valid and has no dictionary.
    if (isFile(infoPath)) info_ = rt::adoptAs<NSDictionary>(xbundle::readPropertyList(infoPath));
    if (info_) identifier_.assign(XCast<NSString>(info_->objectForKey(XSTR("CFBundleIdentifier"))));
}

// A missing dictionary, a missing key and a value that is not a string all give an empty string,
// so callers need only one test.
std::string XCFBundle::infoString(const char *key) const {
    if (!info_) return {};
    rt::Owned<NSString *> k(NSString::alloc()->initWithUTF8String(key));
    NSString *s = XCast<NSString>(info_->objectForKey(k.get()));
    return s ? s->utf8() : std::string();
}

NSString *XCFBundle::description() const {
    return NSString::stringWithFormat("CFBundle %p <%s> (%s)", static_cast<const void *>(this), path_.c_str(),
                                      handle_ ? "executable loaded" : "not loaded");
}

std::string XCFBundle::contentsPath() const { return layout_ == Layout::Standard ? join(path_, "Contents") : path_; }

std::string XCFBundle::resourcesPath() const {
    // Returned without checking that the folder exists; lookups in a missing folder simply find
    // nothing.
    if (layout_ == Layout::Standard) return join(contentsPath(), "Resources");
    std::string r = join(path_, "Resources");
    // A flat bundle may keep its resources in a subfolder or directly beside its executable.
    return isDirectory(r) ? r : path_;
}

std::string XCFBundle::executablePath() const {
    // The main program's path was found when the bundle was made and need not match what the
    // information dictionary says.
    if (isMain()) return mainExecutable_;
    std::string name = infoString("CFBundleExecutable");
    // Without a CFBundleExecutable entry, the folder name decides: "Foo.bundle" looks for "Foo".
    if (name.empty()) name = withoutExtension(lastComponent(path_));
    // The name must be a single component; a slash would let it point outside the executable
    // folder.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::string exe = layout_ == Layout::Standard ? join(join(contentsPath(), "MacOS"), name) : join(path_, name);
    return isFile(exe) ? exe : std::string();
}

std::vector<std::string> XCFBundle::lprojNames() const {
    std::vector<std::string> names;
    std::string res = resourcesPath();
    for (const std::string &n : listFolder(res)) {
        // ".lproj" has 6 characters, so the size test rejects a folder with nothing before the
        // extension. "de.lproj" yields "de".
        if (n.size() > 6 && n.compare(n.size() - 6, 6, ".lproj") == 0 && isDirectory(join(res, n)))
            names.push_back(n.substr(0, n.size() - 6));
    }
    return names;
}

std::vector<std::string> XCFBundle::lookupOrder(bool withOthers) const {
    std::vector<std::string> all = lprojNames();
    if (all.empty()) return all;
    std::string dev = developmentRegion();
    // Order of search: the user's languages, then the development region under its exact name,
    // then folders equivalent to it, and last the others if asked for. With folders de, en and fr,
    // a preferred list of de and development region en, the result is de, en, and withOthers adds
    // fr.
    std::vector<std::string> order = xloc::preferred(all, xloc::userLanguages(), dev);
    auto add = [&](const std::string &n) {
        // Skips names already listed, so a folder keeps its earliest and therefore strongest
        // place.
        if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    };
    if (!dev.empty()) {
        for (const std::string &n : all)
            if (n == dev) add(n);
        for (const std::string &n : all)
            if (xloc::canonical(n) == xloc::canonical(dev)) add(n);
    }
    if (withOthers)
        for (const std::string &n : all)
            add(n);
    return order;
}

namespace {
// The lproj folders of one localization: the same name first, then names
// that stand for the same language and region ("German" for "de").
std::vector<std::string> foldersFor(const std::vector<std::string> &lprojs, const std::string &localization) {
    std::vector<std::string> out;
    for (const std::string &n : lprojs)
        if (n == localization) out.push_back(n);
    // Canonical forms are compared so that an old-style folder name and a language code can meet;
    // exact names are already in the list and stay ahead.
    std::string want = xloc::canonical(localization);
    for (const std::string &n : lprojs)
        if (n != localization && xloc::canonical(n) == want) out.push_back(n);
    return out;
}
} // namespace

// Returns the full path of the first match or an empty string. A file outside the localized
// folders wins over any localized one, because it is tried first.
std::string XCFBundle::findResource(const std::string &name, const std::string &type, const std::string &subdir,
                                    const std::string *localization, Search search) const {
    if (name.empty()) return {};
    std::string file = resourceFileName(name, type);
    std::string res = resourcesPath();
    std::string candidate = join(join(res, subdir), file);
    if (exists(candidate)) return candidate;
    // A named localization limits the search to its own folders, without falling back to other
    // languages, and search then has no effect. Without one, search decides whether languages that
    // nobody asked for are tried last.
    std::vector<std::string> lprojs =
        localization ? foldersFor(lprojNames(), *localization) : lookupOrder(search == Search::AnyLocalization);
    for (const std::string &l : lprojs) {
        // The subfolder lies inside the localized folder: resources, then "de.lproj", then subdir,
        // then the file.
        candidate = join(join(join(res, l + ".lproj"), subdir), file);
        if (exists(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> XCFBundle::findResourcesOfType(const std::string &type, const std::string &subdir,
                                                        const std::string *localization) const {
    // seen holds bare file names and out holds full paths. A name found in an earlier folder hides
    // the same name in later ones, so a resource appears once, in its best version.
    std::vector<std::string> out, seen;
    std::string res = resourcesPath();
    auto scan = [&](const std::string &folder, bool skipLproj) {
        for (const std::string &n : listFolder(folder)) {
            if (skipLproj && n.size() > 6 && n.compare(n.size() - 6, 6, ".lproj") == 0) continue;
            if (!hasType(n, type) || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
            seen.push_back(n);
            out.push_back(join(folder, n));
        }
    };
    // Localized folders sit directly in the resources folder, so they need to be left out only
    // when no subfolder is given.
    scan(join(res, subdir), subdir.empty());
    // Without a named localization, the preferred list is used as it is; the additions that
    // lookupOrder() makes do not apply here.
    std::vector<std::string> lprojs = localization
                                          ? foldersFor(lprojNames(), *localization)
                                          : xloc::preferred(lprojNames(), xloc::userLanguages(), developmentRegion());
    for (const std::string &l : lprojs)
        scan(join(join(res, l + ".lproj"), subdir), false);
    return out;
}

// The returned table belongs to tables_, so callers must retain it to keep it beyond the bundle's
// own use.
NSDictionary *XCFBundle::stringsTable(const std::string &file) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = tables_.find(file);
    if (it != tables_.end()) return it->second.get();
    // The entry is created before the file is read and stays even when reading gives null. A file
    // that cannot be read is therefore not tried again, and a changed file is not noticed.
    auto &table = tables_[file];
    table = rt::adoptAs<NSDictionary>(xbundle::readPropertyList(file));
    return table.get();
}

// Keeps the handle after a success, so later calls return at once. After a failure handle_ stays
// null and the next call tries again.
bool XCFBundle::load() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (handle_) return true;
    if (isMain()) {
        // A null file name asks dlopen for the main program, which is already in memory.
        handle_ = ::dlopen(nullptr, RTLD_NOW);
        return handle_ != nullptr;
    }
    std::string exe = executablePath();
    if (exe.empty()) return false;
    // RTLD_NOW resolves the needed functions here, so a missing one makes the load fail instead of
    // a later call. RTLD_LOCAL keeps the bundle's symbols out of the lookups of libraries loaded
    // afterwards.
    handle_ = ::dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

bool XCFBundle::isLoaded() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (handle_) return true;
    if (isMain()) return load();
    // Loaded by somebody else (a dependency, or dlopen of the file itself).
    std::string exe = executablePath();
    // RTLD_NOLOAD returns a handle only if the file is already in the process, so asking does not
    // load it. The handle is kept, and a later load() succeeds at once.
    if (!exe.empty()) handle_ = ::dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return handle_ != nullptr;
}

void *XCFBundle::symbol(const char *name) {
    // Loads the executable on first use, so callers need not call load() themselves.
    if (!name || !load()) return nullptr;
    std::lock_guard<std::recursive_mutex> g(lock_);
    return ::dlsym(handle_, name);
}

// ---- shared helpers ----

namespace xbundle {

std::string utf8(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string(); }

// The text goes through c_str(), so anything after an embedded zero byte is left out. The caller
// owns the result.
CFStringRef createString(const std::string &s) {
    return XToCF<CFStringRef>(NSString::alloc()->initWithUTF8String(s.c_str()));
}

CFURLRef createFileURL(const std::string &path, bool isDirectory) {
    // Lets callers pass the empty path of a failed lookup straight in and get a null URL.
    if (path.empty()) return nullptr;
    return XToCF<CFURLRef>(NSURL::createFileURL(path, isDirectory));
}

std::string pathOfURL(CFURLRef url) {
    NSURL *u = XCast<NSURL>(XBridge<NSObject>(url));
    // Null, other objects and URLs that are not file URLs give an empty path, which bundleAtPath()
    // answers with null.
    if (!u || !u->isFileURL()) return {};
    return u->posixPath();
}

// Returns a reference that the caller must release or adopt, or null when the file cannot be read.
NSObject *readPropertyList(const std::string &path) {
    std::string read;
    int err = 0;
    if (!xplist::readFile(path.c_str(), read, err)) return nullptr;
    auto data = NSData::make(std::vector<uint8_t>(read.begin(), read.end()));
    CFPropertyListRef plist = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, XToCF<CFDataRef>(data.get()),
                                                              kCFPropertyListImmutable, nullptr);
    return XBridge<NSObject>(plist);
}

XCFBundle *mainBundle() {
    // A function static, so the bundle is made once even when several threads ask first. It stays
    // for the life of the process.
    static XCFBundle *main = makeMainBundle();
    return main;
}

XCFBundle *bundleAtPath(const std::string &given) {
    mainBundle(); // made first, so that its folder answers the main bundle
    if (given.empty()) return nullptr;
    std::string path = absolute(given);
    if (!isDirectory(path)) return nullptr;
    // The resolved path is the key, so a folder and a symbolic link to it share one bundle. The
    // bundle keeps the spelling of the request that created it.
    std::string key = realPath(path);
    XCFBundle *made;
    {
        Registry &r = registry();
        // Held from the search to the insertion, so two threads asking for the same new folder
        // cannot make two bundles. The constructor also runs under this lock and must not reach
        // the registry.
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.byRealPath.find(key);
        // The reference belongs to the registry; CFBundleCreate() adds one for its caller.
        if (it != r.byRealPath.end()) return it->second;
        made = new XCFBundle(path, layoutOf(path), std::string());
        r.byRealPath[key] = made;
        r.order.push_back(made);
    }
    // Called after the lock is released, because the mutex is not recursive and a bundle lookup
    // from inside would block.
    xplugin::registerBundle(made);
    return made;
}

XCFBundle *bundleForAddress(const void *address) {
    if (!address) return nullptr;
    AddressQuery q;
    q.address = reinterpret_cast<uintptr_t>(address);
    ::dl_iterate_phdr(isFirstObject, &q);
    if (q.isMain) return mainBundle();
    ::dl_iterate_phdr(findObject, &q);
    // An address that lies in no object, or in one without a name, is credited to the main bundle,
    // so the result is null only for a null address.
    if (!q.found || q.path.empty()) return mainBundle();
    // The loader may report a relative path, so it is made absolute before its parent folders are
    // examined.
    std::string folder = bundleFolderOfObject(absolute(q.path));
    XCFBundle *b = folder.empty() ? nullptr : bundleAtPath(folder);
    return b ? b : mainBundle();
}

std::string executableName() { return lastComponent(mainBundle()->executablePath()); }

} // namespace xbundle

// ---- the C interface ----

using xbundle::object;

const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleLocalizationsKey = CFSTR("CFBundleLocalizations");

CFTypeID CFBundleGetTypeID(void) { return XCFBundle::kTypeID; }

CFBundleRef CFBundleGetMainBundle(void) { return XToCF<CFBundleRef>(xbundle::mainBundle()); }

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (!bundleID) return nullptr;
    // Must run before the lock is taken: making the main bundle locks the same mutex. It also
    // ensures that the main bundle is in the list.
    xbundle::mainBundle();
    NSString *wanted = XBridge<NSString>(bundleID);
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // Searches only bundles that have already been made and does not look for others on disk. The
    // result is borrowed from the registry.
    for (XCFBundle *b : r.order)
        if (b->identifier() && b->identifier()->isEqualToString(wanted)) return XToCF<CFBundleRef>(b);
    return nullptr;
}

CFArrayRef CFBundleCopyAllBundles(void) {
    xbundle::mainBundle();
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    std::vector<id> all(r.order.begin(), r.order.end());
    return XToCF<CFArrayRef>(NSArray::alloc()->initWithObjects(all.data(), all.size()));
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    XCFBundle *b = xbundle::bundleAtPath(xbundle::pathOfURL(bundleURL));
    // The extra reference is the caller's to release. The registry keeps its own, so a balanced
    // release does not destroy the bundle.
    return b ? XToCF<CFBundleRef>(XRetain(b)) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(object(bundle)->path(), true) : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    return bundle ? XToCF<CFDictionaryRef>(object(bundle)->info()) : nullptr;
}

CFDictionaryRef CFBundleGetLocalInfoDictionary(CFBundleRef bundle) {
    if (!bundle) return nullptr;
    XCFBundle *b = object(bundle);
    // Looks for InfoPlist.strings through the same search as other resources. The resulting table
    // is borrowed from the bundle's cache.
    std::string file = b->findResource("InfoPlist", "strings", "", nullptr, XCFBundle::Search::Texts);
    return file.empty() ? nullptr : XToCF<CFDictionaryRef>(b->stringsTable(file));
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    if (!bundle || !key) return nullptr;
    NSObject *k = XBridge<NSObject>(key);
    // The localized table comes first, so a translated CFBundleName hides the one in Info.plist. A
    // key missing there falls through to the main dictionary.
    if (NSDictionary *local = XBridge<NSDictionary>(CFBundleGetLocalInfoDictionary(bundle)))
        if (id v = local->objectForKey(k)) return v;
    NSDictionary *info = object(bundle)->info();
    return info ? info->objectForKey(k) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    return bundle ? XToCF<CFStringRef>(object(bundle)->identifier()) : nullptr;
}

UInt32 CFBundleGetVersionNumber(CFBundleRef bundle) {
    if (!bundle || !object(bundle)->info()) return 0;
    NSObject *v = object(bundle)->info()->objectForKey(XSTR("CFBundleVersion"));
    // A number counts as the major version alone, limited to one byte: 5 gives 0x05000000.
    if (NSNumber *n = XCast<NSNumber>(v)) return static_cast<UInt32>(std::clamp(n->intValue(), 0, 255)) << 24;
    NSString *s = XCast<NSString>(v);
    if (!s) return 0;
    // major.minor.bugfix, then an optional stage letter (d, a, b, f) and a
    // non-release revision.
    std::string text = s->utf8();
    // Parts that are absent stay zero. "1.2.3b4" is read as 1, 2, 3, then stage b with 0x60 and
    // revision 4, which together give 0x01236004.
    unsigned parts[3] = {0, 0, 0};
    size_t i = 0;
    for (int p = 0; p < 3 && i < text.size(); ++p) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
        // Capped at 9999 after each digit, so a long run of digits cannot overflow; the final
        // packing narrows it further.
        unsigned value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            value = std::min(value * 10 + unsigned(text[i++] - '0'), 9999u);
        parts[p] = value;
        if (i < text.size() && text[i] == '.')
            ++i;
        else
            break;
    }
    // Without a letter the version counts as a release, so "10.4" gives 0x0A408000.
    unsigned stage = 0x80, revision = 0;
    if (i < text.size()) {
        switch (text[i]) {
        case 'd':
            stage = 0x20;
            break;
        case 'a':
            stage = 0x40;
            break;
        case 'b':
            stage = 0x60;
            break;
        case 'f':
            stage = 0x80;
            break;
        default:
            stage = 0x80;
            break;
        }
        // Steps over the stage character, whatever it was, to reach the digits of the revision.
        // The revision is capped at 255 so that it stays in the lowest byte.
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            revision = std::min(revision * 10 + unsigned(text[i++] - '0'), 255u);
    }
    // The major version has 8 bits, and minor and bugfix have 4 each. Larger values are cut to the
    // maximum so they cannot spill into a neighbour: "1.20" stores 15 and gives 0x01F08000.
    return (std::min(parts[0], 255u) << 24) | (std::min(parts[1], 15u) << 20) | (std::min(parts[2], 15u) << 16) |
           (stage << 8) | revision;
}

CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle) {
    if (!bundle || !object(bundle)->info()) return nullptr;
    return XToCF<CFStringRef>(XCast<NSString>(object(bundle)->info()->objectForKey(XSTR("CFBundleDevelopmentRegion"))));
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(object(bundle)->executablePath(), false) : nullptr;
}

CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName) {
    if (!bundle || !executableName) return nullptr;
    XCFBundle *b = object(bundle);
    std::string name = xbundle::utf8(executableName);
    // The main bundle uses the folder of the program that is actually running; other bundles use
    // the place their layout prescribes.
    std::string folder = b->isMain()                                  ? parentOf(b->executablePath())
                         : b->layout() == XCFBundle::Layout::Standard ? join(b->contentsPath(), "MacOS")
                                                                      : b->path();
    std::string exe = join(folder, name);
    return exists(exe) ? xbundle::createFileURL(exe, isDirectory(exe)) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(object(bundle)->resourcesPath(), true) : nullptr;
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(object(bundle)->contentsPath(), true) : nullptr;
}

CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle) {
    // The URL is built from the layout alone, so a result does not mean that the folder exists.
    return bundle ? xbundle::createFileURL(join(object(bundle)->contentsPath(), "PlugIns"), true) : nullptr;
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(join(object(bundle)->contentsPath(), "Frameworks"), true) : nullptr;
}

CFURLRef CFBundleCopySharedSupportURL(CFBundleRef bundle) {
    return bundle ? xbundle::createFileURL(join(object(bundle)->contentsPath(), "SharedSupport"), true) : nullptr;
}

void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32 *packageType, UInt32 *packageCreator) {
    if (!bundle) {
        if (packageType) *packageType = XFourCC("????");
        if (packageCreator) *packageCreator = XFourCC("????");
        return;
    }
    packageInfo(object(bundle)->contentsPath(), object(bundle)->info(), packageType, packageCreator);
}

Boolean CFBundleGetPackageInfoInDirectory(CFURLRef url, UInt32 *packageType, UInt32 *packageCreator) {
    std::string path = xbundle::pathOfURL(url);
    // The outputs are set on this path too, so a caller that ignores the result does not read
    // uninitialized values.
    if (!isDirectory(path)) {
        if (packageType) *packageType = XFourCC("????");
        if (packageCreator) *packageCreator = XFourCC("????");
        return false;
    }
    // Reads the folder directly without making a bundle, so nothing is added to the registry for
    // the life of the process.
    bool standard = layoutOf(path) == XCFBundle::Layout::Standard;
    std::string contents = standard ? join(path, "Contents") : path;
    rt::Owned<NSObject *> plist(xbundle::readPropertyList(join(contents, "Info.plist")));
    return packageInfo(contents, XCast<NSDictionary>(plist.get()), packageType, packageCreator);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
    if (!bundle || !resourceName) return nullptr;
    std::string found = object(bundle)->findResource(xbundle::utf8(resourceName), xbundle::utf8(resourceType),
                                                     xbundle::utf8(subDirName), nullptr);
    // A resource may itself be a folder, so the URL is told which kind it is.
    return found.empty() ? nullptr : xbundle::createFileURL(found, isDirectory(found));
}

CFURLRef CFBundleCopyResourceURLForLocalization(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                                CFStringRef subDirName, CFStringRef localizationName) {
    if (!bundle || !resourceName) return nullptr;
    // No localization name means the ordinary search through the user's languages.
    if (!localizationName) return CFBundleCopyResourceURL(bundle, resourceName, resourceType, subDirName);
    std::string loc = xbundle::utf8(localizationName);
    std::string found = object(bundle)->findResource(xbundle::utf8(resourceName), xbundle::utf8(resourceType),
                                                     xbundle::utf8(subDirName), &loc);
    return found.empty() ? nullptr : xbundle::createFileURL(found, isDirectory(found));
}

namespace {
CFArrayRef createURLArray(const std::vector<std::string> &paths) {
    auto urls = NSMutableArray::make();
    for (const std::string &p : paths) {
        rt::Owned<CFURLRef> u(xbundle::createFileURL(p, isDirectory(p)));
        // The array holds its own reference, so the one from creation is dropped when u goes out
        // of scope.
        if (u) urls->addObject(XBridge<NSObject>(u.get()));
    }
    return XToCF<CFArrayRef>(urls.take());
}
} // namespace

CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType, CFStringRef subDirName) {
    if (!bundle) return nullptr;
    // When nothing matches, the result is an empty array; null is returned only for a null bundle.
    return createURLArray(
        object(bundle)->findResourcesOfType(xbundle::utf8(resourceType), xbundle::utf8(subDirName), nullptr));
}

CFArrayRef CFBundleCopyResourceURLsOfTypeForLocalization(CFBundleRef bundle, CFStringRef resourceType,
                                                         CFStringRef subDirName, CFStringRef localizationName) {
    if (!bundle) return nullptr;
    if (!localizationName) return CFBundleCopyResourceURLsOfType(bundle, resourceType, subDirName);
    std::string loc = xbundle::utf8(localizationName);
    return createURLArray(
        object(bundle)->findResourcesOfType(xbundle::utf8(resourceType), xbundle::utf8(subDirName), &loc));
}

CFURLRef CFBundleCopyResourceURLInDirectory(CFURLRef bundleURL, CFStringRef resourceName, CFStringRef resourceType,
                                            CFStringRef subDirName) {
    // The reference is dropped on return, but the registry keeps the bundle, so repeated calls for
    // one folder reuse it and its cached dictionary.
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, bundleURL));
    return bundle ? CFBundleCopyResourceURL(bundle.get(), resourceName, resourceType, subDirName) : nullptr;
}

namespace {
// Items that are not strings are skipped, and a null array gives an empty list, so callers need
// not test for a missing entry.
std::vector<std::string> stringsOf(CFArrayRef array) {
    std::vector<std::string> out;
    NSArray *a = XCast<NSArray>(XBridge<NSObject>(array));
    if (!a) return out;
    for (id o : *a)
        if (NSString *s = XCast<NSString>(o)) out.push_back(s->utf8());
    return out;
}

CFArrayRef createStringArray(const std::vector<std::string> &strings) {
    auto out = NSMutableArray::make();
    for (const std::string &s : strings) {
        rt::Owned<CFStringRef> str(xbundle::createString(s));
        if (str) out->addObject(XBridge<NSObject>(str.get()));
    }
    return XToCF<CFArrayRef>(out.take());
}
} // namespace

CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle) {
    if (!bundle) return nullptr;
    XCFBundle *b = object(bundle);
    std::vector<std::string> names = b->lprojNames();
    NSArray *declared = b->info() ? XCast<NSArray>(b->info()->objectForKey(XSTR("CFBundleLocalizations"))) : nullptr;
    // Declared names follow the folders without duplicates: folders de and en with declared en and
    // fr give de, en, fr.
    for (const std::string &d : stringsOf(XToCF<CFArrayRef>(declared)))
        if (std::find(names.begin(), names.end(), d) == names.end()) names.push_back(d);
    // The development region is added only when there are neither folders nor declared names.
    if (names.empty() && !b->developmentRegion().empty()) names.push_back(b->developmentRegion());
    return createStringArray(names);
}

CFArrayRef CFBundleCopyLocalizationsForPreferences(CFArrayRef locArray, CFArrayRef prefArray) {
    if (!locArray) return nullptr;
    // Only a null array stands for the user's languages; an empty one is passed on as having no
    // preferences.
    std::vector<std::string> prefs = prefArray ? stringsOf(prefArray) : xloc::userLanguages();
    return createStringArray(xloc::preferred(stringsOf(locArray), prefs, xbundle::mainBundle()->developmentRegion()));
}

CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray) {
    return CFBundleCopyLocalizationsForPreferences(locArray, nullptr);
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
    NSString *fallback = XBridge<NSString>(value);
    // An absent or empty value means that the key itself is shown when no translation is found.
    if (!fallback || fallback->length() == 0) fallback = XBridge<NSString>(key);
    if (!bundle || !key) return fallback ? XToCF<CFStringRef>(XRetain(fallback)) : nullptr;
    std::string table = xbundle::utf8(tableName);
    if (table.empty()) table = "Localizable";
    XCFBundle *b = object(bundle);
    std::string file = b->findResource(table, "strings", "", nullptr, XCFBundle::Search::Texts);
    // A missing file, a missing key and an entry that is not a string all end at the fallback
    // below.
    if (NSDictionary *strings = file.empty() ? nullptr : b->stringsTable(file))
        if (NSString *found = XCast<NSString>(strings->objectForKey(XBridge<NSObject>(key))))
            return XToCF<CFStringRef>(XRetain(found));
    // Retained like the translated text above, so the caller releases the result in the same way
    // in either case. The fallback cannot be null here, because key was checked.
    return XToCF<CFStringRef>(XRetain(fallback));
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) { return bundle && object(bundle)->load(); }

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) { return bundle && object(bundle)->isLoaded(); }

// Does nothing, so loaded code stays in the process and pointers obtained from it remain valid.
void CFBundleUnloadExecutable(CFBundleRef) {}

void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    if (!bundle || !functionName) return nullptr;
    // Loads the executable if that has not happened yet; null means that loading failed or the
    // name was not found.
    return object(bundle)->symbol(xbundle::utf8(functionName).c_str());
}

// The caller's table needs room for as many entries as there are names. Positions match the names,
// and an entry is null when its name is not a string or has no symbol.
void CFBundleGetFunctionPointersForNames(CFBundleRef bundle, CFArrayRef functionNames, void *ftbl[]) {
    if (!ftbl) return;
    NSArray *names = XCast<NSArray>(XBridge<NSObject>(functionNames));
    if (!names) return;
    for (NSUInteger i = 0; i < names->count(); ++i) {
        NSString *n = XCast<NSString>(names->objectAtIndex(i));
        ftbl[i] = (bundle && n) ? object(bundle)->symbol(n->utf8().c_str()) : nullptr;
    }
}

void *CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    // Functions and data are looked up in the same way, by name in the loaded object.
    return CFBundleGetFunctionPointerForName(bundle, symbolName);
}

CFPlugInRef CFBundleGetPlugIn(CFBundleRef bundle) {
    // The plug-in is the same object as the bundle under another type, so no reference is added.
    return (bundle && object(bundle)->hasPlugIn()) ? XToCF<CFPlugInRef>(object(bundle)) : nullptr;
}

CFBundleRef XCFBundleGetBundleForAddress(const void *address) {
    return XToCF<CFBundleRef>(xbundle::bundleForAddress(address));
}
