// A loadable bundle for the tests: a class of its own, functions and data
// looked up by name, and a factory that it registers when created as a
// plug-in.
#include "FixtureIDs.h"

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSBundle.h>
#include <Runtime/Runtime.h>

class ProbeKitThing : public NSObject {
    X_OBJECT(ProbeKitThing, NSObject)
};
X_IMPLEMENT_CLASS(ProbeKitThing, NSObject, )

extern "C" {
__attribute__((visibility("default"))) int ProbeKitCounter = 7;

__attribute__((visibility("default"))) Class ProbeKitThingClass() { return ProbeKitThing::class_(); }

// The bundle as the code inside it finds itself.
__attribute__((visibility("default"))) NSBundle *ProbeKitOwnBundle() {
    return NSBundle::bundleForClass(ProbeKitThing::class_());
}

__attribute__((visibility("default"))) int ProbeKitAnswer() { return 42; }

__attribute__((visibility("default"))) void *ProbeKitFactory(CFAllocatorRef, CFUUIDRef type) {
    return CFEqual(type, kProbeTypeID) ? &ProbeKitCounter : nullptr;
}

__attribute__((visibility("default"))) void CFPlugInDynamicRegister(CFPlugInRef plugIn) {
    CFPlugInRegisterFactoryFunctionByName(kProbeFactoryID, plugIn, CFSTR("ProbeKitFactory"));
    CFPlugInRegisterPlugInType(kProbeFactoryID, kProbeTypeID);
}
}
