/*
 * Wraps CFBundle references in NSBundle objects, one shared wrapper for each CFBundleRef. The
 * factory methods first obtain a CFBundleRef, from a path, URL, class address or identifier, and
 * then go through bundleWithCFBundle, which looks the wrapper up in a process-wide table under its
 * lock. The queries forward to CFBundle functions on bundle_ and cast the answer: references from
 * Copy functions are autoreleased or released here, those from Get functions are passed on as
 * borrowed. Looking up a class loads the bundle's executable first.
 */
#include <Foundation/NSBundle.h>

#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Owned.h>

#include <map>
#include <mutex>

X_IMPLEMENT_CLASS(NSBundle, NSObject, )

namespace {

// Nothing removes an entry, so a wrapper stays valid once handed out. The key is a bare pointer,
// which cannot come to mean another bundle only as long as the wrapper in the entry keeps that
// CFBundle alive.
struct Table {
    std::mutex lock;
    std::map<CFBundleRef, NSBundle *> byBundle; // one reference each
};

Table &table() {
    // Allocated and not destroyed at exit, so destructors of other static objects can still ask
    // for bundles.
    static Table *t = new Table; // lives for the process
    return *t;
}

CFStringRef cf(const NSString *s) { return XToCF<CFStringRef>(s); }

// An empty string means "none" to the CFBundle functions, as nil does.
CFStringRef cfOrNull(const NSString *s) { return (s && s->length()) ? cf(s) : nullptr; }

// The path of an owned URL, autoreleased; nil for a null URL.
NSString *takePath(CFURLRef url) {
    if (!url) return nil;
    // Takes over the caller's reference and drops it on return, so the path has to be read while
    // this holder is in scope.
    rt::Owned<CFURLRef> owned(url);
    return XBridge<NSURL>(url)->path();
}

NSURL *takeURL(CFURLRef url) { return XAutorelease(XBridge<NSURL>(url)); }

// The result carries a reference, which bundleWithPath puts in an Owned holder. Standardizing lets
// spellings such as "/opt/./App" and "/opt/App" lead to the same URL.
CFURLRef fileURL(const NSString *path) {
    if (!path || path->length() == 0) return nullptr;
    return XToCF<CFURLRef>(NSURL::createFileURL(path->stringByStandardizingPath()->utf8(), true));
}

} // namespace

NSBundle *NSBundle::bundleWithCFBundle(CFBundleRef bundle) {
    if (!bundle) return nil;
    Table &t = table();
    // Held from the look-up to the insertion; otherwise two threads asking for the same new bundle
    // could each make a wrapper.
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byBundle.find(bundle);
    if (it != t.byBundle.end()) return it->second;
    auto *made = new NSBundle();
    made->bundle_.assign(bundle);
    // The reference from new goes to the table; callers get a borrowed pointer and must retain it
    // if they want a reference of their own.
    t.byBundle[bundle] = made;
    return made;
}

NSBundle *NSBundle::mainBundle() { return bundleWithCFBundle(CFBundleGetMainBundle()); }

NSBundle *NSBundle::bundleWithPath(const NSString *path) {
    rt::Owned<CFURLRef> url(fileURL(path));
    // This reference ends with the function, so the wrapper has to hold one of its own in bundle_.
    // A null URL gives a null bundle and, in the end, nil.
    rt::Owned<CFBundleRef> bundle(url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr);
    return bundleWithCFBundle(bundle.get());
}

NSBundle *NSBundle::bundleWithURL(const NSURL *url) {
    rt::Owned<CFBundleRef> bundle(url ? CFBundleCreate(kCFAllocatorDefault, XToCF<CFURLRef>(url)) : nullptr);
    return bundleWithCFBundle(bundle.get());
}

NSBundle *NSBundle::bundleForClass(Class cls) {
    if (!cls) return mainBundle();
    // The class object's own address picks the bundle. If no bundle is found for it the answer is
    // nil, not the main bundle as for a nil class.
    return bundleWithCFBundle(XCFBundleGetBundleForAddress(cls));
}

