// The Carbon event model: events with typed parameters, event targets with
// handler chains, and application-modal loops.
//
// Targets form a chain: a control's target passes unhandled events to its
// window's, a sheet's to the target it notifies (given to
// CreateStandardSheet), every window's to the application's. On one target
// the most recently installed handler runs first.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/HIToolboxTypes.h>

typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef double EventTime; // seconds
typedef UInt32 EventAttributes;
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void *inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

struct X_EXPORT EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

struct X_EXPORT HICommand {
    UInt32 attributes;
    UInt32 commandID;
    struct {
        MenuRef menuRef;
        MenuItemIndex menuItemIndex;
    } menu;
};

enum : UInt32 {
    kEventClassControl = XFourCC("cntl"),
    kEventClassWindow = XFourCC("wind"),
    kEventClassCommand = XFourCC("cmds"),
    kEventClassApplication = XFourCC("appl"),
    kEventControlHit = 1,
    kEventCommandProcess = 1,
};

enum : UInt32 {
    kEventParamDirectObject = XFourCC("----"),
    kEventParamControlPart = XFourCC("cprt"),
    kEventParamKeyModifiers = XFourCC("kmod"),
    typeControlRef = XFourCC("ctrl"),
    typeWindowRef = XFourCC("wind"),
    typeHICommand = XFourCC("hcmd"),
    typeControlPartCode = XFourCC("cprt"),
};

enum : UInt32 { kEventAttributeNone = 0 };

// HICommand attributes: where the command comes from.
enum : UInt32 { kHICommandFromMenu = 1u << 0, kHICommandFromControl = 1u << 1, kHICommandFromWindow = 1u << 2 };

enum : OSStatus {
    eventInternalErr = -9868,
    eventKindIncorrectErr = -9869,
    eventParameterNotFoundErr = -9870,
    eventNotHandledErr = -9874,
};

#define GetEventTypeCount(t) ((ItemCount)(sizeof(t) / sizeof(EventTypeSpec)))

CF_EXTERN_C_BEGIN
CF_EXPORT EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
CF_EXPORT void DisposeEventHandlerUPP(EventHandlerUPP upp);

CF_EXPORT EventTargetRef GetApplicationEventTarget(void);
CF_EXPORT EventTargetRef GetWindowEventTarget(WindowRef window);
CF_EXPORT EventTargetRef GetControlEventTarget(ControlRef control);

// Handlers for the listed (class, kind) pairs; outRef may be null. A handler
// goes with its target: disposing a window removes the handlers on it.
CF_EXPORT OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                                       const EventTypeSpec *list, void *userData, EventHandlerRef *outRef);
CF_EXPORT OSStatus RemoveEventHandler(EventHandlerRef handler);
// Runs the handlers after the calling one on the same target; answers
// eventNotHandledErr when none of them handles the event.
CF_EXPORT OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);

// Events. CreateEvent hands out one reference; ReleaseEvent drops one.
CF_EXPORT OSStatus CreateEvent(CFAllocatorRef allocator, UInt32 eventClass, UInt32 eventKind, EventTime when,
                               EventAttributes flags, EventRef *outEvent);
CF_EXPORT EventRef RetainEvent(EventRef event);
CF_EXPORT void ReleaseEvent(EventRef event);
CF_EXPORT UInt32 GetEventClass(EventRef event);
CF_EXPORT UInt32 GetEventKind(EventRef event);
CF_EXPORT EventTime GetEventTime(EventRef event);
CF_EXPORT EventTime GetCurrentEventTime(void);
CF_EXPORT OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                                     const void *data);
// desiredType must be the stored type or typeWildCard ('****'); a buffer
// smaller than the data is refused (paramErr). outData may be null to ask
// for the size only.
CF_EXPORT OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                                     EventParamType *outActualType, ByteCount bufferSize, ByteCount *outActualSize,
                                     void *outData);
// Runs the event through the target's chain; eventNotHandledErr when no
// handler took it.
CF_EXPORT OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

// Application-modal loop: a nested event loop that runs until
// QuitAppModalLoopForWindow is called for the window (or the window is
// disposed of, or the application quits).
CF_EXPORT OSStatus RunAppModalLoopForWindow(WindowRef window);
CF_EXPORT OSStatus QuitAppModalLoopForWindow(WindowRef window);
CF_EXTERN_C_END

inline OSStatus InstallWindowEventHandler(WindowRef w, EventHandlerUPP h, ItemCount n, const EventTypeSpec *l, void *u,
                                          EventHandlerRef *r) {
    return InstallEventHandler(GetWindowEventTarget(w), h, n, l, u, r);
}
inline OSStatus InstallControlEventHandler(ControlRef c, EventHandlerUPP h, ItemCount n, const EventTypeSpec *l,
                                           void *u, EventHandlerRef *r) {
    return InstallEventHandler(GetControlEventTarget(c), h, n, l, u, r);
}
inline OSStatus InstallApplicationEventHandler(EventHandlerUPP h, ItemCount n, const EventTypeSpec *l, void *u,
                                               EventHandlerRef *r) {
    return InstallEventHandler(GetApplicationEventTarget(), h, n, l, u, r);
}
