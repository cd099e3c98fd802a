/*
 * Makes a uniquely named folder under $TMPDIR, or /tmp when that is unset or empty, and removes it
 * with the object.
 */
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace xtest {

TempDir::TempDir(const std::string &prefix) {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = realPath(buffer.data());
}

TempDir::~TempDir() { removeAll(path_); }

} // namespace xtest
