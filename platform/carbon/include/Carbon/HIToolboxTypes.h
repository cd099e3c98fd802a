// The opaque references of the interface services: windows, dialogs,
// controls and the Carbon event model. On this platform a window is a Qt
// top-level widget and a control a widget inside one.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef struct OpaqueWindowPtr *WindowRef;
typedef WindowRef WindowPtr;
typedef struct OpaqueDialogPtr *DialogRef;
typedef DialogRef DialogPtr;
typedef struct OpaqueControlRef *ControlRef;
typedef ControlRef HIViewRef;
typedef struct OpaqueMenuRef *MenuRef;
typedef struct OpaqueEventRef *EventRef;
typedef struct OpaqueEventTargetRef *EventTargetRef;
typedef struct OpaqueEventHandlerRef *EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef *EventHandlerCallRef;

typedef void *SRefCon;
typedef UInt32 MenuCommand;
typedef UInt16 MenuItemIndex;
typedef SInt16 DialogItemIndex;
typedef SInt16 ControlPartCode;
typedef ControlPartCode HIViewPartCode;
typedef UInt32 EventModifiers32;
