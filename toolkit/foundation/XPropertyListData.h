// The creation methods that arrays and dictionaries share: a property list
// read from a bundle's resource file or from XML data.
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>
#include <Runtime/Owned.h>

#include <Toolkit/XLog.h>

// The parsed list (immutable), or null. When the parser says why it failed,
// its message is written with NSLog as "<method> error:<message>".
rt::Owned<NSObject *> XPropertyListFromXMLData(const NSData *data, const char *method);

// -initWithResource:ofBundle: the resource named with its extension in the
// bundle (nil: the main bundle), read with the receiver's
// initWithContentsOfFile.
template <class T> T *XInitWithResource(T *receiver, const NSString *name, const NSBundle *bundle) {
    if (!receiver) return nullptr;
    if (!name) return rt::initFailed(receiver);
    if (!bundle) bundle = NSBundle::mainBundle();
    NSString *path = bundle ? bundle->pathForResource(name, XSTR("")) : nullptr;
    if (!path) return rt::initFailed(receiver);
    return receiver->initWithContentsOfFile(path);
}

// -initWithXMLData: the list must be a T (a top level of another kind is
// refused, never cast); init(receiver, list) fills the receiver. A caught
// exception is logged for the method.
template <class T, class Init> T *XInitWithXMLData(T *receiver, const NSData *data, const char *method, Init init) {
    if (!receiver) return nullptr;
    try {
        rt::Owned<NSObject *> list = XPropertyListFromXMLData(data, method);
        const T *value = XCast<T>(list.get());
        if (!value) return rt::initFailed(receiver);
        return init(receiver, value);
    } catch (const rt::Raised &e) {
        LogCaller caller = {method, static_cast<uint32_t>(__LINE__)};
        LogUnexpectedException(&caller, e.exception());
        return rt::initFailed(receiver);
    }
}
