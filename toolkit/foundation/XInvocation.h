// NSInvocation(XInvocation): arguments from a plain array, and firing with
// the return value copied out.
#pragma once

#include <Runtime/NSInvocation.h>

namespace XInvocation {

// -setArguments:count: entry i points to the value of the method's argument
// i (slot i + 2); a null entry leaves its slot as it is. A null array does
// nothing.
void setArguments(NSInvocation *invocation, void *const *arguments, uint32_t count);
// -invoke: fires, then copies the return value into the buffer when given.
void invoke(NSInvocation *invocation, void *returnValue);

} // namespace XInvocation
