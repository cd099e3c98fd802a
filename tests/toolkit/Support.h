// Fixtures of the toolkit tests: scratch folders, bundles made on disk, and
// conversions between CoreFoundation strings and std::string.
#pragma once

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>
#include <TestSupport/Bundles.h>
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tktest {

namespace fs = std::filesystem;

using Scratch = xtest::TempDir;
using Environment = xtest::EnvScope;
using xtest::BundleSpec;
using xtest::makeBundle;
using xtest::readFile;
using xtest::writeFile;

// Heap buffers of the Alloc functions, freed with free.
struct Freer {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Heap = std::unique_ptr<T, Freer>;
inline Heap<char> heap(char *p) { return Heap<char>(p); }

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

// A formatter of the (format, argument list) form called with variable
// arguments.
template <char *(*Formatter)(const char *, va_list)> char *formatWith(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char *text = Formatter(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace tktest
