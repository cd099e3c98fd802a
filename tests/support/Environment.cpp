/*
 * Changes environment variables for a test and puts them back when the scope object is destroyed,
 * unsetting those that did not exist before.
 */
#include <TestSupport/Environment.h>

#include <cstdlib>

namespace xtest {

void EnvScope::set(const std::string &name, std::optional<std::string> value) {
    // Only the first change saves: a second one would record the test's own value.
    if (!saved_.count(name)) {
        const char *old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

EnvScope::~EnvScope() {
    for (auto &[name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace xtest
