// DocumentShow through the real bundle in an installer, with a stand-in
// Pagora that answers by the first word of each document.
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace xtest;

namespace {

const std::string kInstallerName = "DocumentShowTestInstaller";
const std::string kName = "DocumentShow.bundle: ";

class DocumentShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus";
        app = tmp / (kInstallerName + ".app");
        RunResult copied = run({"/bin/cp", "-a", X_TEST_INSTALLER, app});
        ASSERT_EQ(copied.status, 0) << copied.output;
        plugin = app + "/Contents/PlugIns/DocumentShow.bundle";
        pagora = plugin + "/Contents/MacOS/PagoraLib.bundle/Contents/MacOS/Pagora.app";
        // The stand-in in place of the real Pagora.
        ASSERT_EQ(run({"/bin/rm", "-rf", pagora}).status, 0);
        ASSERT_EQ(run({"/bin/cp", "-a", X_FAKE_PAGORA, pagora}).status, 0);
        documents = app + "/Contents/Resources/_documents";
        log = tmp / "requests.log";
    }
    void TearDown() override {
        if (!pagora.empty()) shell("pkill -f " + shellQuoted("[/]" + pagora.substr(1) + "/") + " >/dev/null 2>&1");
    }

    void setPreferences(const std::vector<std::string> &display, const std::string &decides = "") {
        std::vector<std::pair<std::string, std::string>> e = {{"DisplayFile", plStrings(display)}};
        if (!decides.empty()) e.emplace_back("ContinueFile", plString(decides));
        writePlist(plugin + "/Preferences.plist", plDict(e));
    }
    void document(const std::string &relative, const std::string &word) {
        writeFile(documents + "/" + relative, word + "\n");
    }

    // Runs one DocumentShow step; the result flags as the host prints them.
    RunResult step(const std::map<std::string, std::string> &env = {}) {
        std::string script = tmp / "script.plist";
        writePlist(
            script,
            plDict({{"Name", plString("DocumentShow test")},
                    {"Steps", plArray({plDict({{"PlugIn", plString("DocumentShow")}, {"RefCon", plInteger(0)}})})}}));
        std::map<std::string, std::string> all = {
            {"QT_QPA_PLATFORM", "offscreen"}, {"HOME", tmp.path()},  {"DISPLAY", ""},
            {"FAKE_PAGORA_LOG", log},         {"Zv_language", "EN"}, {"Zv_region", "INT"}};
        for (const auto &[k, v] : env)
            all[k] = v;
        RunResult r = run({app + "/Contents/MacOS/" + kInstallerName, "--no-window", "--script", script}, all);
        if (std::getenv("X_TEST_VERBOSE")) std::fputs(r.output.c_str(), stdout);
        return r;
    }
    // The documents Pagora was asked to show, in order (paths below _documents).
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        std::string text = readFile(log);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            size_t a = line.find('|'), b = line.find('|', a + 1);
            std::string path = line.substr(a + 1, b - a - 1);
            std::string window = line.substr(0, a);
            out.push_back(window + " " + path.substr(path.find("_documents/") + 11));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    static bool failed(const RunResult &r) { return r.output.find("resultFlags 0x00000001") != std::string::npos; }

    TempDir tmp;
    std::string app, plugin, pagora, documents, log;
};

} // namespace

