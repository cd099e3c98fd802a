/*
 * Supplies one shared NSNull object, built on first use and made immortal, and bridges kCFNull to
 * it, so both names lead to the same pointer.
 */
#include <Foundation/NSNull.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>

X_IMPLEMENT_CLASS(NSNull, NSObject, X_TYPE_ID(cfvalue::kTypeNull))

NSNull *NSNull::null() {
    static NSNull *instance = [] {
        NSNull *n = new NSNull();
        n->makeImmortal();
        return n;
    }();
    return instance;
}

NSString *NSNull::description() const { return XSTR("<null>"); }

const CFNullRef kCFNull = XToCF<CFNullRef>(NSNull::null());

CFTypeID CFNullGetTypeID(void) { return cfvalue::kTypeNull; }
