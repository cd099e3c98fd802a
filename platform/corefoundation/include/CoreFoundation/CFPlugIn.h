// CFPlugIn: bundles that register factories for plug-in types. A plug-in is
// its bundle (CFPlugInRef and CFBundleRef name the same object). The
// registration lives in the information dictionary:
//   CFPlugInFactories            {factory UUID: exported factory function name}
//   CFPlugInTypes                {type UUID: [factory UUIDs]}
//   CFPlugInDynamicRegistration  "NO" (or "YES": the function named by
//                                CFPlugInDynamicRegisterFunction, default
//                                "CFPlugInDynamicRegister", registers them)
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFUUID.h>

typedef void (*CFPlugInDynamicRegisterFunction)(CFPlugInRef plugIn);
typedef void (*CFPlugInUnloadFunction)(CFPlugInRef plugIn);
typedef void *(*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

CF_EXTERN_C_BEGIN
CF_EXPORT extern const CFStringRef kCFPlugInDynamicRegistrationKey;
CF_EXPORT extern const CFStringRef kCFPlugInDynamicRegisterFunctionKey;
CF_EXPORT extern const CFStringRef kCFPlugInUnloadFunctionKey;
CF_EXPORT extern const CFStringRef kCFPlugInFactoriesKey;
CF_EXPORT extern const CFStringRef kCFPlugInTypesKey;

CF_EXPORT CFTypeID CFPlugInGetTypeID(void);
// Owned; the bundle at the URL with its factories registered (null when
// there is no bundle there).
CF_EXPORT CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL);
// Not owned.
CF_EXPORT CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);
CF_EXPORT void CFPlugInSetLoadOnDemand(CFPlugInRef plugIn, Boolean flag);
CF_EXPORT Boolean CFPlugInIsLoadOnDemand(CFPlugInRef plugIn);

// Owned arrays of factory UUIDs (possibly empty), over every plug-in made so
// far, or over one.
CF_EXPORT CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
CF_EXPORT CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn);
// Loads the factory's plug-in, calls the factory function with the type and
// answers what it answers (null when the factory is unknown or its function
// cannot be found).
CF_EXPORT void *CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

// Registration made in code; false when the factory is known already (or
// unknown, for the type and unregistering calls).
CF_EXPORT Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func);
CF_EXPORT Boolean CFPlugInRegisterFactoryFunctionByName(CFUUIDRef factoryUUID, CFPlugInRef plugIn,
                                                        CFStringRef functionName);
CF_EXPORT Boolean CFPlugInUnregisterFactory(CFUUIDRef factoryUUID);
CF_EXPORT Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID);
CF_EXPORT Boolean CFPlugInUnregisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

// Instances tell the model when they are made and freed: a count per
// factory. Removing below zero is ignored; the code stays loaded.
CF_EXPORT void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
CF_EXPORT void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
// The count of live instances announced for the factory (0 when unknown).
CF_EXPORT CFIndex XCFPlugInGetInstanceCountForFactory(CFUUIDRef factoryID);
CF_EXTERN_C_END
