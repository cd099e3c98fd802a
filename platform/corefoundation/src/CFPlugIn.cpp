// The plug-in model: factories registered by bundles (from their information
// dictionary or in code), the types they serve, and instance counts.
#include "CFBundleInternal.h"

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <array>
#include <set>

namespace {

using UUIDBytes = std::array<UInt8, 16>;

// A factory is callable in one of two ways: directly through function, or by looking up
// functionName in plugIn. The id bytes are what look-ups compare, while uuid keeps the object that
// search results hand out.
struct Factory {
    UUIDBytes id{};
    rt::Owned<CFUUIDRef> uuid;
    XCFBundle *plugIn = nullptr; // lives for the process; null for a function
    std::string functionName;
    CFPlugInFactoryFunction function = nullptr;
    std::vector<UUIDBytes> types;
    // Changed by the add and remove instance calls, and never taken below zero.
    CFIndex instances = 0;
};

// The lock guards both containers. It is not recursive, so code holding it must not call the
// registration functions or run plug-in code.
struct Model {
    std::mutex lock;
    std::vector<Factory> factories; // in registration order
    // Bundles that asked to register in code and have not yet passed through CFPlugInCreate.
    std::set<XCFBundle *> dynamicPending;
};

Model &model() {
    static Model *m = new Model; // lives for the process
    return *m;
}

// On failure out is left as it was, so callers must stop there.
bool bytesOf(CFUUIDRef uuid, UUIDBytes &out) {
    const CFUUID *u = XCast<CFUUID>(XBridge<NSObject>(uuid));
    if (!u) return false;
    out = u->bytes();
    return true;
}

// Call with the model's lock held. The pointer is good only while the lock is held, because adding
// or erasing a factory may move the others in the vector.
Factory *find(Model &m, const UUIDBytes &id) {
    for (Factory &f : m.factories)
        if (f.id == id) return &f;
    return nullptr;
}

// The first registration of an id wins and a later one returns false. A factory needs a function
// or a non-empty name, or it could never be called.
bool addFactory(CFUUIDRef factoryUUID, XCFBundle *plugIn, const std::string &name, CFPlugInFactoryFunction fn) {
    UUIDBytes id;
    if (!bytesOf(factoryUUID, id) || (!fn && name.empty())) return false;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    // The check and the push_back share one lock, so two threads cannot both add the same id.
    if (find(m, id)) return false;
    Factory f;
    f.id = id;
    f.uuid.assign(factoryUUID);
    f.plugIn = plugIn;
    f.functionName = name;
    f.function = fn;
    m.factories.push_back(std::move(f));
    return true;
}

rt::Owned<CFUUIDRef> uuidFromText(NSObject *text) {
    NSString *s = XCast<NSString>(text);
    return rt::Owned<CFUUIDRef>(s ? CFUUIDCreateFromString(kCFAllocatorDefault, XToCF<CFStringRef>(s)) : nullptr);
}

// Information dictionaries write flags either as text or as a boolean or number, so both forms are
// read. A missing or other value counts as no.
bool isYes(NSObject *value) {
    if (NSString *s = XCast<NSString>(value)) return s->boolValue();
    if (NSNumber *n = XCast<NSNumber>(value)) return n->boolValue();
    return false;
}

// Returns an array the caller owns, in registration order. It is empty, not null, when the type is
// bad or nothing serves it. A null only means factories from anywhere.
CFArrayRef factoriesFor(CFUUIDRef typeUUID, const XCFBundle *only) {
    auto out = NSMutableArray::make();
    UUIDBytes type;
    if (!bytesOf(typeUUID, type)) return XToCF<CFArrayRef>(out.take());
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    for (const Factory &f : m.factories) {
        if (only && f.plugIn != only) continue;
        for (const UUIDBytes &t : f.types) {
            if (t == type) {
                out->addObject(XBridge<NSObject>(f.uuid.get()));
                break;
            }
        }
    }
    return XToCF<CFArrayRef>(out.take());
}

} // namespace

