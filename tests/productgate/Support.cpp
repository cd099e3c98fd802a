/*
 * Builds the input of the tests as text and runs it in child processes, in two ways. TestBundle
 * puts the running test program into a temporary application and starts the current test again
 * there; a variable in the environment tells the child, through inBundleChild, to check instead of
 * build. TestInstaller copies a ready installer application, changes its resources, hands it a
 * script of steps and reads the printed summary back into a HostRun. Both lay the caller's
 * variables over the same base environment, so a test can override any of it. Resources have to be
 * written before the run that reads them.
 */
#include "Support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace pgtest {

namespace {

// Puts a backslash before quotes and backslashes, which would otherwise end or alter a quoted
// string: a"b becomes a\"b. Other bytes pass unchanged, so UTF-8 text survives.
std::string escapeStrings(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string selfExecutable() {
    char buf[PATH_MAX];
    // readlink does not terminate the buffer, so the string is built from the returned length. A
    // failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Environment for a child that starts from a known locale and no debug marker.
std::map<std::string, std::string> baseEnvironment(const std::string &home) {
    // An offscreen platform and empty display names keep Qt off the user's screen. Callers copy
    // this map and then set their own entries over it.
    return {{"HOME", home},        {"QT_QPA_PLATFORM", "offscreen"},
            {"DISPLAY", ""},       {"WAYLAND_DISPLAY", ""},
            {"Zv_language", ""},   {"Zv_region", ""},
            {"Zv_lproj", ""},      {"LANGUAGE", "en"},
            {"LC_ALL", "C.UTF-8"}, {"TESSALY_BUSY_TIMEOUT", "200"}};
}

// Writes the file below root, making the folders on the way.
void writeBelow(const std::string &root, const std::string &relativePath, const std::string &contents) {
    const std::string path = root + "/" + relativePath;
    // Starts behind the slash that follows root, so root itself must exist already. Each later
    // slash ends one folder: "English.lproj/Localizable.strings" makes English.lproj, and the file
    // name, with no slash after it, is never taken for a folder.
    for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!exists(path.substr(0, slash))) makeFolder(path.substr(0, slash));
    writeFile(path, contents);
}

} // namespace

// ---- Text

std::string Product::plist() const {
    std::vector<std::pair<std::string, std::string>> e;
    if (group) e.emplace_back("group", plString(*group));
    if (name) e.emplace_back("name", plString(*name));
    if (version) e.emplace_back("version", plString(*version));
    // With no flags the "flags" key is left out altogether, not written as an empty dictionary.
    if (!flags.empty()) {
        std::vector<std::pair<std::string, std::string>> f;
        for (const auto &[k, v] : flags)
            f.emplace_back(k, plBool(v));
        e.emplace_back("flags", plDict(f));
    }
    return plDict(e);
}

// Only the given parts get a key, which lets a test leave out any product or the mode. ProductInfo
// and ComparisonResult are there even when empty. Each message's code becomes the key of its own
// small dictionary in ComparisonResult.
std::string configuration(const std::optional<std::string> &mode, const std::optional<Product> &installer,
                          const std::optional<Product> &related, const std::optional<Product> &lower,
                          const std::optional<std::string> &appInfo, const std::vector<Message> &messages) {
    std::vector<std::pair<std::string, std::string>> info;
    if (installer) info.emplace_back("Installer", installer->plist());
    if (related) info.emplace_back("Related", related->plist());
    if (lower) info.emplace_back("Lower_Version", lower->plist());
    if (appInfo) info.emplace_back("AppInfo", plString(*appInfo));
    std::vector<std::pair<std::string, std::string>> top = {{"ProductInfo", plDict(info)}};
    if (mode) top.emplace_back("ComparisonMode", plString(*mode));
    std::vector<std::pair<std::string, std::string>> results;
    for (const Message &m : messages)
        results.emplace_back(m.code, plDict({{"Key", plString(m.key)}, {"Display", plBool(m.display)}}));
    top.emplace_back("ComparisonResult", plDict(results));
    return plDocument(plDict(top));
}

// Writes one line per entry, in the given order: VER with 2.1 becomes "VER" = "2.1"; and a line
// break. Repeated keys are not filtered out.
std::string stringsFile(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::string out = "/* test strings */\n";
    for (const auto &[k, v] : entries)
        out += "\"" + escapeStrings(k) + "\" = \"" + escapeStrings(v) + "\";\n";
    return out;
}

// ---- The test bundle

bool inBundleChild() { return getenv("X_PG_IN_BUNDLE") != nullptr; }

TestBundle::TestBundle(bool debug) {
    app_ = dir_ / "Units.app";
    home_ = dir_ / "home";
    // Every folder is made after the one that holds it.
    makeFolder(home_);
    makeFolder(app_);
    makeFolder(app_ + "/Contents");
    makeFolder(app_ + "/Contents/MacOS");
    makeFolder(app_ + "/Contents/Resources");
    std::vector<std::pair<std::string, std::string>> info = {{"CFBundleExecutable", plString("Units")},
                                                             {"CFBundleIdentifier", plString("com.example.units")},
                                                             {"CFBundleDevelopmentRegion", plString("English")}};
    if (debug) info.emplace_back("_DEBUG", plBool(true));
    // The executable name given here has to match the file that is linked into MacOS below.
    writePlist(app_ + "/Contents/Info.plist", plDict(info));
    const std::string exe = app_ + "/Contents/MacOS/Units";
    // A hard link gives the test program a real path inside the bundle without copying it. It
    // cannot reach across file systems, so a temporary folder on another one gets a copy instead.
    if (link(selfExecutable().c_str(), exe.c_str()) != 0) {
        RunResult copied = run({"/bin/cp", selfExecutable(), exe});
        EXPECT_EQ(copied.status, 0) << copied.output;
    }
}

void TestBundle::write(const std::string &relativePath, const std::string &contents) {
    writeBelow(resources(), relativePath, contents);
}

void TestBundle::runCurrentTest(const std::map<std::string, std::string> &env) {
    // There is a current test only while one is running, so this must be called from a test body,
    // not from global setup.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The full name serves as the filter, for example ProductGateStrings.LocalizationOfTheTexts,
    // so the child runs this one test and no other.
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::map<std::string, std::string> all = baseEnvironment(home_);
    // Without this mark the child would take itself for the parent and start yet another child.
    all["X_PG_IN_BUNDLE"] = "1";
    for (const auto &[k, v] : env)
        all[k] = v;
    RunResult r = run({app_ + "/Contents/MacOS/Units", "--gtest_filter=" + name}, all);
    EXPECT_EQ(r.status, 0) << r.output;
    // The exit status is not enough: a filter that matches no test also ends with 0. The summary
    // line proves that one test ran and passed.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test."), std::string::npos) << r.output;
}

// ---- The test installer

TestInstaller::TestInstaller() {
    app_ = tmp_ / "ProductGateTestInstaller.app";
    // Each object works on its own copy, so tests can change resources without touching the built
    // installer. The call is qualified because the member run would hide the helper of that name.
    RunResult copied = xtest::run({"/bin/cp", "-a", X_TEST_INSTALLER, app_});
    EXPECT_EQ(copied.status, 0) << copied.output;
    makeFolder(tmp_ / "home");
    // This folder becomes HOME in runSteps; the empty file in it is the debug marker.
    writeFile(tmp_ / "home/_DEBUG", "");
    makeFolder(tmp_ / "registry");
    // Only the folder is made here; the database file itself is not created.
    database_ = tmp_ / "registry/products.sqlite3";
}

// The text goes in as it is, so a test can also supply one that is no valid property list.
void TestInstaller::setConfiguration(const std::string &plistText) {
    write("Configuration/ProductInfoController.plist", plistText);
}

void TestInstaller::removeConfiguration() { remove("Configuration/ProductInfoController.plist"); }

void TestInstaller::write(const std::string &relativePath, const std::string &contents) {
    writeBelow(app_ + "/Contents/Resources", relativePath, contents);
}

void TestInstaller::remove(const std::string &relativePath) { removeAll(app_ + "/Contents/Resources/" + relativePath); }

// Both languages have the same six keys, so a test can switch between them. The titles and the
// message hold markers and depend on the constants written last: "%PRODUCT% Installer" is to read
// "Viewer Installer".
void TestInstaller::writeSampleStrings() {
    write("English.lproj/Localizable.strings",
          stringsFile({{"IDS_UI_PRDMSG_TITLE_INFO", "%PRODUCT% Installer"},
                       {"IDS_UI_PRDMSG_TITLE_CAUTION", "%PRODUCT% cannot be installed"},
                       {"IDS_UI_BUTTON_YES", "Yes"},
                       {"IDS_UI_BUTTON_NO", "No"},
                       {"IDS_UI_BUTTON_OK", "OK"},
                       {"IDS_MSG", "Message about %PRODUCT% %VER%"}}));
    write("Japanese.lproj/Localizable.strings",
          stringsFile({{"IDS_UI_PRDMSG_TITLE_INFO", "%PRODUCT% インストーラ"},
                       {"IDS_UI_PRDMSG_TITLE_CAUTION", "%PRODUCT% をインストールできません"},
                       {"IDS_UI_BUTTON_YES", "はい"},
                       {"IDS_UI_BUTTON_NO", "いいえ"},
                       {"IDS_UI_BUTTON_OK", "OK"},
                       {"IDS_MSG", "%PRODUCT% %VER% のメッセージ"}}));
    write("Constant.strings", stringsFile({{"PRODUCT", "Viewer"}, {"VER", "2.1"}}));
}

// Each number becomes a step with the defaults of Step, message 0 and version 1000; the rest is
// left to runSteps.
HostRun TestInstaller::run(const std::vector<int> &refCons, const std::vector<std::string> &options,
                           std::map<std::string, std::string> env) {
    std::vector<Step> steps;
    for (int r : refCons)
        steps.push_back({r});
    return runSteps(steps, options, std::move(env));
}

// Writes the steps as a script, runs the installer on it and takes the results from its printed
// output. A failed run is not reported here: the caller has to look at status and the other
// fields.
HostRun TestInstaller::runSteps(const std::vector<Step> &stepList, const std::vector<std::string> &options,
                                std::map<std::string, std::string> env) {
    std::vector<std::string> steps;
    for (const Step &s : stepList)
        steps.push_back(plDict({{"PlugIn", plString("ProductGate")},
                                {"RefCon", plInteger(s.refCon)},
                                {"Message", plInteger(s.message)},
                                {"Version", plInteger(s.version)}}));
    const std::string script = tmp_ / "script.plist";
    writePlist(script, plDict({{"Name", plString("ProductGate test")}, {"Steps", plArray(steps)}}));
    std::map<std::string, std::string> all = baseEnvironment(tmp_ / "home");
    all["TESSALY_DATABASE"] = database_;
    // Applied after the database path, so that env can name another database.
    for (const auto &[k, v] : env)
        all[k] = v;
    std::vector<std::string> argv = {app_ + "/Contents/MacOS/ProductGateTestInstaller"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--script");
    argv.push_back(script);
    RunResult r = xtest::run(argv, all);

    HostRun h;
    h.status = r.status;
    h.output = r.output;
    std::istringstream in(r.output);
    // Variable lines count only between "Variables:" and "Result:"; similar lines elsewhere in the
    // output are ignored.
    bool inVariables = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "The quit request ended the run.") h.quitReceived = true;
        if (line == "Variables:") {
            inVariables = true;
            continue;
        }
        if (line.rfind("Result:", 0) == 0) inVariables = false;
        if (inVariables && line.size() > 2) {
            // In the line   NAME = "a b" with its two leading blanks, the separator is at 6 and
            // the length is 14. The name is the 4 characters from 2, the value the 14 - 6 - 5 = 3
            // characters from 10. The first separator counts, so a value may contain the same
            // characters again.
            const size_t eq = line.find(" = \"");
            if (eq != std::string::npos && line.back() == '"')
                h.variables[line.substr(2, eq - 2)] = line.substr(eq + 4, line.size() - eq - 5);
        }
        if (line.rfind("  step ", 0) == 0) {
            // The 12 skipped below is the length of "resultFlags " with its blank, which leaves
            // for example "0x00000000 passed". A step line without it still gets an entry, so the
            // positions in stepResults follow the step lines.
            const size_t at = line.find("resultFlags ");
            h.stepResults.push_back(at == std::string::npos ? "not run" : line.substr(at + 12));
        }
    }
    // Prints the child's whole output on request, which helps when a parsed field is not what a
    // test expects.
    if (getenv("X_TEST_VERBOSE")) fputs(r.output.c_str(), stdout);
    return h;
}

} // namespace pgtest
