// The sample installer's DocumentShow step as the main job runs it: the
// staged Installer.app with its documents and the real Pagora, on a real X
// server, its panels answered by scripts/answer-panels.sh.
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace xtest;

namespace {

// The real Pagora inside the staged installer ("[/]" keeps the shell's own
// command line from matching).
std::string pagoraPattern() {
    return shellQuoted("[/]" + std::string(X_SAMPLE_INSTALLER).substr(1) + "/.*/Pagora.app/");
}
bool pagoraRuns() { return std::system(("pgrep -f " + pagoraPattern() + " >/dev/null").c_str()) == 0; }

TEST(SampleDocuments, EachLanguageShowsItsReadMeAndLicenceAndTheStepPasses) {
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS") ||
        std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs an X display, a session bus and xdotool";
    // A Pagora that an earlier run left behind listens on that run's bus:
    // the installer would take it for a running copy that never answers.
    std::system(("pkill -f " + pagoraPattern()).c_str());
    ASSERT_TRUE(waitFor([] { return !pagoraRuns(); }));
    TempDir tmp("sample-documents");
    const std::string script = tmp / "script.plist";
    writePlist(script, plDict({{"Name", plString("Sample documents")},
                               {"Steps",
                                plArray({plDict({{"PlugIn", plString("DocumentShow")}, {"RefCon", plInteger(0)}})})}}));
    const pid_t answerer = fork();
    if (answerer == 0) {
        execl("/bin/sh", "sh", "-c", "exec \"$0\" 200 >\"$1\"", X_ANSWER_PANELS, (tmp / "answers.log").c_str(),
              nullptr);
        _exit(127);
    }
    struct Case {
        const char *language, *region;
        std::string readMe, licence; // the panels' titles
    };
    const Case cases[] = {
        {"EN", "INT", "Read Me", "Licence Agreement"},
        {"DE", "CH", "Bitte lesen", "Lizenzvertrag"},
        {"JA", "INT", "お読みください", "使用許諾契約"},
    };
    size_t answered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        RunResult r = run(
            {X_SAMPLE_INSTALLER "/Contents/MacOS/Installer", "--no-window", "--answer-after", "200", "--script",
             script},
            {{"QT_QPA_PLATFORM", "xcb"}, {"HOME", tmp.path()}, {"Zv_language", c.language}, {"Zv_region", c.region}});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Result: success"), std::string::npos) << r.output;
        // The answerer notes a panel once its key is sent, which may be
        // after the installer has ended.
        const std::string expected = "answered the panel \"" + c.readMe + "\" with its default button\n" +
                                     "answer-panels: answered the panel \"" + c.licence + "\"";
        EXPECT_TRUE(waitFor([&] {
            return readFile(tmp / "answers.log").find(expected, answered) != std::string::npos;
        })) << readFile(tmp / "answers.log") << r.output;
        answered = readFile(tmp / "answers.log").size();
        // Pagora follows its installer out; the next run must not find it
        // on its way out (its request would be answered by Pagora ending).
        EXPECT_TRUE(waitFor([] { return !pagoraRuns(); }));
    }
    kill(answerer, SIGTERM);
    waitpid(answerer, nullptr, 0);
}

} // namespace
