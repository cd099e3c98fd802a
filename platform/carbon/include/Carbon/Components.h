// The Component Manager: opening and closing the scripting components.
//
// The one component type offered is the scripting component kOSAComponentType
// ('osa ') with the subtype of the AppleScript language ('ascr', also reached
// as the generic subtype 'scpt'). Every OpenDefaultComponent makes a new
// instance with scripts and values of its own; an instance is used from one
// thread at a time.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef struct ComponentInstanceRecord *ComponentInstance;
typedef struct ComponentRecord *Component;
typedef SInt32 ComponentResult;

enum : OSErr { badComponentInstance = -2147, badComponentSelector = -2148, invalidComponentID = -3000 };

CF_EXTERN_C_BEGIN
// A new instance of the component of that type and subtype, or null when
// there is none.
CF_EXPORT ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
// Frees the instance with every script and value it holds.
// badComponentInstance for null or an instance already closed.
CF_EXPORT OSErr CloseComponent(ComponentInstance aComponentInstance);
CF_EXTERN_C_END
