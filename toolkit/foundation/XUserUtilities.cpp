#include <Toolkit/XUserUtilities.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Calls lookup(buffer) with a growing buffer while it answers ERANGE.
template <class F> bool withBuffer(F &&lookup) {
    std::vector<char> buffer(1024);
    for (;;) {
        int error = lookup(buffer);
        if (error != ERANGE) return error == 0;
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool UserIsBelongToGroup(const char *groupName) {
    if (!groupName) return false;
    // The process's own user, not getlogin(): that is absent without a
    // terminal and names the login user after a change of user.
    std::string userName;
    bool userFound = withBuffer([&](std::vector<char> &buffer) {
        struct passwd entry, *result = nullptr;
        int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result) userName = result->pw_name;
        return error ? error : (result ? 0 : ENOENT);
    });
    if (!userFound || userName.empty()) return false;
    bool member = false;
    bool groupFound = withBuffer([&](std::vector<char> &buffer) {
        struct group entry, *result = nullptr;
        int error = getgrnam_r(groupName, &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result && result->gr_mem)
            for (char **name = result->gr_mem; *name; ++name)
                if (std::strcmp(*name, userName.c_str()) == 0) member = true;
        return error ? error : (result ? 0 : ENOENT);
    });
    return groupFound && member;
}

bool UserIsRoot() { return geteuid() == 0; }