NSBundle *NSBundle::bundleWithIdentifier(const NSString *identifier) {
    return identifier ? bundleWithCFBundle(CFBundleGetBundleWithIdentifier(cf(identifier))) : nil;
}

// Gives up the receiver and returns the shared wrapper with a reference for the caller. Callers
// must go on with the returned pointer, since the receiver may be gone after release().
NSBundle *NSBundle::initWithPath(const NSString *path) {
    NSBundle *shared = bundleWithPath(path);
    release();
    return XRetain(shared);
}

NSBundle *NSBundle::initWithURL(const NSURL *url) {
    NSBundle *shared = bundleWithURL(url);
    release();
    return XRetain(shared);
}

NSString *NSBundle::bundlePath() const { return takePath(CFBundleCopyBundleURL(bundle_.get())); }
NSURL *NSBundle::bundleURL() const { return takeURL(CFBundleCopyBundleURL(bundle_.get())); }
NSString *NSBundle::bundleIdentifier() const { return XBridge<NSString>(CFBundleGetIdentifier(bundle_.get())); }
NSString *NSBundle::executablePath() const { return takePath(CFBundleCopyExecutableURL(bundle_.get())); }
NSURL *NSBundle::executableURL() const { return takeURL(CFBundleCopyExecutableURL(bundle_.get())); }

NSString *NSBundle::pathForAuxiliaryExecutable(const NSString *executableName) const {
    return executableName ? takePath(CFBundleCopyAuxiliaryExecutableURL(bundle_.get(), cf(executableName))) : nil;
}

NSString *NSBundle::resourcePath() const { return takePath(CFBundleCopyResourcesDirectoryURL(bundle_.get())); }
NSURL *NSBundle::resourceURL() const { return takeURL(CFBundleCopyResourcesDirectoryURL(bundle_.get())); }
NSString *NSBundle::builtInPlugInsPath() const { return takePath(CFBundleCopyBuiltInPlugInsURL(bundle_.get())); }
NSString *NSBundle::privateFrameworksPath() const { return takePath(CFBundleCopyPrivateFrameworksURL(bundle_.get())); }
NSString *NSBundle::sharedSupportPath() const { return takePath(CFBundleCopySharedSupportURL(bundle_.get())); }

NSDictionary *NSBundle::infoDictionary() const {
    return XBridge<NSDictionary>(CFBundleGetInfoDictionary(bundle_.get()));
}

NSDictionary *NSBundle::localizedInfoDictionary() const {
    return XBridge<NSDictionary>(CFBundleGetLocalInfoDictionary(bundle_.get()));
}

id NSBundle::objectForInfoDictionaryKey(const NSString *key) const {
    // The value may be of any property list kind; a caller that needs a certain one has to check,
    // as principalClass does with XCast.
    return key ? XBridge<NSObject>(CFBundleGetValueForInfoDictionaryKey(bundle_.get(), cf(key))) : nil;
}

NSString *NSBundle::pathForResource(const NSString *name, const NSString *type) const {
    return pathForResource(name, type, nil, nil);
}

NSString *NSBundle::pathForResource(const NSString *name, const NSString *type, const NSString *directory) const {
    return pathForResource(name, type, directory, nil);
}

NSString *NSBundle::pathForResource(const NSString *name, const NSString *type, const NSString *directory,
                                    const NSString *localization) const {
    if (!name) return nil;
    // The shorter overloads end here with nil for what they leave out, so a change to the search
    // applies to all three.
    return takePath(CFBundleCopyResourceURLForLocalization(bundle_.get(), cf(name), cfOrNull(type), cfOrNull(directory),
                                                           cfOrNull(localization)));
}

NSURL *NSBundle::URLForResource(const NSString *name, const NSString *extension) const {
    return URLForResource(name, extension, nil);
}

