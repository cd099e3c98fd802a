// Helpers of the bundle tests: scratch folders, files, environment scopes
// and child processes.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A folder of its own under the temporary folder, removed afterwards.
class TempDir {
  public:
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of pattern,
    // which afterwards holds the real folder name.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bundles-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, as a destructor must
        // not let an exception out.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would share the path, and whichever object died first would delete the folder under
    // the other.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

// Missing parent folders are made first, so a nested path such as "A.bundle/Contents/Info.plist"
// needs no preparation. An existing file is replaced. The temporary stream closes at the end of
// the statement, so the contents can be read back on return.
inline void writeFile(const std::string &path, const std::string &contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (or, with nullopt, unsets) variables for the scope.
class EnvScope {
  public:
    void set(const char *name, std::optional<std::string> value) {
        // The value is saved on the first change of a name alone. Setting a variable to "a" and
        // then to "b" thus still restores what it was before "a". A variable that did not exist is
        // saved as nullopt.
        if (!saved_.count(name)) {
            const char *old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Variables that were absent are removed again rather than left empty, since getenv tells the
    // two apart.
    ~EnvScope() {
        for (auto &[name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Only LANGUAGE speaks for the user's languages in the scope.
inline void setLanguages(EnvScope &env, std::optional<std::string> language) {
    env.set("LANGUAGE", std::move(language));
    // The locale variables of the machine running the tests would otherwise add languages of their
    // own to the result.
    env.set("LC_ALL", std::nullopt);
    env.set("LC_MESSAGES", std::nullopt);
    env.set("LANG", std::nullopt);
}

// The environment variable takes precedence over the folder compiled in, so the same binary can
// run against fixtures elsewhere.
inline std::string fixtures() {
    const char *dir = std::getenv("X_TEST_BUNDLES");
    return dir ? dir : X_FIXTURES_DIR;
}

// CFStringCreateWithCString hands over a reference, which Owned takes and releases.
inline rt::Owned<CFStringRef> str(const std::string &s) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, s.c_str(), kCFStringEncodingUTF8));
}

inline std::string text(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string(); }

// isDirectory defaults to true because bundles are folders; pass false for the URL of a plain
// file.
inline rt::Owned<CFURLRef> url(const std::string &path, bool isDirectory = true) {
    return rt::Owned<CFURLRef>(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, str(path).get(), kCFURLPOSIXPathStyle, isDirectory));
}

// The POSIX path of an owned URL; empty for null.
inline std::string pathOf(CFURLRef owned) {
    // Takes over the caller's reference, so the result of a Create or Copy function can be passed
    // straight in and must not be released again.
    rt::Owned<CFURLRef> u(owned);
    if (!u) return {};
    rt::Owned<CFStringRef> p(CFURLCopyFileSystemPath(u.get(), kCFURLPOSIXPathStyle));
    return text(p.get());
}

inline rt::Owned<CFBundleRef> bundleAt(const std::string &path) {
    return rt::Owned<CFBundleRef>(CFBundleCreate(kCFAllocatorDefault, url(path).get()));
}

// Runs the command through the shell; its standard output, or nullopt when
// it did not end with status 0.
inline std::optional<std::string> run(const std::string &command) {
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[512];
    // Reads until fread returns 0: an output of 1300 bytes arrives as 512, 512 and 276.
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    int status = ::pclose(p);
    // The raw wait status is compared, so a non-zero exit, death by signal and a failing pclose
    // all give nullopt, and the output read so far is dropped.
    if (status != 0) return std::nullopt;
    return out;
}

// Inside single quotes the shell treats every character literally except the quote itself. That
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string shellQuoted(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace testing_support
