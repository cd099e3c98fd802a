#include <Toolkit/XUserDefaults.h>

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSString.h>

namespace XUserDefaults {

namespace {

template <class Mutable> Mutable *mutableDeepCopy(const NSObject *stored) {
    if (stored) {
        rt::Owned<NSObject *> copy(XBridge<NSObject>(CFPropertyListCreateDeepCopy(
            kCFAllocatorDefault, XToCF<CFPropertyListRef>(stored), kCFPropertyListMutableContainersAndLeaves)));
        if (Mutable *typed = XCast<Mutable>(copy.get())) {
            (void)copy.take();
            return XAutorelease(typed);
        }
    }
    return XAutorelease(static_cast<Mutable *>(Mutable::alloc()->initWithCapacity(0)));
}

} // namespace

NSMutableArray *mutableArrayForKey(const NSUserDefaults *receiver, const NSString *key) {
    return mutableDeepCopy<NSMutableArray>(receiver && key ? receiver->arrayForKey(key) : nil);
}

NSMutableDictionary *mutableDictionaryForKey(const NSUserDefaults *receiver, const NSString *key) {
    return mutableDeepCopy<NSMutableDictionary>(receiver && key ? receiver->dictionaryForKey(key) : nil);
}

void removeAllObject(NSUserDefaults *receiver) {
    if (!receiver) return;
    auto keys = rt::retained(receiver->dictionaryRepresentation()->allKeys());
    for (id key : *keys.get())
        if (const NSString *name = XCast<NSString>(key)) receiver->removeObjectForKey(name);
    receiver->synchronize();
}

} // namespace XUserDefaults
