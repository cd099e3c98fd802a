/*
 * Reads the command ID of the control a Carbon event is about, and fills in event type records.
 */
#include <Toolkit/XEventUtilities.h>

#include <Carbon/Controls.h>

MenuCommand EventGetControlCommandID(EventRef event) {
    if (!event) return 0;
    ControlRef control = nullptr;
    if (GetEventParameter(event, XFourCC("----"), XFourCC("ctrl"), nullptr, sizeof control, nullptr, &control) !=
            noErr ||
        !control)
        return 0;
    UInt32 command = 0;
    // A control whose command ID is 0 looks the same to the caller as a failure.
    return GetControlCommandID(control, &command) == noErr ? command : 0;
}

EventTypeSpec EventTypeSpecMake(OSType eventClass, UInt32 eventKind) {
    EventTypeSpec spec;
    spec.eventClass = eventClass;
    spec.eventKind = eventKind;
    return spec;
}

OSStatus WindowDumpControlHierarchy(void) { return 0; }
