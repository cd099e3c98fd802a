// The install script: the installer's name, its steps and its initial
// variables, read from a property list.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <string>
#include <utility>
#include <vector>

namespace host {

struct ScriptStep {
    std::string plugIn; // the bundle's name without ".bundle"
    SInt32 refCon = 0;
    SInt16 message = 0;
    SInt16 version = 1000; // the header version the host fills in
    std::string title;
};

struct InstallScript {
    std::string name;
    std::vector<ScriptStep> steps;
    std::vector<std::pair<std::string, std::string>> variables;
};

// Reads the script at path. On failure answers false and says why in error.
//   { "Name": string, "Steps": [ { "PlugIn": string, "RefCon": integer,
//     "Message": integer (optional), "Version": integer (optional),
//     "Title": string (optional) } ], "Variables": { name: string | number | boolean } }
// The file is read without blocking, only as a regular file of at most 16 MiB.
bool loadInstallScript(const std::string &path, InstallScript &script, std::string &error);
// The same of the script's bytes; path only names it in the messages.
bool parseInstallScript(const std::string &bytes, const std::string &path, InstallScript &script, std::string &error);

} // namespace host
