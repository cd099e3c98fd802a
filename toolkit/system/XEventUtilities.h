// Carbon events: the command of a control event, and event type records.
#pragma once

#include <Carbon/CarbonEvents.h>

// The command ID of the event's control (its direct object), 0 when none.
MenuCommand EventGetControlCommandID(EventRef event);
EventTypeSpec EventTypeSpecMake(OSType eventClass, UInt32 eventKind);
// Kept for callers that log the view tree; does nothing and answers 0.
OSStatus WindowDumpControlHierarchy(void);
