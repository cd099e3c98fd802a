// Bundles made on disk for the tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

// <folder>/<name>/Contents/{Info.plist, MacOS/<executable>, Resources/...}.
struct BundleSpec {
    std::string folder;
    std::string name;                             // with its extension
    std::optional<std::string> identifier;        // CFBundleIdentifier
    std::string executable;                       // CFBundleExecutable; empty: none
    std::map<std::string, std::string> resources; // path below Resources -> content
};
// Makes the bundle; its path.
std::string makeBundle(const BundleSpec &spec);

// An application bundle that claims the extensions and appends every
// argument it is started with, one a line, to recordFile ("(launched)" when
// it is started without one).
void makeRecorderApp(const std::string &bundlePath, const std::vector<std::string> &extensions,
                     const std::string &recordFile, const std::string &role = "Viewer");

} // namespace xtest
