// Pagora end to end: a client application calls DisplayDocument of the
// staged PagoraLib.bundle, which launches the real Pagora inside it; the
// panel is answered with xdotool on a real X server, as a person would.
// The screenshot of a localized licence goes to the artifacts folder.
#include <TestSupport/Process.h>
#include <TestSupport/TempDir.h>

#include <Carbon/ProcessManager.h>
#include <Carbon/Processes.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string pagoraLib() { return std::getenv("X_PAGORALIB"); }
std::string pagoraExecutable() { return pagoraLib() + "/Contents/MacOS/Pagora.app/Contents/MacOS/Pagora"; }

std::string sh(const std::string &command) { return xtest::shell(command).value_or(""); }

// The running Pagora of this bundle, 0 when none runs ("[P]" keeps pgrep's
// own shell from matching).
pid_t pagoraProcess() {
    std::string exe = pagoraExecutable();
    const size_t slash = exe.rfind('/');
    exe.replace(slash + 1, 1, "[P]");
    return pid_t(std::atoi(sh("pgrep -f " + xtest::shellQuoted("^" + exe) + " | head -1").c_str()));
}

// Whether the process runs: an ended Pagora that nobody has reaped yet (it
// is not the test's child) does not.
bool alive(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Waits for the visible window of that exact title; its X window id.
std::string windowTitled(const std::string &title) {
    std::string id =
        sh("xdotool search --sync --onlyvisible --name " + xtest::shellQuoted("^" + title + "$") + " | head -1");
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    return id;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const std::string &window) {
    std::istringstream in(sh("xdotool getwindowgeometry --shell " + window));
    Geometry g;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

// The panels' buttons, by their frame in the panel (y up from the bottom).
enum class Button { Save, Print, Quit, Continue };

void press(const std::string &window, Button button) {
    const int left[] = {20, 138, 312, 430};
    const Geometry g = geometryOf(window);
    const int x = g.x + left[int(button)] + 55, y = g.y + g.height - (14 + 16);
    EXPECT_EQ(
        std::system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str()),
        0);
}

// The client application, its output read line by line.
class Client {
  public:
    Client(const std::vector<std::string> &args, const std::map<std::string, std::string> &env) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(in[0], 0);
            close(out[0]), close(out[1]), close(in[0]), close(in[1]);
            for (const auto &[k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            std::vector<std::string> argv = {std::getenv("X_PAGORA_CLIENT"), pagoraLib()};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char *> cargs;
            for (auto &a : argv)
                cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        out_ = fdopen(out[0], "r");
        in_ = in[1];
    }
    ~Client() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) fclose(out_);
    }
    pid_t pid() const { return pid_; }
    // The next line of output ("" at its end).
    std::string line() {
        char buf[256];
        if (!out_ || !fgets(buf, sizeof buf, out_)) return "";
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Whether output waits to be read, waiting up to ms for it (only before
    // the first line is read: what fgets buffers is not seen).
    bool readable(int ms) {
        pollfd p = {out_ ? fileno(out_) : -1, POLLIN, 0};
        return out_ && poll(&p, 1, ms) > 0;
    }
    void kill9() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    FILE *out_ = nullptr;
    int in_ = -1;
};

class PagoraEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS") ||
            std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs an X display, a session bus and xdotool";
        // A front-process record of this test's own: other programs that
        // come to the front meanwhile do not move it.
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        env_ = {{"HOME", home_.path()}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime_.path()}};
    }
    // No Pagora is left for the next test: one on this test's bus would be
    // taken for a running copy there.
    void TearDown() override {
        if (pid_t p = pagoraProcess()) {
            kill(p, SIGKILL);
            while (alive(p))
                usleep(20000);
        }
    }
    std::string document(const std::string &name, const std::string &text) {
        const std::string path = docs_ / name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }
    static std::string artifacts() {
        const char *dir = std::getenv("X_ARTIFACTS");
        fs::create_directories(dir ? dir : "/tmp");
        return dir ? dir : "/tmp";
    }
    xtest::TempDir home_{"pagora-home"}, docs_{"pagora-docs"}, runtime_{"pagora-runtime"};
    std::map<std::string, std::string> env_;
};