TEST_F(DocumentShowTest, QuitOnTheReadMeGoesOnQuitOnTheLicenceStops) {
    setPreferences({"ReadMe", "", "Licence", "After"}, "Licence");
    document("EN/ReadMe.txt", "quit");
    document("EN/Licence.rtf", "quit");
    document("EN/After.txt", "continue");
    RunResult r = step();
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_TRUE(failed(r)) << r.output;
    EXPECT_EQ(shown(), (std::vector<std::string>{"ReadMe_EN.nib EN/ReadMe.txt", "Licence_EN.nib EN/Licence.rtf"}));

    removeAll(log);
    document("EN/Licence.rtf", "continue");
    r = step();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(failed(r)) << r.output;
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(DocumentShowTest, RegionOverLanguageAndRtfdOverRtfOverTxt) {
    // Without a deciding document, Quit decides nothing.
    setPreferences({"A", "B", "C"});
    document("DE/CH/A.txt", "quit");
    document("DE/A.rtfd/TXT.rtf", "continue");
    document("DE/B.rtf", "continue");
    document("DE/B.txt", "continue");
    document("DE/B.rtfd/TXT.rtf", "quit");
    document("DE/C.txt", "quit");
    const std::map<std::string, std::string> swiss = {{"Zv_language", "DE"}, {"Zv_region", "CH"}};
    RunResult r = step(swiss);
    EXPECT_FALSE(failed(r)) << r.output;
    EXPECT_EQ(shown(), (std::vector<std::string>{"A_DE.nib DE/CH/A.txt", "B_DE.nib DE/B.rtfd", "C_DE.nib DE/C.txt"}));

    // Nor does a deciding document that is not among those shown.
    removeAll(log);
    setPreferences({"A", "C"}, "Unlisted");
    document("DE/Unlisted.txt", "quit");
    r = step(swiss);
    EXPECT_FALSE(failed(r)) << r.output;
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(DocumentShowTest, MissingDocumentsAndNamesThatAreNoComponentAreAccepted) {
    setPreferences({"Gone", "../EN/Licence", "Licence"}, "../EN/Licence");
    document("EN/Licence.txt", "continue");
    document("XX/Gone.txt", "quit");
    RunResult r = step({{"Zv_language", "EN"}, {"Zv_region", ".."}});
    EXPECT_FALSE(failed(r)) << r.output;
    EXPECT_EQ(countOf(r.output, kName + "failed to find document 'Gone'."), 1u) << r.output;
    EXPECT_EQ(countOf(r.output, kName + "failed to find document '../EN/Licence'."), 1u) << r.output;
    EXPECT_EQ(shown(), (std::vector<std::string>{"Licence_EN.nib EN/Licence.txt"}));

    // A language without its folder: everything is missing, the step goes on.
    removeAll(log);
    r = step({{"Zv_language", "FR"}});
    EXPECT_FALSE(failed(r)) << r.output;
    EXPECT_FALSE(exists(log));
}

TEST_F(DocumentShowTest, WithoutPagoraLibTheLicenceIsNotAgreedTo) {
    removeAll(plugin + "/Contents/MacOS/PagoraLib.bundle");
    setPreferences({"ReadMe", "Licence"}, "Licence");
    document("EN/ReadMe.txt", "continue");
    document("EN/Licence.txt", "continue");
    RunResult r = step();
    EXPECT_TRUE(failed(r)) << r.output;
    EXPECT_EQ(countOf(r.output, kName + "failed to get library function."), 1u) << r.output;

    setPreferences({"ReadMe"});
    EXPECT_FALSE(failed(step()));
}

TEST_F(DocumentShowTest, DefaultsForUnsetLocaleAndMissingPreferences) {
    setPreferences({"Licence"}, "Licence");
    document("EN/INT/Licence.txt", "quit");
    step(); // writes the script
    // Only unset variables fall back: run with both unset.
    std::string script = tmp / "script.plist";
    auto runUnset = [&](std::vector<std::string> env) {
        env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "FAKE_PAGORA_LOG=" + log,
                               app + "/Contents/MacOS/" + kInstallerName, "--no-window", "--script", script});
        env.insert(env.begin(), "/usr/bin/env");
        return run(env, {}, 120);
    };
    RunResult unset = runUnset({"-u", "Zv_language", "-u", "Zv_region"});
    EXPECT_TRUE(failed(unset)) << unset.output;
    EXPECT_EQ(countOf(unset.output, kName + "failed to get KVX language. [(NULL)]"), 1u) << unset.output;
    EXPECT_EQ(countOf(unset.output, kName + "failed to get KVX region. [(NULL)]"), 1u) << unset.output;
    // A language without its folder never asks for the region.
    RunResult noFolder = runUnset({"-u", "Zv_region", "Zv_language=FR"});
    EXPECT_FALSE(failed(noFolder)) << noFolder.output;
    EXPECT_EQ(countOf(noFolder.output, kName + "failed to find document 'Licence'."), 1u) << noFolder.output;
    EXPECT_EQ(countOf(noFolder.output, "failed to get KVX region."), 0u) << noFolder.output;

    removeAll(plugin + "/Preferences.plist");
    RunResult none = step();
    EXPECT_FALSE(failed(none)) << none.output;
    EXPECT_EQ(countOf(none.output, kName + "failed to get preferences."), 1u) << none.output;
}
