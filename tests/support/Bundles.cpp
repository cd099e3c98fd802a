/*
 * Lays out bundles on disk for tests, from a description or as an application that writes down how
 * it was launched. Both builders put an Info.plist under Contents and a shell script in
 * Contents/MacOS, the first only if an executable is named.
 */
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/PropertyListText.h>

#include <filesystem>

namespace xtest {

std::string makeBundle(const BundleSpec &spec) {
    std::string root = spec.folder + "/" + spec.name;
    std::vector<std::pair<std::string, std::string>> info;
    if (spec.identifier) info.emplace_back("CFBundleIdentifier", plString(*spec.identifier));
    if (!spec.executable.empty()) {
        info.emplace_back("CFBundleExecutable", plString(spec.executable));
        writeFile(root + "/Contents/MacOS/" + spec.executable, "#!/bin/sh\n");
    }
    info.emplace_back("CFBundleDevelopmentRegion", plString("English"));
    writePlist(root + "/Contents/Info.plist", plDict(info));
    // Made even when there are no resources to write.
    std::filesystem::create_directories(root + "/Contents/Resources");
    for (const auto &[path, content] : spec.resources)
        writeFile(root + "/Contents/Resources/" + path, content);
    return root;
}

void makeRecorderApp(const std::string &bundlePath, const std::vector<std::string> &extensions,
                     const std::string &recordFile, const std::string &role) {
    std::string name = bundlePath.substr(bundlePath.rfind('/') + 1);
    // Drops a four-character ending such as ".app": "/tmp/Rec.app" gives "Rec.app", then "Rec".
    name = name.substr(0, name.size() - 4);
    // makeFolder() creates one level and fails on an existing path, so parents come first and the
    // bundle must be new.
    makeFolder(bundlePath);
    makeFolder(bundlePath + "/Contents");
    makeFolder(bundlePath + "/Contents/MacOS");
    writePlist(
        bundlePath + "/Contents/Info.plist",
        plDict({{"CFBundleExecutable", plString(name)},
                {"CFBundleDocumentTypes", plArray({plDict({{"CFBundleTypeRole", plString(role)},
                                                           {"CFBundleTypeExtensions", plStrings(extensions)}})})}}));
    // Without arguments the script appends "(launched)", otherwise one line for each argument. The
    // record file's path stands in single quotes and must not contain one.
    writeFile(bundlePath + "/Contents/MacOS/" + name,
              "#!/bin/sh\n[ $# -eq 0 ] && echo '(launched)' >> '" + recordFile +
                  "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + recordFile + "'; done\nexit 0\n",
              0755);
}

} // namespace xtest
