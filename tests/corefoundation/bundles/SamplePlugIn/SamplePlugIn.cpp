// A plug-in registered through its information dictionary: the factory makes
// an instance with an IUnknown style function table and announces it to the
// plug-in model, as the installer plug-ins do.
#include "FixtureIDs.h"

#include <CoreFoundation/CFPlugInCOM.h>

#include <cstdlib>

namespace {

struct SampleInstance {
    // Must stay the first field: callers treat the instance pointer as a pointer to the table
    // pointer.
    const SampleInterface *table;
    CFUUIDRef factoryID;
    UInt32 refCount;
};

ULONG sampleAddRef(void *self) { return ++static_cast<SampleInstance *>(self)->refCount; }

// Returns the remaining count. The last release copies factoryID out before freeing the instance,
// and drops that reference only after the model has used it.
ULONG sampleRelease(void *self) {
    auto *instance = static_cast<SampleInstance *>(self);
    if (--instance->refCount > 0) return instance->refCount;
    CFUUIDRef factory = instance->factoryID;
    std::free(instance);
    CFPlugInRemoveInstanceForFactory(factory);
    CFRelease(factory);
    return 0;
}

HRESULT sampleQueryInterface(void *self, REFIID iid, LPVOID *ppv) {
    CFUUIDRef wanted = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    HRESULT result = E_NOINTERFACE;
    *ppv = nullptr;
    if (CFEqual(wanted, IUnknownUUID) || CFEqual(wanted, kSampleInterfaceID)) {
        // The caller receives its own reference, to be balanced by a Release.
        sampleAddRef(self);
        *ppv = self;
        result = S_OK;
    }
    CFRelease(wanted);
    return result;
}

int sampleAnswer(void *) { return 1000; }

// The leading null fills _reserved; the functions must follow in the order that the interface
// declares.
const SampleInterface kSampleTable = {nullptr, sampleQueryInterface, sampleAddRef, sampleRelease, sampleAnswer};

} // namespace

// Refuses other types with null. The new instance starts with one reference, which belongs to the
// caller, and is counted for the factory until its last release.
extern "C" __attribute__((visibility("default"))) void *SampleFactory(CFAllocatorRef, CFUUIDRef type) {
    if (!CFEqual(type, kSampleTypeID)) return nullptr;
    auto *instance = static_cast<SampleInstance *>(std::malloc(sizeof(SampleInstance)));
    instance->table = &kSampleTable;
    instance->factoryID = static_cast<CFUUIDRef>(CFRetain(kSampleFactoryID));
    instance->refCount = 1;
    CFPlugInAddInstanceForFactory(kSampleFactoryID);
    return instance;
}
