// Helpers of the ProductGate tests: a temporary main bundle for the pieces
// that read the installer's resources, the registry's tool, and a copy of
// the test installer that runs the real bundle.
#pragma once

#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include "Registry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pgtest {

using namespace xtest;
using namespace tessalytest;

// ---- Property-list and strings-file text

// A product dictionary of the configuration; absent parts are left out.
struct Product {
    Product(std::optional<std::string> group = {}, std::optional<std::string> name = {},
            std::optional<std::string> version = {}, std::vector<std::pair<std::string, bool>> flags = {})
        : group(std::move(group)), name(std::move(name)), version(std::move(version)), flags(std::move(flags)) {}
    std::optional<std::string> group, name, version;
    std::vector<std::pair<std::string, bool>> flags;
    std::string plist() const;
};
// {"0x00000010": {"Key": key, "Display": display}, ...}
struct Message {
    std::string code, key;
    bool display = true;
};
std::string configuration(const std::optional<std::string> &mode, const std::optional<Product> &installer,
                          const std::optional<Product> &related = {}, const std::optional<Product> &lower = {},
                          const std::optional<std::string> &appInfo = {}, const std::vector<Message> &messages = {});
// The text form of a strings file.
std::string stringsFile(const std::vector<std::pair<std::string, std::string>> &entries);

// ---- The current test again, in a child whose main bundle is a temporary
// application ("Units.app") with the resources the parent wrote.

bool inBundleChild();
class TestBundle {
  public:
    explicit TestBundle(bool debug = false);
    // A file below Contents/Resources.
    void write(const std::string &relativePath, const std::string &contents);
    std::string resources() const { return app_ + "/Contents/Resources"; }
    // Runs the current test in the bundle; fails the parent's test when the
    // child's does not pass.
    void runCurrentTest(const std::map<std::string, std::string> &env = {});
    const std::string &home() const { return home_; }

  private:
    TempDir dir_;
    std::string app_, home_;
};

// ---- The real bundle in a copy of the test installer

struct HostRun {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> variables; // from the summary
    std::vector<std::string> stepResults;         // "0x00000000 passed" per step
    bool quitReceived = false;
    bool has(const std::string &text) const { return output.find(text) != std::string::npos; }
};

class TestInstaller {
  public:
    TestInstaller();
    void setConfiguration(const std::string &plistText);
    void removeConfiguration();
    // A file below Contents/Resources.
    void write(const std::string &relativePath, const std::string &contents);
    void remove(const std::string &relativePath);
    // The sample texts: English and Japanese localized strings and constants.
    void writeSampleStrings();
    // Runs one ProductGate step per refCon. The database is private to the
    // installer copy unless env names another; debug output is on.
    HostRun run(const std::vector<int> &refCons, const std::vector<std::string> &options = {"--no-window"},
                std::map<std::string, std::string> env = {});
    // The same with the block's message and header version of each step.
    struct Step {
        int refCon = 0, message = 0, version = 1000;
    };
    HostRun runSteps(const std::vector<Step> &steps, const std::vector<std::string> &options,
                     std::map<std::string, std::string> env);
    const std::string &database() const { return database_; }
    const std::string &app() const { return app_; }
    std::string path(const std::string &name) const { return tmp_ / name; }

  private:
    TempDir tmp_;
    std::string app_, database_;
};

} // namespace pgtest