NSURL *NSBundle::URLForResource(const NSString *name, const NSString *extension, const NSString *subdirectory) const {
    if (!name) return nil;
    return takeURL(CFBundleCopyResourceURL(bundle_.get(), cf(name), cfOrNull(extension), cfOrNull(subdirectory)));
}

NSArray *NSBundle::pathsForResourcesOfType(const NSString *type, const NSString *directory) const {
    return pathsForResourcesOfType(type, directory, nil);
}

NSArray *NSBundle::pathsForResourcesOfType(const NSString *type, const NSString *directory,
                                           const NSString *localization) const {
    rt::Owned<CFArrayRef> urls(CFBundleCopyResourceURLsOfTypeForLocalization(
        bundle_.get(), cfOrNull(type), cfOrNull(directory), cfOrNull(localization)));
    // Starts out empty and is returned even when the look-up gives no list, so callers can iterate
    // over the result without a nil check.
    NSMutableArray *paths = NSMutableArray::array();
    if (NSArray *list = XBridge<NSArray>(urls.get()))
        for (id u : *list)
            paths->addObject(static_cast<NSURL *>(u)->path());
    return paths;
}

NSArray *NSBundle::localizations() const {
    return XAutorelease(XBridge<NSArray>(CFBundleCopyBundleLocalizations(bundle_.get())));
}

NSArray *NSBundle::preferredLocalizations() const {
    // Needed only as the list to choose from; it is released on return, while the chosen list goes
    // to the autorelease pool.
    rt::Owned<CFArrayRef> all(CFBundleCopyBundleLocalizations(bundle_.get()));
    return XAutorelease(XBridge<NSArray>(CFBundleCopyPreferredLocalizationsFromArray(all.get())));
}

NSString *NSBundle::developmentLocalization() const {
    return XBridge<NSString>(CFBundleGetDevelopmentRegion(bundle_.get()));
}

NSString *NSBundle::localizedStringForKey(const NSString *key, const NSString *value, const NSString *table) const {
    // CFBundle answers with the value argument when the table lacks the key; a null result is
    // replaced by NSString::string().
    CFStringRef found = CFBundleCopyLocalizedString(bundle_.get(), cf(key), cf(value), cfOrNull(table));
    return found ? XAutorelease(XBridge<NSString>(found)) : NSString::string();
}

BOOL NSBundle::load() { return CFBundleLoadExecutable(bundle_.get()) ? YES : NO; }
BOOL NSBundle::isLoaded() const { return CFBundleIsExecutableLoaded(bundle_.get()) ? YES : NO; }

BOOL NSBundle::unload() {
    // The code stays: classes it registered remain in use.
    return NO;
}

Class NSBundle::principalClass() {
    NSString *name = XCast<NSString>(objectForInfoDictionaryKey(XSTR("NSPrincipalClass")));
    // The name is checked before loading, so a bundle without a usable NSPrincipalClass entry, for
    // example one that is not a string, is not loaded just to answer nil.
    if (!name || !load()) return nil;
    return classNamed(name);
}

Class NSBundle::classNamed(const NSString *className) {
    // Loading comes first because the bundle's classes are registered with the runtime only once
    // its code is in the process.
    if (!className || !load()) return nil;
    Class cls = objc_getClass(className->UTF8String());
    // objc_getClass searches the whole process, so the class must also lie in this bundle. Asking
    // a plug-in's bundle for "NSString" finds a class, but one that lives elsewhere, and gives
    // nil.
    return (cls && XCFBundleGetBundleForAddress(cls) == bundle_.get()) ? cls : nil;
}

NSString *NSBundle::description() const {
    NSString *path = bundlePath();
    // isLoaded() only asks for the state, so describing a bundle does not load it.
    return NSString::stringWithFormat("NSBundle <%s> (%s)", path ? path->UTF8String() : "?",
                                      isLoaded() ? "loaded" : "not yet loaded");
}
