// CFNull: the C interface of NSNull.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN
// The one null object ([NSNull null]).
CF_EXPORT extern const CFNullRef kCFNull;
CF_EXPORT CFTypeID CFNullGetTypeID(void);
CF_EXTERN_C_END
