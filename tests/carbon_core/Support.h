// Fixtures of the Carbon core tests: a scratch folder removed afterwards,
// environment variables restored afterwards, and small file helpers.
#pragma once

#include <Carbon/Files.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace carbontest {

inline int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }

// A fresh folder (its canonical path) that is deleted with its contents.
class ScratchFolder {
  public:
    explicit ScratchFolder(const char *base = "/tmp") {
        std::string pattern = std::string(base) + "/carbon-core-XXXXXX";
        char *made = mkdtemp(pattern.data());
        if (made) {
            char *real = realpath(made, nullptr);
            path_ = real ? real : made;
            std::free(real);
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Sets and unsets environment variables for one test.
class EnvironmentGuard {
  public:
    ~EnvironmentGuard() {
        for (auto &[name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string &name, const std::string &value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name) {
        save(name);
        unsetenv(name.c_str());
    }

  private:
    void save(const std::string &name) {
        if (saved_.count(name)) return;
        const char *v = std::getenv(name.c_str());
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

inline void writeFile(const std::string &path, const std::string &content = "") {
    std::ofstream(path, std::ios::binary) << content;
}

inline OSStatus makeRef(const std::string &path, FSRef &ref, Boolean *isDirectory = nullptr) {
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, isDirectory);
}

// The reference of an existing object (a test failure when there is none).
inline FSRef refOf(const std::string &path) {
    FSRef ref{};
    EXPECT_EQ(makeRef(path, ref), noErr) << path;
    return ref;
}

// The path of a reference, or the error as text.
inline std::string pathOf(const FSRef &ref) {
    UInt8 buffer[PATH_MAX];
    OSStatus err = FSRefMakePath(&ref, buffer, sizeof buffer);
    if (err != noErr) return "error " + std::to_string(err);
    return reinterpret_cast<const char *>(buffer);
}

inline std::u16string utf16(const char16_t *s) { return s; }

} // namespace carbontest
