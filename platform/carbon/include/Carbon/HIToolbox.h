// The interface services: windows, controls, dialogs, menus, interface
// files and Carbon events.
#pragma once

#include <Carbon/CarbonEvents.h>
#include <Carbon/Controls.h>
#include <Carbon/Dialogs.h>
#include <Carbon/HIToolboxTypes.h>
#include <Carbon/IBCarbonRuntime.h>
#include <Carbon/MacWindows.h>
#include <Carbon/Menus.h>
