#include "Support.h"

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFUUID.h>
#include <Runtime/Owned.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace probe {

const Flavor kProductGate{"ProductGate", "ProbeProductGate", true};
const Flavor kDockEditor{"DockEditor", "ProbeDockEditor", true};
const Flavor kFileActions{"FileActions", "ProbeFileActions", false};
const Flavor kDocumentShow{"DocumentShow", "ProbeDocumentShow", false};
const std::vector<Flavor> kAllFlavors{kProductGate, kDockEditor, kFileActions, kDocumentShow};

LoadedProbe::LoadedProbe(const Flavor &flavor) {
    const std::string source = std::string(X_PROBE_BUNDLES) + "/" + flavor.bundle + ".bundle";
    const std::string copy = dir_.file(std::string(flavor.bundle) + ".bundle");
    path = copy;
    fs::copy(source, copy, fs::copy_options::recursive);
    // A factory of its own, so that copies do not meet in the plug-in model.
    rt::Owned<CFUUIDRef> uuid(CFUUIDCreate(nullptr));
    rt::Owned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid.get()));
    char buf[64] = {};
    CFStringGetCString(text.get(), buf, sizeof buf, kCFStringEncodingUTF8);
    factoryUUID = buf;
    const std::string info = copy + "/Contents/Info.plist";
    std::string plist = readFile(info);
    const std::string old = plist.substr(plist.find("<key>CFPlugInFactories</key>"));
    const size_t keyAt = old.find("<key>", 10) + 5;
    const std::string oldUUID = old.substr(keyAt, 36);
    for (size_t at = plist.find(oldUUID); at != std::string::npos; at = plist.find(oldUUID, at))
        plist.replace(at, oldUUID.size(), factoryUUID);
    writeFile(info, plist);
    rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(copy.data()), CFIndex(copy.size()), true));
    // Bundles live for the rest of the process; the reference is dropped.
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    if (!bundle) {
        ADD_FAILURE() << "no bundle at " << copy;
        return;
    }
    factory = reinterpret_cast<Factory>(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("MyFactory")));
    xcodMain = reinterpret_cast<Main>(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("XCodMain")));
    if (!factory || !xcodMain) ADD_FAILURE() << copy << " does not export MyFactory and XCodMain";
}

std::string LoadedProbe::call(ExternParmBlock &pb) {
    const std::string log = dir_.file("step.log");
    fs::remove(log);
    setenv("X_PROBE_LOG", log.c_str(), 1);
    xcodMain(&pb);
    unsetenv("X_PROBE_LOG");
    return readFile(log);
}

ExternParmBlock block(SInt32 refCon, VISECallBackProcsPtr table, SInt16 message, SInt16 version, UInt32 resultFlags) {
    ExternParmBlock pb;
    memset(&pb, 0, sizeof pb);
    pb.version = version;
    pb.message = message;
    pb.refCon = refCon;
    pb.resultFlags = resultFlags;
    pb.callBackProcs = table;
    return pb;
}

void answerAlerts() {
    ASSERT_TRUE(NSApplicationLoad()) << "no graphical application (QT_QPA_PLATFORM=offscreen expected)";
    static QTimer *timer = nullptr;
    if (timer) return;
    timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        static QPointer<QWidget> answered; // a click is handled on a later turn of the loop
        QWidget *alert = XCurrentAlertWidget();
        auto *ok = alert ? alert->findChild<QAbstractButton *>("ok") : nullptr;
        if (!ok || alert == answered) return;
        answered = alert;
        AnsweredAlert seen;
        if (auto *label = alert->findChild<QLabel *>("message")) seen.message = label->text().toStdString();
        if (auto *label = alert->findChild<QLabel *>("explanation")) seen.explanation = label->text().toStdString();
        for (QAbstractButton *button : alert->findChildren<QAbstractButton *>())
            seen.buttons.push_back(button->objectName().toStdString());
        const QPoint offset =
            alert->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        seen.centred = offset.manhattanLength() <= 10;
        answeredAlerts().push_back(seen);
        ok->click();
    });
    timer->start(20);
}

std::vector<AnsweredAlert> &answeredAlerts() {
    static std::vector<AnsweredAlert> alerts;
    return alerts;
}

QuitCounter::QuitCounter() {
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, &QuitCounter::handle, this, false);
}

QuitCounter::~QuitCounter() { AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, &QuitCounter::handle, false); }

OSErr QuitCounter::handle(const AppleEvent *, AppleEvent *, SRefCon refCon) {
    ++static_cast<QuitCounter *>(refCon)->count_;
    return noErr;
}

int QuitCounter::count() {
    NSApplication::sharedApplication();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return count_;
}

RunResult run(const std::string &exe, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env, int timeoutMs) {
    RunResult result;
    TempDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");

    std::vector<std::string> argStore{exe};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> all;
    for (char **e = environ; *e; ++e) {
        const char *eq = strchr(*e, '=');
        if (eq) all[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto &[k, v] : env)
        all[k] = v;
    std::vector<std::string> envStore;
    for (const auto &[k, v] : all)
        envStore.push_back(k + "=" + v);
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << exe << " did not finish within " << timeoutMs << " ms";
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(result.err.find(report), std::string::npos) << exe << ":\n" << result.err;
    return result;
}

std::string probeHost() { return std::string(X_PROBE_APP) + "/Contents/MacOS/ProbeInstaller"; }

std::string script(const std::vector<Step> &steps, const std::string &name) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                    "<key>Name</key><string>" +
                    name + "</string>\n<key>Steps</key><array>\n";
    for (const Step &step : steps) {
        s += "<dict><key>PlugIn</key><string>" + step.plugIn + "</string><key>RefCon</key><integer>" +
             std::to_string(step.refCon) + "</integer>";
        if (step.message) s += "<key>Message</key><integer>" + std::to_string(step.message) + "</integer>";
        if (step.version != kExternCodeHeaderVersion)
            s += "<key>Version</key><integer>" + std::to_string(step.version) + "</integer>";
        s += "</dict>\n";
    }
    return s + "</array></dict></plist>\n";
}

} // namespace probe
