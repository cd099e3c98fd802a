/*
 * Gives typed access to an application's preferences, stored through CFPreferences, with
 * registered defaults as a fallback held in memory. The typed getters go through objectForKey,
 * which asks CFPreferences first and the registered dictionary second; the setters go through
 * setObject. The persistent domain methods work instead on a domain named by the caller, for the
 * current user on any host. One mutex guards the shared instance and another the registered
 * defaults.
 */
#include <Foundation/NSUserDefaults.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Owned.h>

#include <mutex>

X_IMPLEMENT_CLASS(NSUserDefaults, NSObject, )

namespace {

std::mutex gSharedLock;
NSUserDefaults *gShared = nullptr;
// Guards the registered defaults of every instance: they are read and
// extended from any thread.
std::mutex gRegisteredLock;

CFStringRef cf(const NSString *s) { return XToCF<CFStringRef>(s); }

// Owned: the main bundle's identifier, or the executable's name.
NSString *applicationDomain() {
    CFBundleRef main = CFBundleGetMainBundle();
    // The identifier is borrowed from the bundle and must be retained to be returned as owned. The
    // path component below comes from a Copy function and is owned already.
    if (CFStringRef identifier = CFBundleGetIdentifier(main)) return XRetain(XBridge<NSString>(identifier));
    rt::Owned<CFURLRef> exe(CFBundleCopyExecutableURL(main));
    if (!exe) return nullptr;
    return XBridge<NSString>(CFURLCopyLastPathComponent(exe.get()));
}

// The keys of the domain, owned, or null.
CFArrayRef copyKeys(const NSString *domain) {
    return CFPreferencesCopyKeyList(cf(domain), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

} // namespace

// The reference stays with gShared, so a caller that keeps the pointer across
// resetStandardUserDefaults() must retain it.
NSUserDefaults *NSUserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> g(gSharedLock);
    if (!gShared) gShared = new NSUserDefaults(nullptr);
    return gShared;
}

// Saves pending changes before letting the instance go. The next standardUserDefaults() makes a
// new one with no registered defaults, so these have to be registered again.
void NSUserDefaults::resetStandardUserDefaults() {
    std::lock_guard<std::mutex> g(gSharedLock);
    if (!gShared) return;
    gShared->synchronize();
    XRelease(gShared);
    gShared = nullptr;
}

// Without a domain name the application's own is used. If that cannot be found either, domain_
// stays null: reads see just the registered defaults, writes are dropped and synchronize() returns
// NO.
NSUserDefaults::NSUserDefaults(const NSString *domain)
    : domain_(domain ? rt::copyAs<NSString>(domain) : rt::owned(applicationDomain())),
      registered_(NSMutableDictionary::make()) {}

id NSUserDefaults::objectForKey(const NSString *key) const {
    if (!key) return nil;
    if (domain_)
        if (CFPropertyListRef v = CFPreferencesCopyAppValue(cf(key), cf(domain_.get())))
            return XAutorelease(XBridge<NSObject>(v));
    NSObject *registered;
    {
        std::lock_guard<std::mutex> g(gRegisteredLock);
        // Retained while the lock is held, because another thread may replace the entry in
        // registerDefaults as soon as it is released. The autorelease after the lock balances it.
        registered = XRetain(registered_->objectForKey(key));
    }
    return XAutorelease(registered);
}

// Numbers are turned into text, so a stored 5 reads as "5". Values of other types give nil.
NSString *NSUserDefaults::stringForKey(const NSString *key) const {
    id v = objectForKey(key);
    if (NSString *s = XCast<NSString>(v)) return s;
    if (NSNumber *n = XCast<NSNumber>(v)) return n->stringValue();
    return nil;
}

NSArray *NSUserDefaults::arrayForKey(const NSString *key) const { return XCast<NSArray>(objectForKey(key)); }

NSDictionary *NSUserDefaults::dictionaryForKey(const NSString *key) const {
    return XCast<NSDictionary>(objectForKey(key));
}

NSData *NSUserDefaults::dataForKey(const NSString *key) const { return XCast<NSData>(objectForKey(key)); }

// A single element that is not a string makes the whole result nil, so callers can use the
// elements as strings unchecked.
NSArray *NSUserDefaults::stringArrayForKey(const NSString *key) const {
    NSArray *a = arrayForKey(key);
    if (!a) return nil;
    for (id o : *a)
        if (!XCast<NSString>(o)) return nil;
    return a;
}

// Accepts a number or a string, since preferences may hold flags as text. A missing key and a
// value of another type both read as NO; use objectForKey to tell them apart.
BOOL NSUserDefaults::boolForKey(const NSString *key) const {
    id v = objectForKey(key);
    if (NSNumber *n = XCast<NSNumber>(v)) return n->boolValue();
    if (NSString *s = XCast<NSString>(v)) return s->boolValue();
    return NO;
}

NSInteger NSUserDefaults::integerForKey(const NSString *key) const {
    id v = objectForKey(key);
    if (NSNumber *n = XCast<NSNumber>(v)) return n->integerValue();
    if (NSString *s = XCast<NSString>(v)) return s->integerValue();
    return 0;
}

double NSUserDefaults::doubleForKey(const NSString *key) const {
    id v = objectForKey(key);
    if (NSNumber *n = XCast<NSNumber>(v)) return n->doubleValue();
    if (NSString *s = XCast<NSString>(v)) return s->doubleValue();
    return 0;
}

// A nil object removes the stored value, which is how removeObjectForKey works. A registered
// default for the key then shows through again.
void NSUserDefaults::setObject(id object, const NSString *key) {
    if (!key || !domain_) return;
    CFPreferencesSetAppValue(cf(key), XToCF<CFPropertyListRef>(object), cf(domain_.get()));
}

void NSUserDefaults::setBool(BOOL value, const NSString *key) { setObject(NSNumber::numberWithBool(value), key); }

void NSUserDefaults::setInteger(NSInteger value, const NSString *key) {
    rt::Owned<NSNumber *> n(NSNumber::alloc()->initWithInteger(value));
    setObject(n.get(), key);
}

void NSUserDefaults::setDouble(double value, const NSString *key) {
    rt::Owned<NSNumber *> n(NSNumber::alloc()->initWithDouble(value));
    setObject(n.get(), key);
}

void NSUserDefaults::removeObjectForKey(const NSString *key) { setObject(nil, key); }

BOOL NSUserDefaults::synchronize() { return domain_ && CFPreferencesAppSynchronize(cf(domain_.get())) ? YES : NO; }

NSDictionary *NSUserDefaults::persistentDomainForName(const NSString *domainName) const {
    if (!domainName) return nil;
    // A null key list asks for all keys of the domain.
    CFDictionaryRef all =
        CFPreferencesCopyMultiple(nullptr, cf(domainName), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    NSDictionary *d = XAutorelease(XBridge<NSDictionary>(all));
    // An empty domain is reported as nil, the same as one that does not exist.
    return (d && d->count()) ? d : nil;
}

// Replaces the domain as a whole. CFPreferencesSetMultiple leaves keys alone that it is not told
// about, so old keys absent from the new dictionary are listed for removal: with a and b stored
// and b and c given, a is removed and b and c are set.
void NSUserDefaults::setPersistentDomain(const NSDictionary *domain, const NSString *domainName) {
    if (!domain || !domainName) return;
    rt::Owned<CFArrayRef> old(copyKeys(domainName));
    auto gone = NSMutableArray::make();
    if (NSArray *keys = XBridge<NSArray>(old.get()))
        for (id k : *keys)
            if (!domain->objectForKey(k)) gone->addObject(k);
    CFPreferencesSetMultiple(XToCF<CFDictionaryRef>(domain), XToCF<CFArrayRef>(gone.get()), cf(domainName),
                             kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesSynchronize(cf(domainName), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void NSUserDefaults::removePersistentDomainForName(const NSString *domainName) {
    if (!domainName) return;
    rt::Owned<CFArrayRef> old(copyKeys(domainName));
    if (!old) return;
    // No values to set and every existing key to remove, which empties the domain.
    CFPreferencesSetMultiple(nullptr, old.get(), cf(domainName), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesSynchronize(cf(domainName), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

// Merges into what is registered already, with a later value replacing an earlier one for the same
// key. Nothing is written to the stored preferences, so this must be done again in each run.
void NSUserDefaults::registerDefaults(const NSDictionary *registrationDictionary) {
    if (!registrationDictionary) return;
    std::lock_guard<std::mutex> g(gRegisteredLock);
    registered_->addEntriesFromDictionary(registrationDictionary);
}

// Merges from weakest to strongest, later entries overwriting earlier ones: registered defaults,
// then values for any application, then the application's domain. A key registered as 1 and stored
// by the application as 2 comes out as 2.
NSDictionary *NSUserDefaults::dictionaryRepresentation() const {
    NSMutableDictionary *all;
    {
        std::lock_guard<std::mutex> g(gRegisteredLock);
        // A copy, so the merging below needs no lock and leaves the registered defaults unchanged.
        all = NSMutableDictionary::dictionaryWithDictionary(registered_.get());
    }
    CFStringRef domains[] = {kCFPreferencesAnyApplication, domain_ ? cf(domain_.get()) : nullptr};
    for (CFStringRef d : domains) {
        if (!d) continue;
        rt::Owned<CFDictionaryRef> values(
            CFPreferencesCopyMultiple(nullptr, d, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        if (values) all->addEntriesFromDictionary(XBridge<NSDictionary>(values.get()));
    }
    return all;
}
