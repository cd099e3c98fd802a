// Fixtures of the Carbon core tests: the shared scratch folders and
// environment scopes, and file references of paths.
#pragma once

#include <Carbon/Files.h>
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace carbontest {

using ScratchFolder = xtest::TempDir;
using EnvironmentGuard = xtest::EnvScope;
using xtest::writeFile;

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