namespace xplugin {

// Reads the bundle's plug-in tables. No lock is held while walking them, since the registration
// calls take it themselves.
void registerBundle(XCFBundle *bundle) {
    NSDictionary *info = bundle->info();
    if (!info) return;
    NSDictionary *factories = XCast<NSDictionary>(info->objectForKey(XSTR("CFPlugInFactories")));
    NSDictionary *types = XCast<NSDictionary>(info->objectForKey(XSTR("CFPlugInTypes")));
    bool dynamic = isYes(info->objectForKey(XSTR("CFPlugInDynamicRegistration")));
    if (!factories && !types && !dynamic) return;
    bundle->setHasPlugIn();
    // A dynamic bundle's static tables are skipped. It registers itself later, when CFPlugInCreate
    // calls its function.
    if (dynamic) {
        Model &m = model();
        std::lock_guard<std::mutex> g(m.lock);
        m.dynamicPending.insert(bundle);
        return;
    }
    // Factories go in before types because a type can be attached only to a factory already
    // registered. Just the function's name is kept; its symbol is looked up when an instance is
    // created.
    if (factories) {
        for (const auto &e : *factories) {
            rt::Owned<CFUUIDRef> id = uuidFromText(e.keyObject());
            NSString *name = XCast<NSString>(e.valueObject());
            if (id && name) addFactory(id.get(), bundle, name->utf8(), nullptr);
        }
    }
    // The table maps a type to its factories, the reverse of the registration call: type T with
    // list F1, F2 becomes the pairs (F1, T) and (F2, T). Malformed entries are passed over.
    if (types) {
        for (const auto &e : *types) {
            rt::Owned<CFUUIDRef> type = uuidFromText(e.keyObject());
            NSArray *list = XCast<NSArray>(e.valueObject());
            if (!type || !list) continue;
            for (id factoryText : *list) {
                rt::Owned<CFUUIDRef> factory = uuidFromText(factoryText);
                if (factory) CFPlugInRegisterPlugInType(factory.get(), type.get());
            }
        }
    }
}

} // namespace xplugin

const CFStringRef kCFPlugInDynamicRegistrationKey = CFSTR("CFPlugInDynamicRegistration");
const CFStringRef kCFPlugInDynamicRegisterFunctionKey = CFSTR("CFPlugInDynamicRegisterFunction");
const CFStringRef kCFPlugInUnloadFunctionKey = CFSTR("CFPlugInUnloadFunction");
const CFStringRef kCFPlugInFactoriesKey = CFSTR("CFPlugInFactories");
const CFStringRef kCFPlugInTypesKey = CFSTR("CFPlugInTypes");

// A plug-in is a bundle object, so both share one type ID.
CFTypeID CFPlugInGetTypeID(void) { return XCFBundle::kTypeID; }

CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL) {
    CFBundleRef bundle = CFBundleCreate(allocator, plugInURL);
    if (!bundle) return nullptr;
    XCFBundle *b = xbundle::object(bundle);
    bool dynamic;
    {
        Model &m = model();
        std::lock_guard<std::mutex> g(m.lock);
        // Erasing claims the registration: just one caller gets true, so the bundle's register
        // function is not run again by a later create.
        dynamic = m.dynamicPending.erase(b) > 0;
    }
    if (dynamic) {
        // The bundle may name its own register function; otherwise the conventional name is used.
        // If the symbol is missing, the plug-in is still returned, with nothing registered.
        std::string name = b->infoString("CFPlugInDynamicRegisterFunction");
        if (name.empty()) name = "CFPlugInDynamicRegister";
        // Called after the lock is released, because the function is expected to call back into
        // the registration functions, which would deadlock.
        if (auto fn = reinterpret_cast<CFPlugInDynamicRegisterFunction>(b->symbol(name.c_str())))
            fn(XToCF<CFPlugInRef>(b));
    }
    return XToCF<CFPlugInRef>(b);
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) { return plugIn; }

void CFPlugInSetLoadOnDemand(CFPlugInRef plugIn, Boolean flag) {
    if (plugIn) xbundle::object(plugIn)->setLoadOnDemand(flag);
}

