// The Carbon umbrella: every header of this platform's Carbon layer.
#pragma once

#include <Carbon/Aliases.h>
#include <Carbon/AppleEvents.h>
#include <Carbon/CarbonEvents.h>
#include <Carbon/Components.h>
#include <Carbon/Controls.h>
#include <Carbon/Dialogs.h>
#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <Carbon/Gestalt.h>
#include <Carbon/HIToolbox.h>
#include <Carbon/HIToolboxTypes.h>
#include <Carbon/IBCarbonRuntime.h>
#include <Carbon/LaunchServices.h>
#include <Carbon/MacMemory.h>
#include <Carbon/MacWindows.h>
#include <Carbon/Menus.h>
#include <Carbon/OSA.h>
#include <Carbon/ProcessManager.h>
#include <Carbon/Processes.h>
#include <Carbon/Resources.h>
#include <Carbon/Scrap.h>
#include <Carbon/TextCommon.h>
#include <Carbon/TextEncodingConverter.h>
#include <Carbon/XAppleEventsIPC.h>
#include <Carbon/XForkStore.h>
