// Helpers of the Dock tests: alias records and tiles of fixtures, the Dock's
// preferences as property lists, and the Dock running under its supervisor.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <Runtime/Owned.h>

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace docktest {

// The bytes of an absolute alias record of path.
std::vector<uint8_t> aliasOf(const std::string &path);
// A tile as the Dock keeps it, in property-list text.
std::string tileText(const std::string &label, const std::string &path, const std::vector<uint8_t> &alias);
// Dock preferences text with these tiles; without "persistent-others" when others is false.
std::string dockPreferences(const std::vector<std::string> &tiles, bool others = true);

// A property list read from a file (null when it cannot be read).
rt::Owned<CFPropertyListRef> readPlist(const std::string &path);
CFTypeRef valueAt(CFTypeRef dictionary, const char *key);
std::string stringOf(CFTypeRef string);
// The path an alias record's data resolves to, or "".
std::string resolvedPathOf(CFTypeRef data);

// The Dock under its supervisor, with a private home; ended when the object goes.
class RunningDock {
  public:
    RunningDock(const std::string &home, const std::string &log, const std::map<std::string, std::string> &env = {});
    ~RunningDock();
    RunningDock(const RunningDock &) = delete;
    RunningDock &operator=(const RunningDock &) = delete;

    // The Dock's answer to "State" on the session bus, "" when none answers.
    static std::string state();
    // Waits until a Dock started later than the given start answers, and
    // answers its start number (0 when none came).
    int waitForStartAfter(int number);
    std::string log() const;

  private:
    pid_t supervisor_ = -1;
    std::string log_;
};

// Lines of a Dock state that begin with "tile ".
std::vector<std::string> tilesOf(const std::string &state);

} // namespace docktest
