// The External Code plug-ins of the installer: found in its PlugIns folder,
// made through the plug-in model and kept loaded for the rest of the run.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ExternalCode/ExternalCode.h>

#include <map>
#include <string>
#include <vector>

namespace host {

class PlugInHost {
  public:
    PlugInHost() = default;
    ~PlugInHost();
    PlugInHost(const PlugInHost &) = delete;
    PlugInHost &operator=(const PlugInHost &) = delete;

    // Loads every "*.bundle" of the folder that registers a factory for the
    // External Code type; the others are named in problems.
    void loadFolder(const std::string &folder, std::vector<std::string> &problems);
    // The interface of the plug-in called name (its bundle name without
    // ".bundle"), or null.
    XcodFunctionBlock **find(const std::string &name) const;
    std::vector<std::string> names() const;
    // Releases every interface; the code stays loaded.
    void releaseAll();

  private:
    struct Loaded {
        CFPlugInRef plugIn = nullptr;
        XcodFunctionBlock **interface = nullptr;
    };
    std::map<std::string, Loaded> loaded_;
};

} // namespace host
