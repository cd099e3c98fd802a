// DisplayDocument end to end: a copy of PagoraLib.bundle with a stand-in
// Pagora.app beside its executable, on the session bus.
#include <TestSupport/Peer.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DisplayFunction = Boolean (*)(CFStringRef, CFStringRef);

bool haveBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

rt::Owned<CFStringRef> cf(const std::string &s) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8));
}

std::vector<std::string> lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One copy of the bundle for the whole program: a loaded bundle stays loaded.
class Layout {
  public:
    static Layout &shared() {
        static Layout *layout = new Layout;
        return *layout;
    }
    DisplayFunction display() const { return display_; }
    const std::string &root() const { return root_; }
    std::string pagora() const { return root_ + "/PagoraLib.bundle/Contents/MacOS/Pagora.app"; }
    std::string pagoraExecutable() const { return pagora() + "/Contents/MacOS/FakePagora"; }
    std::string log() const { return root_ + "/requests.log"; }
    std::string document(const std::string &name, const std::string &word) const {
        std::string path = root_ + "/" + name;
        std::ofstream(path) << word << "\n";
        return path;
    }
    // Ends the stand-in so that the next call launches it again.
    void killPagora() const { std::system(("pkill -f '" + pagora() + "/' >/dev/null 2>&1").c_str()); }

  private:
    Layout() {
        std::string pattern = fs::temp_directory_path().string() + "/pagoralib-XXXXXX";
        root_ = fs::canonical(mkdtemp(pattern.data())).string();
        fs::copy(std::getenv("X_PAGORALIB"), root_ + "/PagoraLib.bundle", fs::copy_options::recursive);
        // The stand-in in place of the real Pagora.
        fs::remove_all(pagora());
        fs::copy(std::getenv("X_FAKE_PAGORA"), pagora(), fs::copy_options::recursive);
        setenv("FAKE_PAGORA_LOG", log().c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(shared().root_, ec);
        });
        rt::Owned<CFURLRef> url(
            CFURLCreateWithFileSystemPath(nullptr, cf(root_ + "/PagoraLib.bundle").get(), kCFURLPOSIXPathStyle, true));
        bundle_ = CFBundleCreate(nullptr, url.get()); // stays loaded
        display_ =
            reinterpret_cast<DisplayFunction>(CFBundleGetFunctionPointerForName(bundle_, CFSTR("DisplayDocument")));
    }
    std::string root_;
    CFBundleRef bundle_ = nullptr;
    DisplayFunction display_ = nullptr;
};

class DisplayDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveBus()) GTEST_SKIP() << "needs a session bus";
        ASSERT_NE(Layout::shared().display(), nullptr);
        // The caller's own observer of the answers makes its process listen first.
        NSDistributedNotificationCenter::defaultCenter();
    }
    void TearDown() override { Layout::shared().killPagora(); }
    Boolean show(const char *nib, const std::string &document) {
        rt::AutoreleasePool pool;
        auto n = nib ? cf(nib) : rt::Owned<CFStringRef>();
        return Layout::shared().display()(n.get(), cf(document).get());
    }
};

} // namespace

// A Pagora that runs already, as DisplayDocument finds it after its first
// launch: started by the test, which waits until it listens.
TEST_F(DisplayDocument, AnswersAreExactlyOneOrZeroAndPagoraIsReused) {
    Layout &layout = Layout::shared();
    fs::remove(layout.log());
    xtest::Child pagora({layout.pagoraExecutable()});
    ASSERT_TRUE(pagora.started());
    ASSERT_TRUE(xtest::runUntil([&] { return NSDistributedNotificationCenter::isProcessObserving(pagora.pid()); }));
    struct Case {
        const char *nib;
        const char *word;
        Boolean result;
        const char *window;
    };
    const Case cases[] = {
        {"Licence_EN.nib", "continue", 1, "Licence_EN.nib"},
        {nullptr, "quit", 0, "Readme"},
        {"Readme", "stale", 0, "Readme"},    // an answer for another exchange is not taken
        {"Readme", "impostor", 0, "Readme"}, // nor one from a process other than Pagora
    };
    for (const Case &c : cases) {
        std::string doc = layout.document(std::string(c.word) + ".txt", c.word);
        EXPECT_EQ(show(c.nib, doc), c.result) << c.word;
    }
    std::vector<std::string> requests = lines(layout.log());
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].rfind(std::string(cases[i].window) + "|" + layout.root(), 0), 0u) << requests[i];
        EXPECT_NE(requests[i].find("|" + layout.root() + "/PagoraLib.bundle"), std::string::npos) << requests[i];
    }
    // The stand-in that ran served all four, and no other was started ("[/]"
    // keeps the shell's own command line from matching).
    EXPECT_EQ(waitpid(pagora.pid(), nullptr, WNOHANG), 0) << "the stand-in ended";
    EXPECT_EQ(std::system(("test $(pgrep -fc '[/]" + layout.pagora().substr(1) + "/') -eq 1").c_str()), 0);
}

// With none running, the call launches Pagora and takes its answer.
TEST_F(DisplayDocument, LaunchesPagoraWhenNoneRuns) {
    Layout &layout = Layout::shared();
    fs::remove(layout.log());
    EXPECT_EQ(show("Licence_EN.nib", layout.document("launched.txt", "continue")), 1);
    std::vector<std::string> requests = lines(layout.log());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("Licence_EN.nib|" + layout.root() + "/launched.txt|", 0), 0u) << requests[0];
}

TEST_F(DisplayDocument, PagoraThatGoesAwayAnswersQuit) {
    Layout &layout = Layout::shared();
    EXPECT_EQ(show("Readme", layout.document("exit.txt", "exit")), 0);
}

TEST_F(DisplayDocument, NilDocumentAndMissingPagoraAnswerQuit) {
    Layout &layout = Layout::shared();
    EXPECT_EQ(Layout::shared().display()(CFSTR("Readme"), nullptr), 0);
    layout.killPagora();
    fs::rename(layout.pagora(), layout.pagora() + ".away");
    EXPECT_EQ(show("Readme", layout.document("continue.txt", "continue")), 0);
    fs::rename(layout.pagora() + ".away", layout.pagora());
}