Boolean CFPlugInIsLoadOnDemand(CFPlugInRef plugIn) { return plugIn && xbundle::object(plugIn)->loadOnDemand(); }

CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) { return factoriesFor(typeUUID, nullptr); }

CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn) {
    // A null plug-in must be answered here, since factoriesFor would take null as a search of all
    // factories.
    if (!plugIn) return XToCF<CFArrayRef>(new NSArray());
    return factoriesFor(typeUUID, xbundle::object(plugIn));
}

void *CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    UUIDBytes id;
    if (!bytesOf(factoryUUID, id)) return nullptr;
    CFPlugInFactoryFunction fn;
    XCFBundle *plugIn;
    std::string name;
    {
        Model &m = model();
        std::lock_guard<std::mutex> g(m.lock);
        Factory *f = find(m, id);
        if (!f) return nullptr;
        // Copied out while locked, because the entry may move or be unregistered once the lock is
        // released.
        fn = f->function;
        plugIn = f->plugIn;
        name = f->functionName;
    }
    // The factory runs without the model's lock: it announces its instance.
    if (!fn && plugIn) fn = reinterpret_cast<CFPlugInFactoryFunction>(plugIn->symbol(name.c_str()));
    // Null when the named symbol wasn't found; otherwise whatever the factory returns, which may
    // itself be null.
    return fn ? fn(allocator, typeUUID) : nullptr;
}

// Such a factory belongs to no plug-in, so a search limited to one plug-in never lists it.
Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func) {
    return func && addFactory(factoryUUID, nullptr, std::string(), func);
}

// The name isn't checked against the bundle here, so a misspelt one shows up only as a null
// instance later. An empty name returns false.
Boolean CFPlugInRegisterFactoryFunctionByName(CFUUIDRef factoryUUID, CFPlugInRef plugIn, CFStringRef functionName) {
    if (!plugIn || !functionName) return false;
    XCFBundle *b = xbundle::object(plugIn);
    b->setHasPlugIn();
    return addFactory(factoryUUID, b, xbundle::utf8(functionName), nullptr);
}

// The factory's types and instance count go with it, so registering the id again starts afresh.
Boolean CFPlugInUnregisterFactory(CFUUIDRef factoryUUID) {
    UUIDBytes id;
    if (!bytesOf(factoryUUID, id)) return false;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    for (auto it = m.factories.begin(); it != m.factories.end(); ++it) {
        if (it->id != id) continue;
        // Erasing invalidates the iterator, so the loop ends here. Ids are unique, so there is no
        // second match to find.
        m.factories.erase(it);
        return true;
    }
    return false;
}

// The factory must be registered first. Attaching a type it already serves returns true and adds
// nothing, so one unregister call is enough to remove it.
Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    UUIDBytes id, type;
    if (!bytesOf(factoryUUID, id) || !bytesOf(typeUUID, type)) return false;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    Factory *f = find(m, id);
    if (!f) return false;
    for (const UUIDBytes &t : f->types)
        if (t == type) return true;
    f->types.push_back(type);
    return true;
}

Boolean CFPlugInUnregisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    UUIDBytes id, type;
    if (!bytesOf(factoryUUID, id) || !bytesOf(typeUUID, type)) return false;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    Factory *f = find(m, id);
    if (!f) return false;
    for (auto it = f->types.begin(); it != f->types.end(); ++it) {
        if (*it != type) continue;
        f->types.erase(it);
        return true;
    }
    return false;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
    UUIDBytes id;
    if (!bytesOf(factoryID, id)) return;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    if (Factory *f = find(m, id)) ++f->instances;
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
    UUIDBytes id;
    if (!bytesOf(factoryID, id)) return;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    // Surplus removals stop at zero instead of making the count negative.
    if (Factory *f = find(m, id); f && f->instances > 0) --f->instances;
}

CFIndex XCFPlugInGetInstanceCountForFactory(CFUUIDRef factoryID) {
    UUIDBytes id;
    if (!bytesOf(factoryID, id)) return 0;
    Model &m = model();
    std::lock_guard<std::mutex> g(m.lock);
    Factory *f = find(m, id);
    return f ? f->instances : 0;
}
