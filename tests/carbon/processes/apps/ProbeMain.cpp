// A small application for the process tests. It appends to the file named by
// X_PROBE_LOG: "started <pid> <arguments...>", "ready <pid>" once its
// application object exists (and with it its session-bus names), and
// "open <file URL>" for each document of an open-documents event. It ends
// when killed or after X_PROBE_LIFETIME seconds (default 60). Built with
// X_PROBE_QUIET it makes no application object and so cannot be asked
// anything.
#include <AppKit/NSApplication.h>
#include <Carbon/AppleEvents.h>

#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void logLine(const std::string &line) {
    const char *path = std::getenv("X_PROBE_LOG");
    if (!path || !*path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

int lifetimeSeconds() {
    const char *text = std::getenv("X_PROBE_LIFETIME");
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

[[maybe_unused]] OSErr openDocuments(const AppleEvent *event, AppleEvent *, SRefCon) {
    AEDescList list;
    AEInitializeDesc(&list);
    OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
    long count = 0;
    if (err == noErr) err = AECountItems(&list, &count);
    for (long i = 1; err == noErr && i <= count; ++i) {
        AEDesc item;
        AEInitializeDesc(&item);
        if (AEGetNthDesc(&list, i, typeWildCard, nullptr, &item) == noErr) {
            std::vector<char> bytes(size_t(AEGetDescDataSize(&item)));
            AEGetDescData(&item, bytes.data(), Size(bytes.size()));
            logLine("open " + std::string(bytes.begin(), bytes.end()));
        }
        AEDisposeDesc(&item);
    }
    AEDisposeDesc(&list);
    return err;
}

} // namespace

int main(int argc, char **argv) {
    std::string started = "started " + std::to_string(::getpid());
    for (int i = 1; i < argc; ++i)
        started += std::string(" ") + argv[i];
    logLine(started);
#ifdef X_PROBE_QUIET
    logLine("ready " + std::to_string(::getpid()));
    ::sleep(unsigned(lifetimeSeconds()));
    return 0;
#else
    NSApplication *app = NSApplication::sharedApplication();
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NewAEEventHandlerUPP(openDocuments), nullptr, false);
    QTimer::singleShot(lifetimeSeconds() * 1000, [] { std::exit(0); });
    logLine("ready " + std::to_string(::getpid()));
    app->run();
    return 0;
#endif
}