TEST_F(PagoraEndToEnd, ContinueAndQuitAnswerOneAndZeroFromOnePagoraThatEndsWithItsClient) {
    const std::string licence =
        document("Licence.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 {\\b Lizenzvertrag}\\par "
                                "Mit der Installation stimmen Sie diesen Bedingungen zu.\\par "
                                "\\u196?nderungen vorbehalten.\\par}");
    const std::string readme = document("ReadMe.txt", "Read me first.\n");
    Client client({"Licence_DE.nib", licence, "ReadMe_EN.nib", readme}, env_);
    const std::string licenceWindow = windowTitled("Lizenzvertrag");
    ASSERT_FALSE(licenceWindow.empty());
    const pid_t pagora = pagoraProcess();
    ASSERT_TRUE(alive(pagora));
    const std::string shot = artifacts() + "/pagora-licence-de.png";
    EXPECT_EQ(std::system(("import -window " + licenceWindow + " " + xtest::shellQuoted(shot)).c_str()), 0);
    EXPECT_TRUE(fs::exists(shot));
    press(licenceWindow, Button::Continue);
    EXPECT_EQ(client.line(), "answer 1");

    const std::string readmeWindow = windowTitled("Read Me");
    EXPECT_EQ(pagoraProcess(), pagora); // the same Pagora serves the second
    press(readmeWindow, Button::Quit);
    EXPECT_EQ(client.line(), "answer 0");
    // The client has ended: Pagora follows it (ctest's limit catches a hang).
    EXPECT_EQ(client.line(), "");
    while (alive(pagora))
        usleep(20000);
}

TEST_F(PagoraEndToEnd, PagoraQuitFromItsMenuKilledOrAtPowerOffAnswersQuit) {
    const std::string readme = document("ReadMe.txt", "Read me first.\n");
    for (const char *how : {"menu", "kill", "power-off"}) {
        SCOPED_TRACE(how);
        Client client({"ReadMe_EN", readme}, env_);
        const std::string window = windowTitled("Read Me");
        const pid_t pagora = pagoraProcess();
        ASSERT_TRUE(alive(pagora));
        if (std::string(how) == "menu")
            EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+q").c_str()),
                      0);
        else if (std::string(how) == "kill")
            kill(pagora, SIGKILL);
        else
            EXPECT_EQ(std::system("dbus-send --session --type=signal /org/x/Workspace org.x.Workspace.WillPowerOff"),
                      0);
        EXPECT_EQ(client.line(), "answer 0");
        while (alive(pagora))
            usleep(20000);
    }
}

TEST_F(PagoraEndToEnd, TheClientInFrontBringsTheShownPanelForwardAndItsEndEndsPagora) {
    const std::string readme = document("ReadMe.txt", "Read me first.\n");
    Client client({"ReadMe_EN", readme}, env_);
    windowTitled("Read Me");
    const pid_t pagora = pagoraProcess();
    ProcessSerialNumber clientPsn, pagoraPsn, front;
    ASSERT_EQ(GetProcessForPID(client.pid(), &clientPsn), noErr);
    ASSERT_EQ(GetProcessForPID(pagora, &pagoraPsn), noErr);
    auto inFront = [&](const ProcessSerialNumber &psn) {
        Boolean same = false;
        return GetFrontProcess(&front) == noErr && SameProcess(&front, &psn, &same) == noErr && same;
    };
    // Showing the panel brought Pagora forward.
    while (!inFront(pagoraPsn))
        usleep(20000);
    // Pagora is held still while the client is brought forward, so that its
    // watchdog cannot take the front back before the test looks.
    ASSERT_EQ(kill(pagora, SIGSTOP), 0);
    const OSErr brought = SetFrontProcess(&clientPsn);
    const bool clientInFront = inFront(clientPsn);
    ASSERT_EQ(kill(pagora, SIGCONT), 0);
    ASSERT_EQ(brought, noErr);
    EXPECT_TRUE(clientInFront);
    // Pagora's watchdog takes the front back while its panel is shown.
    while (!inFront(pagoraPsn))
        usleep(20000);
    client.kill9();
    while (alive(pagora))
        usleep(20000);
}

TEST_F(PagoraEndToEnd, PrintFromThePanelWritesTheDocumentsText) {
    if (xtest::shell("lpstat -d 2>/dev/null | grep -q 'system default destination'")) GTEST_SKIP() << "a printer";
    const std::string licence = document("Licence.rtf", "{\\rtf1\\ansi The printed licence text.}");
    Client client({"Licence_EN", licence}, env_);
    const std::string window = windowTitled("Licence Agreement");
    press(window, Button::Print);
    for (const char *dialog : {"Page Setup", "Print"})
        EXPECT_EQ(std::system(("xdotool windowfocus --sync $(xdotool search --sync --onlyvisible --name '^" +
                               std::string(dialog) + "$' | head -1) key --clearmodifiers Return")
                                  .c_str()),
                  0)
            << dialog;
    const std::string pdf = home_ / "print.pdf";
    while (!fs::exists(pdf) || fs::file_size(pdf) == 0)
        usleep(20000);
    // The panel takes a click again once the job has let go of it, which
    // may be after the file is there: pressed again until the client answers.
    const std::string panel = windowTitled("Licence Agreement");
    do
        press(panel, Button::Continue);
    while (!client.readable(1000));
    EXPECT_EQ(client.line(), "answer 1");
    EXPECT_NE(sh("pdftotext " + xtest::shellQuoted(pdf) + " -").find("The printed licence text."), std::string::npos);
}

} // namespace
