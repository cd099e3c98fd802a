/*
 * Fills an invocation's arguments and fires it.
 */
#include <Toolkit/XInvocation.h>

namespace XInvocation {

void setArguments(NSInvocation *invocation, void *const *arguments, uint32_t count) {
    if (!invocation || !arguments) return;
    for (uint32_t i = 0; i < count; ++i)
        if (arguments[i]) invocation->setArgument(arguments[i], static_cast<NSInteger>(i) + 2);
}

void invoke(NSInvocation *invocation, void *returnValue) {
    if (!invocation) return;
    invocation->invoke();
    // The buffer must have room for the method's whole return value, since no size is passed.
    if (returnValue) invocation->getReturnValue(returnValue);
}

} // namespace XInvocation
