// The External Code plug-ins of the installer: found in its PlugIns folder,
// made through the plug-in model and kept loaded for the rest of the run.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ExternalCode/ExternalCode.h>
#include <Runtime/Owned.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace host {

class PlugInHost {
  public:
    PlugInHost() = default;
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
    // A COM interface, released through its own table when it goes.
    class Interface {
      public:
        Interface() = default;
        explicit Interface(XcodFunctionBlock **p) : p_(p) {}
        Interface(Interface &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
        Interface &operator=(Interface &&o) noexcept {
            std::swap(p_, o.p_);
            return *this;
        }
        ~Interface() {
            if (p_) (*p_)->Release(p_);
        }
        XcodFunctionBlock **get() const { return p_; }

      private:
        XcodFunctionBlock **p_ = nullptr;
    };
    // The interface goes before the plug-in that holds its code.
    struct Loaded {
        rt::Owned<CFPlugInRef> plugIn;
        Interface interface;
    };
    std::map<std::string, Loaded> loaded_;
};

} // namespace host
