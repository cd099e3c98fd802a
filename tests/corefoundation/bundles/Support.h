// Helpers of the bundle tests: the fixture bundles, URLs and bundles of
// paths, and the user's languages for one scope.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>
#include <TestSupport/CFText.h>
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/TempDir.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

using xtest::EnvScope;
using xtest::readFile;
using xtest::shell;
using xtest::shellQuoted;
using xtest::str;
using xtest::TempDir;
using xtest::text;
using xtest::writeFile;

// Only LANGUAGE speaks for the user's languages in the scope.
inline void setLanguages(EnvScope &env, std::optional<std::string> language) {
    env.set("LANGUAGE", std::move(language));
    env.set("LC_ALL", std::nullopt);
    env.set("LC_MESSAGES", std::nullopt);
    env.set("LANG", std::nullopt);
}

inline std::string fixtures() {
    const char *dir = std::getenv("X_TEST_BUNDLES");
    return dir ? dir : X_FIXTURES_DIR;
}

inline rt::Owned<CFURLRef> url(const std::string &path, bool isDirectory = true) {
    return rt::Owned<CFURLRef>(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, str(path).get(), kCFURLPOSIXPathStyle, isDirectory));
}

// The POSIX path of an owned URL; empty for null.
inline std::string pathOf(CFURLRef owned) {
    rt::Owned<CFURLRef> u(owned);
    if (!u) return {};
    rt::Owned<CFStringRef> p(CFURLCopyFileSystemPath(u.get(), kCFURLPOSIXPathStyle));
    return text(p.get());
}

inline rt::Owned<CFBundleRef> bundleAt(const std::string &path) {
    return rt::Owned<CFBundleRef>(CFBundleCreate(kCFAllocatorDefault, url(path).get()));
}

} // namespace testing_support
