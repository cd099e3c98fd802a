// DockEditor's controller: the configured target applications, the Dock's
// application list, and the editing that puts a fresh tile of each target
// into it, writes it back and restarts the Dock.
#pragma once

#include "EC_Debug.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

class DockController {
  public:
    // Reads the configuration and the Dock's lists; IsReady tells whether
    // it worked.
    DockController();
    DockController(const DockController &) = delete;
    DockController &operator=(const DockController &) = delete;

    Boolean IsReady() const { return ready; }

    Boolean SetupInstance();
    Boolean GetURLContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary);

    // Whether the working list has a tile of the target, and the index of
    // the last one.
    Boolean ArrayValidation(CFStringRef target, CFIndex *position);
    Boolean DockArrayControlCore(Boolean remove, Boolean append);
    // The step: every target's tile replaced or appended.
    Boolean AppendTargetsToAppsArray();
    // Every target's tile removed.
    Boolean RemoveTargetsFromAppsArray();

    // A new tile of the application at index position of the working list,
    // or at its end for -1.
    Boolean AppendNewTileToDockArray(CFStringRef path, CFIndex position);
    // The Dock's preferences file back to the user, mode 600.
    void CorrectPrivileges();
    // Asks the running Dock to quit, so that it starts again with the new list.
    OSStatus RestartDock();

    // The list as edited (for the step's callers and tests).
    CFArrayRef WorkingList() const { return workingList.get(); }

  private:
    // The working list as a copy of the Dock's; name is the caller's for the message.
    Boolean MakeWorkingList(const char *name);

    EC_Debug debug;
    rt::Owned<CFArrayRef> dockApps;
    rt::Owned<CFArrayRef> dockOthers;
    rt::Owned<CFMutableArrayRef> workingList;
    rt::Owned<CFArrayRef> targets;
    Boolean ready = false;
};
