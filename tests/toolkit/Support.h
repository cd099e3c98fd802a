// Fixtures of the toolkit tests: scratch folders, bundles made on disk, and
// conversions between CoreFoundation strings and std::string.
#pragma once

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace tktest {

namespace fs = std::filesystem;

// A fresh folder (canonical path) removed with its contents afterwards.
class Scratch {
  public:
    Scratch() {
        std::string pattern = fs::temp_directory_path().string() + "/toolkit-XXXXXX";
        if (char *made = mkdtemp(pattern.data())) path_ = fs::canonical(made).string();
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Heap buffers of the Alloc functions, freed with free.
struct Freer {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Heap = std::unique_ptr<T, Freer>;
inline Heap<char> heap(char *p) { return Heap<char>(p); }

inline void writeFile(const std::string &path, const std::string &content = "") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An owned CFString of UTF-8 text.
inline rt::Owned<CFStringRef> cf(const std::string &utf8) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, utf8.c_str(), kCFStringEncodingUTF8));
}
inline rt::Owned<CFStringRef> cf(const std::u16string &units) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCharacters(
        kCFAllocatorDefault, reinterpret_cast<const UniChar *>(units.data()), static_cast<CFIndex>(units.size())));
}
inline std::string text(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : "<null>"; }
template <class P> inline std::string text(const rt::Owned<P> &s) { return text(s.get()); }

inline rt::Owned<CFURLRef> fileURL(const std::string &path, bool isDirectory = false) {
    return rt::Owned<CFURLRef>(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, cf(path).get(), kCFURLPOSIXPathStyle, isDirectory));
}
inline std::string pathOf(CFURLRef url) {
    if (!url) return "<null>";
    rt::Owned<CFStringRef> p(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return text(p.get());
}

// A bundle folder in the standard layout:
// <folder>/<name>/Contents/{Info.plist, MacOS/<executable>, Resources/...}.
struct BundleSpec {
    std::string folder;
    std::string name;                             // with its extension
    std::optional<std::string> identifier;        // CFBundleIdentifier
    std::string executable;                       // CFBundleExecutable; empty: none
    std::map<std::string, std::string> resources; // path below Resources -> content
};

inline std::string makeBundle(const BundleSpec &spec) {
    std::string root = spec.folder + "/" + spec.name;
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\"><dict>\n";
    if (spec.identifier) plist += "<key>CFBundleIdentifier</key><string>" + *spec.identifier + "</string>\n";
    if (!spec.executable.empty()) {
        plist += "<key>CFBundleExecutable</key><string>" + spec.executable + "</string>\n";
        writeFile(root + "/Contents/MacOS/" + spec.executable, "#!/bin/sh\n");
    }
    plist += "<key>CFBundleDevelopmentRegion</key><string>English</string>\n</dict></plist>\n";
    writeFile(root + "/Contents/Info.plist", plist);
    fs::create_directories(root + "/Contents/Resources");
    for (const auto &[path, content] : spec.resources)
        writeFile(root + "/Contents/Resources/" + path, content);
    return root;
}

// A formatter of the (format, argument list) form called with variable
// arguments.
template <char *(*Formatter)(const char *, va_list)> char *formatWith(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char *text = Formatter(format, arguments);
    va_end(arguments);
    return text;
}

// Sets environment variables for one test and restores them afterwards.
class Environment {
  public:
    ~Environment() {
        for (auto &[name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    void set(const std::string &name, const std::string &value) {
        if (!saved_.count(name)) {
            const char *v = getenv(name.c_str());
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace tktest
