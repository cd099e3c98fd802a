/*
 * Small file system helpers for tests: writing, reading, listing, deleting and inspecting files.
 * The writing helpers report trouble as fatal GoogleTest failures, which end the helper but not
 * its caller; the others answer with a fallback value or stay silent. Links are examined
 * themselves and not followed where modes, existence and deletion are concerned.
 */
#include <TestSupport/Files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace xtest {

void writeFile(const std::string &path, const std::string &contents, mode_t mode) {
    // An error here is not reported on its own; the open below then fails and names the path.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    // Set on the open file, since open()'s mode is cut by the umask, and a read-only mode can be
    // applied once the contents are in.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

std::string readFile(const std::string &path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void makeFolder(const std::string &path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

bool exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (struct dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir() promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void removeAll(const std::string &path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return;
    // A link to a folder is not a folder to lstat(), so only the link is removed and its target
    // stays. A real folder first gets full owner permissions, without which it might not be listed
    // or emptied.
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const auto &n : namesIn(path))
            removeAll(path + "/" + n);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool isRoot() { return ::geteuid() == 0; }

size_t countOf(const std::string &text, const std::string &needle) {
    if (needle.empty()) return 0;
    size_t n = 0;
    // Steps past each match, so overlaps are not counted: "aa" occurs twice in "aaaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

} // namespace xtest
