// The object behind CFBundleRef / CFPlugInRef, and the pieces that the
// bundle, plug-in and preferences sources share.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <Runtime/XClass.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class NSDictionary;
class NSString;

class XCFBundle : public NSObject {
    X_OBJECT_NOALLOC(XCFBundle, NSObject)
  public:
    static constexpr CFTypeID kTypeID = 31;
    // Standard: <path>/Contents/{Info.plist,MacOS,Resources}. Flat: a plain
    // folder, with Info.plist and the executable at its top and its
    // resources in <path>/Resources when that exists, else in <path>.
    enum class Layout { Standard, Flat };

    XCFBundle(std::string path, Layout layout, std::string mainExecutable);

    const std::string &path() const { return path_; }
    bool isMain() const { return !mainExecutable_.empty(); }
    Layout layout() const { return layout_; }
    NSDictionary *info() const { return info_.get(); }
    NSString *identifier() const { return identifier_.get(); }
    // Strings of the information dictionary; empty when absent.
    std::string infoString(const char *key) const;
    std::string developmentRegion() const { return infoString("CFBundleDevelopmentRegion"); }

    std::string contentsPath() const;
    std::string resourcesPath() const;
    // Empty when there is no executable file.
    std::string executablePath() const;

    // Names of the *.lproj folders in the resources folder, sorted.
    std::vector<std::string> lprojNames() const;
    // The lproj folders in the order resources are looked up: the
    // preferred localizations, the development region, then (withOthers)
    // the rest.
    std::vector<std::string> lookupOrder(bool withOthers = true) const;
    // The path of a resource or empty. type and subdir may be empty; a
    // localization limits the lproj folders searched to that one. Texts
    // (strings tables) are not taken from localizations other than the
    // preferred ones and the development region.
    enum class Search { AnyLocalization, Texts };
    std::string findResource(const std::string &name, const std::string &type, const std::string &subdir,
                             const std::string *localization, Search search = Search::AnyLocalization) const;
    // Files of the type (empty: all) in the resources' subfolder, then in
    // the lproj folders of the preferred (or the given) localization.
    std::vector<std::string> findResourcesOfType(const std::string &type, const std::string &subdir,
                                                 const std::string *localization) const;

    // Parsed strings table at that path, kept for the bundle's life; not
    // owned, null when it cannot be read.
    NSDictionary *stringsTable(const std::string &file);

    bool load();
    bool isLoaded();
    void *symbol(const char *name);

    bool hasPlugIn() const { return hasPlugIn_; }
    void setHasPlugIn() { hasPlugIn_ = true; }
    bool loadOnDemand() const { return loadOnDemand_; }
    void setLoadOnDemand(bool flag) { loadOnDemand_ = flag; }

    NSString *description() const override;

  protected:
    ~XCFBundle() override = default;

  private:
    std::string path_;
    Layout layout_;
    std::string mainExecutable_; // the running executable, for the main bundle only
    rt::Owned<NSDictionary *> info_;
    rt::Owned<NSString *> identifier_;
    std::recursive_mutex lock_;
    void *handle_ = nullptr;
    std::map<std::string, rt::Owned<NSDictionary *>> tables_;
    bool hasPlugIn_ = false;
    bool loadOnDemand_ = true;
};

namespace xbundle {
inline XCFBundle *object(CFBundleRef b) { return XBridge<XCFBundle>(b); }
// The bundle for the folder, made once per folder (kept for the process's
// life); null when the folder does not exist.
XCFBundle *bundleAtPath(const std::string &path);
XCFBundle *mainBundle();
// The bundle whose loaded object file holds the address (the main bundle
// for the main executable and for objects outside any bundle).
XCFBundle *bundleForAddress(const void *address);
// The running executable's name without its folder.
std::string executableName();
// Reads and parses a property-list file; owned, or null.
NSObject *readPropertyList(const std::string &path);

std::string utf8(CFStringRef s);
CFStringRef createString(const std::string &s);
CFURLRef createFileURL(const std::string &path, bool isDirectory);
// The POSIX path of a file URL, or empty.
std::string pathOfURL(CFURLRef url);
} // namespace xbundle

namespace xloc {
// "de-DE", "de_DE" and "German" style names reduced to "de_DE" / "de".
std::string canonical(const std::string &name);
// The user's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> userLanguages();
// The entries of available that answer the first of the preferences that
// any of them answers; when none does, the development region's entries,
// then English, then the first entry.
std::vector<std::string> preferred(const std::vector<std::string> &available,
                                   const std::vector<std::string> &preferences, const std::string &developmentRegion);
} // namespace xloc

namespace xplugin {
// Reads the factory and type registration of a new bundle.
void registerBundle(XCFBundle *bundle);
} // namespace xplugin
