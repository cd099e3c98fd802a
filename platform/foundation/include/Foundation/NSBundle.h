// NSBundle: the Foundation face of CFBundle. One NSBundle per bundle folder,
// kept for the process's life like the CFBundle it wraps.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBundle.h>
#include <Runtime/XClass.h>

class NSArray;
class NSDictionary;
class NSString;
class NSURL;

class X_EXPORT NSBundle : public NSObject {
    X_OBJECT(NSBundle, NSObject)
  public:
    NSBundle() = default;

    // Not owned by the caller (autoreleased or kept by the bundle table).
    static NSBundle *mainBundle();
    // Nil when there is no folder at the path.
    static NSBundle *bundleWithPath(const NSString *path);
    static NSBundle *bundleWithURL(const NSURL *url);
    // The bundle whose loaded code defines the class (…/X.bundle/Contents/
    // MacOS/X gives X.bundle); the main bundle for classes of the main
    // executable or of code outside any bundle.
    static NSBundle *bundleForClass(Class cls);
    static NSBundle *bundleWithIdentifier(const NSString *identifier);
    // The bundle object of a CFBundle.
    static NSBundle *bundleWithCFBundle(CFBundleRef bundle);

    // Owned; nil (the receiver released) when there is no bundle there.
    NSBundle *initWithPath(const NSString *path);
    NSBundle *initWithURL(const NSURL *url);

    CFBundleRef CFBundle() const { return bundle_.get(); }

    // Autoreleased; nil when absent.
    NSString *bundlePath() const;
    NSURL *bundleURL() const;
    NSString *bundleIdentifier() const;
    NSString *executablePath() const;
    NSURL *executableURL() const;
    NSString *pathForAuxiliaryExecutable(const NSString *executableName) const;
    NSString *resourcePath() const;
    NSURL *resourceURL() const;
    NSString *builtInPlugInsPath() const;
    NSString *privateFrameworksPath() const;
    NSString *sharedSupportPath() const;

    // Not owned.
    NSDictionary *infoDictionary() const;
    NSDictionary *localizedInfoDictionary() const;
    // The localized value when there is one.
    id objectForInfoDictionaryKey(const NSString *key) const;

    // Resources (the CFBundle search order); nil when not found. The type
    // may be nil or empty when the name holds the extension.
    NSString *pathForResource(const NSString *name, const NSString *type) const;
    NSString *pathForResource(const NSString *name, const NSString *type, const NSString *directory) const;
    NSString *pathForResource(const NSString *name, const NSString *type, const NSString *directory,
                              const NSString *localization) const;
    NSURL *URLForResource(const NSString *name, const NSString *extension) const;
    NSURL *URLForResource(const NSString *name, const NSString *extension, const NSString *subdirectory) const;
    NSArray *pathsForResourcesOfType(const NSString *type, const NSString *directory) const;
    NSArray *pathsForResourcesOfType(const NSString *type, const NSString *directory,
                                     const NSString *localization) const;

    NSArray *localizations() const;
    NSArray *preferredLocalizations() const;
    NSString *developmentLocalization() const;
    // The value in the table (nil or "" = "Localizable"); the value when the
    // key is missing, the key when the value is nil or empty too.
    NSString *localizedStringForKey(const NSString *key, const NSString *value, const NSString *table) const;

    // Code.
    BOOL load();
    BOOL isLoaded() const;
    BOOL unload();
    // NSPrincipalClass of the information dictionary (loading the code).
    Class principalClass();
    // A class that the bundle's code defines, loading it; nil otherwise.
    Class classNamed(const NSString *className);

    NSString *description() const override;

  protected:
    ~NSBundle() override = default;

  private:
    rt::Owned<CFBundleRef> bundle_;
};
