/*
 * Builds invocations in layers: the first function sets target and selector, the second adds
 * arguments, and the third also fires the result. A nil from a lower layer ends the ones above it.
 */
#include <Toolkit/XObjectInvocation.h>

#include <Toolkit/XInvocation.h>

namespace XObjectInvocation {

NSInvocation *invocationForSelector(NSObject *receiver, SEL selector) {
    if (!receiver || !selector) return nil;
    NSInvocation *invocation =
        NSInvocation::invocationWithMethodSignature(receiver->methodSignatureForSelector(selector));
    if (invocation) {
        invocation->setTarget(receiver);
        invocation->setSelector(selector);
    }
    return invocation;
}

NSInvocation *invocationForSelector(NSObject *receiver, SEL selector, void *const *arguments) {
    if (!receiver || !selector) return nil;
    NSMethodSignature *signature = receiver->methodSignatureForSelector(selector);
    if (!signature) return nil;
    NSInvocation *invocation = invocationForSelector(receiver, selector);
    // The signature's count includes the hidden receiver and selector, so a method with two
    // arguments of its own reports 4 and 2 are read from the array.
    if (invocation && arguments)
        XInvocation::setArguments(invocation, arguments, static_cast<uint32_t>(signature->numberOfArguments() - 2));
    return invocation;
}

NSInvocation *invokeSelector(NSObject *receiver, SEL selector, void *const *arguments, void *returnValue) {
    // A method without arguments still needs a non-null array here to be fired.
    if (!arguments) return nil;
    NSInvocation *invocation = invocationForSelector(receiver, selector, arguments);
    if (!invocation) return nil;
    XInvocation::invoke(invocation, returnValue);
    return invocation;
}

} // namespace XObjectInvocation
