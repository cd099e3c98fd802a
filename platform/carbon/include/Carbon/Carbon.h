// The Carbon umbrella: every header of this platform's Carbon layer.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <Carbon/MacMemory.h>
#include <Carbon/TextCommon.h>
#include <Carbon/TextEncodingConverter.h>

#if __has_include(<Carbon/Processes.h>)
#include <Carbon/Processes.h>
#endif
#if __has_include(<Carbon/AppleEvents.h>)
#include <Carbon/AppleEvents.h>
#endif
#if __has_include(<Carbon/HIToolboxTypes.h>)
#include <Carbon/HIToolboxTypes.h>
#endif
#if __has_include(<Carbon/MacWindows.h>)
#include <Carbon/MacWindows.h>
#endif
#if __has_include(<Carbon/Controls.h>)
#include <Carbon/Controls.h>
#endif
#if __has_include(<Carbon/Dialogs.h>)
#include <Carbon/Dialogs.h>
#endif
#if __has_include(<Carbon/CarbonEvents.h>)
#include <Carbon/CarbonEvents.h>
#endif
#if __has_include(<Carbon/HIToolbox.h>)
#include <Carbon/HIToolbox.h>
#endif
#if __has_include(<Carbon/Gestalt.h>)
#include <Carbon/Gestalt.h>
#endif
#if __has_include(<Carbon/Aliases.h>)
#include <Carbon/Aliases.h>
#endif
#if __has_include(<Carbon/Resources.h>)
#include <Carbon/Resources.h>
#endif
#if __has_include(<Carbon/LaunchServices.h>)
#include <Carbon/LaunchServices.h>
#endif
#if __has_include(<Carbon/OSA.h>)
#include <Carbon/OSA.h>
#endif
#if __has_include(<Carbon/ProcessManager.h>)
#include <Carbon/ProcessManager.h>
#endif
#if __has_include(<Carbon/XAppleEventsIPC.h>)
#include <Carbon/XAppleEventsIPC.h>
#endif
