// NSObject(XObjectInvocation): ready-to-fire invocations of a method of an
// object, as repeating timers and tree walks fire them. The invocations are
// autoreleased. The method must be published for its selector by the
// receiver's class (X_METHOD in X_IMPLEMENT_CLASS).
#pragma once

#include <Runtime/NSInvocation.h>

namespace XObjectInvocation {

// -invocationForSelector: target and selector set, no argument set; nil for
// a null selector or one the receiver has no method for.
NSInvocation *invocationForSelector(NSObject *receiver, SEL selector);
// -invocationForSelector:arguments: the arguments from the array (one entry
// per argument of the method) when it is not null.
NSInvocation *invocationForSelector(NSObject *receiver, SEL selector, void *const *arguments);
// -invokeSelector:arguments:returnValue: nil, without invoking, for a null
// array; otherwise the invocation that was fired.
NSInvocation *invokeSelector(NSObject *receiver, SEL selector, void *const *arguments, void *returnValue);

} // namespace XObjectInvocation
