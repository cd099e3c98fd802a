// The installer variables and the callback table through which plug-ins
// read and set them.
#pragma once

#include <ExternalCode/ExternalCode.h>

#include <map>
#include <string>

namespace host {

class InstallerVariables {
  public:
    InstallerVariables();
    ~InstallerVariables();
    InstallerVariables(const InstallerVariables &) = delete;
    InstallerVariables &operator=(const InstallerVariables &) = delete;

    // Names and values are byte strings of at most 255 bytes (Pascal strings).
    void set(const std::string &name, const std::string &value);
    bool get(const std::string &name, std::string &value) const;
    // Sorted by name.
    const std::map<std::string, std::string> &all() const { return values_; }

    // The table to hand to plug-ins: entry 1 reads, entry 2 sets. It calls
    // into this object, so the object outlives every step.
    VISECallBackProcsPtr callBackTable() { return table_; }

  private:
    static void getVariable(ConstStr255Param name, Handle *value);
    static SInt16 setVariable(ConstStr255Param name, ConstStr255Param value);

    std::map<std::string, std::string> values_;
    // The value handle of the last read: the host's, valid until the next read.
    Handle lastRead_ = nullptr;
    VISECallBackProc table_[kVISECallBackProcCount] = {};
    static InstallerVariables *current_;
};

} // namespace host
