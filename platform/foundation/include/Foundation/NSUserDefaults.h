// NSUserDefaults: the application's preferences on the CFPreferences store.
// Look-ups search the application's domain, the global domain, then the
// registered defaults; changes go to the application's domain and reach its
// file at the next synchronize.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/XClass.h>

class NSArray;
class NSData;
class NSDictionary;
class NSMutableDictionary;
class NSString;

class X_EXPORT NSUserDefaults : public NSObject {
    X_OBJECT_NOALLOC(NSUserDefaults, NSObject)
  public:
    // Shared; the domain is the main bundle's identifier, or the
    // executable's name when it has none.
    static NSUserDefaults *standardUserDefaults();
    static void resetStandardUserDefaults();
    // Owned; the defaults of another domain (nil: the application's).
    explicit NSUserDefaults(const NSString *domain);

    NSString *domain() const { return domain_.get(); }

    // Autoreleased; nil when absent or of another kind.
    id objectForKey(const NSString *key) const;
    // A number gives its decimal text.
    NSString *stringForKey(const NSString *key) const;
    NSArray *arrayForKey(const NSString *key) const;
    NSDictionary *dictionaryForKey(const NSString *key) const;
    NSData *dataForKey(const NSString *key) const;
    NSArray *stringArrayForKey(const NSString *key) const;
    // Numbers, and strings such as "YES" / "12"; NO / 0 otherwise.
    BOOL boolForKey(const NSString *key) const;
    NSInteger integerForKey(const NSString *key) const;
    double doubleForKey(const NSString *key) const;
    float floatForKey(const NSString *key) const { return static_cast<float>(doubleForKey(key)); }

    // A nil object removes the key.
    void setObject(id object, const NSString *key);
    void setBool(BOOL value, const NSString *key);
    void setInteger(NSInteger value, const NSString *key);
    void setDouble(double value, const NSString *key);
    void setFloat(float value, const NSString *key) { setDouble(value, key); }
    void removeObjectForKey(const NSString *key);
    BOOL synchronize();

    // Whole domains of the current user; the set and remove operations are
    // written at once.
    NSDictionary *persistentDomainForName(const NSString *domainName) const;
    void setPersistentDomain(const NSDictionary *domain, const NSString *domainName);
    void removePersistentDomainForName(const NSString *domainName);

    // Values answered when no domain holds the key; kept in memory only.
    void registerDefaults(const NSDictionary *registrationDictionary);
    // Autoreleased: the registered defaults under the stored values.
    NSDictionary *dictionaryRepresentation() const;

  protected:
    ~NSUserDefaults() override = default;

  private:
    rt::Owned<NSString *> domain_;
    rt::Owned<NSMutableDictionary *> registered_;
};
