/*
 * Drives the probe plug-ins and the installer host for the tests. A plug-in is either loaded into
 * the test process from a private copy, called with a parameter block and read back through a log
 * file, or named in a plist script for the host, which runs as a child process. Alerts and quit
 * events that arise in the test process are caught here too: a timer clicks the alerts and stores
 * what they showed in one process-wide list, and a counter object handles quit events while it
 * lives.
 */
#include "Support.h"

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFUUID.h>
#include <Runtime/Owned.h>
#include <TestSupport/Process.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace probe {

const Flavor kProductGate{"ProductGate", "ProbeProductGate", true};
const Flavor kDockEditor{"DockEditor", "ProbeDockEditor", true};
const Flavor kFileActions{"FileActions", "ProbeFileActions", false};
const Flavor kDocumentShow{"DocumentShow", "ProbeDocumentShow", false};
const std::vector<Flavor> kAllFlavors{kProductGate, kDockEditor, kFileActions, kDocumentShow};

// The copy's plist must be rewritten before CFBundleCreate reads it, or the bundle would register
// the factory UUID it was built with. On failure the constructor records a test failure and
// returns with a function pointer still null, so check before calling.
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
    // The text starts with the CFPlugInFactories key itself; searching from offset 10 passes that
    // tag and finds the first key inside the dictionary. Adding 5 skips "<key>", and 36 is the
    // length of a UUID in text form.
    const size_t keyAt = old.find("<key>", 10) + 5;
    const std::string oldUUID = old.substr(keyAt, 36);
    // The UUID is replaced throughout, since a plug-in's type table refers to its factories by the
    // same UUID. The search resumes on the text just written, which differs from the old UUID, so
    // it moves on.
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

// The probe appends to its log, so the old file is removed first and the result holds this step's
// records alone. The variable is set just around the call, which works because the bundle shares
// this process's environment.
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
    // Fields not set below reach the plug-in as zero.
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
    // One timer serves the whole process, so repeated calls do not answer an alert twice.
    if (timer) return;
    timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        // The QPointer turns null when the alert is destroyed, so a later alert at the same
        // address is not mistaken for one already answered.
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
        // Horizontal and vertical distance are added: 6 and 3 pixels off give 9 and count as
        // centred, 8 and 4 give 12 and do not.
        const QPoint offset =
            alert->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        seen.centred = offset.manhattanLength() <= 10;
        // Recorded before the click, so the entry is there once the code that showed the alert
        // goes on.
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
    // The handler gets this object's address as its refCon, so the destructor has to remove it
    // before the object goes.
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, &QuitCounter::handle, this, false);
}

QuitCounter::~QuitCounter() { AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, &QuitCounter::handle, false); }

OSErr QuitCounter::handle(const AppleEvent *, AppleEvent *, SRefCon refCon) {
    ++static_cast<QuitCounter *>(refCon)->count_;
    return noErr;
}

int QuitCounter::count() {
    NSApplication::sharedApplication();
    // Several passes, so that events posted while handling earlier ones get their turn as well.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return count_;
}

RunResult run(const std::string &exe, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env, int timeoutMs) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // runSplit takes whole seconds, so the limit is rounded up: 1500 ms becomes 2 s, and 1 ms
    // becomes 1 s rather than 0.
    const xtest::SplitRunResult ran = xtest::runSplit(argv, env, (timeoutMs + 999) / 1000);
    if (ran.timedOut) ADD_FAILURE() << exe << " did not finish within " << timeoutMs << " ms";
    RunResult result;
    result.status = ran.status;
    result.out = ran.out;
    result.err = ran.err;
    // A sanitizer report fails the test even where the child's exit status looks normal.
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
        // Message and Version are written just when they differ from the Step defaults; otherwise
        // the host's own defaults apply. Strings are inserted unescaped, so names must be free of
        // XML markup characters.
        if (step.message) s += "<key>Message</key><integer>" + std::to_string(step.message) + "</integer>";
        if (step.version != kExternCodeHeaderVersion)
            s += "<key>Version</key><integer>" + std::to_string(step.version) + "</integer>";
        s += "</dict>\n";
    }
    return s + "</array></dict></plist>\n";
}

} // namespace probe
