// Environment variables changed for one scope and restored afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace xtest {

class EnvScope {
  public:
    EnvScope() = default;
    ~EnvScope();
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

    // Sets the variable; nullopt removes it.
    void set(const std::string &name, std::optional<std::string> value);
    void unset(const std::string &name) { set(name, std::nullopt); }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace xtest
