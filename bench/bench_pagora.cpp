// The document display's round trip against a bare distributed-notification
// round trip between two processes, in the same run. This program is the
// client (an application, so that Pagora follows it): it calls
// DisplayDocument of the PagoraLib bundle given; a thread of its own watches
// the X server for Pagora's panel to be mapped and then clicks its Continue
// button with xdotool. It reports, as medians:
//   cold   DisplayDocument called, Pagora not running -> panel mapped
//   warm   DisplayDocument called, Pagora running     -> panel mapped
//   answer Pagora has answered and hidden the panel   -> DisplayDocument returns
//   peer   post a notification, another process answers with one -> heard
// Run it under a session bus and on an X display: bench/pagora_vs_notification.sh.
#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/XClass.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The other end of the bare round trip: answers every ping with a pong.
class Echo : public NSObject {
    X_OBJECT(Echo, NSObject)
  public:
    void ping(NSNotification *) {
        NSDistributedNotificationCenter::defaultCenter()->postNotificationName(XSTR("PagoraBenchPong"), XSTR("echo"),
                                                                               nil);
    }
};

// The round trip's near end: stops the run loop when the pong comes.
class Pong : public NSObject {
    X_OBJECT(Pong, NSObject)
  public:
    void pong(NSNotification *) { CFRunLoopStop(CFRunLoopGetCurrent()); }
};

} // namespace

X_IMPLEMENT_CLASS(Echo, NSObject, X_METHOD("ping:", &Echo::ping))
X_IMPLEMENT_CLASS(Pong, NSObject, X_METHOD("pong:", &Pong::pong))

namespace {

// Watches for Pagora's panel being mapped, notes the time and answers it.
class PanelWatcher {
  public:
    PanelWatcher() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~PanelWatcher() {
        stop_ = true;
        if (thread_.joinable()) thread_.detach();
        if (clicker_.joinable()) clicker_.detach();
    }
    bool ok() const { return display_ != nullptr; }
    // When the next panel was mapped, and when it was hidden again (right
    // after Pagora posted the answer).
    std::pair<Clock::time_point, Clock::time_point> next() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return answered_; });
        answered_ = false;
        return {mapped_, hidden_};
    }

  private:
    bool isPagora(Window w) {
        XClassHint hint{};
        if (!XGetClassHint(display_, w, &hint)) return false;
        const bool yes = (hint.res_class && std::strcmp(hint.res_class, "Pagora") == 0) ||
                         (hint.res_name && std::strcmp(hint.res_name, "Pagora") == 0);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return yes;
    }
    void run() {
        Window panel = 0;
        Clock::time_point mapped;
        while (!stop_) {
            XEvent e;
            XNextEvent(display_, &e);
            const Clock::time_point now = Clock::now();
            if (e.type == UnmapNotify && e.xunmap.window == panel) {
                std::lock_guard<std::mutex> lock(mutex_);
                mapped_ = mapped;
                hidden_ = now;
                answered_ = true;
                panel = 0;
                ready_.notify_all();
                continue;
            }
            if (e.type != MapNotify || !isPagora(e.xmap.window)) continue;
            panel = e.xmap.window;
            mapped = now;
            // A click on Continue, as a person answers (the panels' layout:
            // 110 x 32 at x 430, y 14 from the bottom), once the panel has
            // the focus; the pointer then leaves it, so that the next panel
            // sees it come in. Apart, so that the events go on being read.
            XWindowAttributes a;
            Window child;
            int x = 0, y = 0;
            if (!XGetWindowAttributes(display_, panel, &a) ||
                !XTranslateCoordinates(display_, panel, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
                continue;
            const std::string command = "xdotool windowfocus --sync " + std::to_string(panel) + " mousemove --sync " +
                                        std::to_string(x + 430 + 55) + " " + std::to_string(y + a.height - 30) +
                                        " click 1";
            // One answer at a time: the last one's pointer move is done.
            if (clicker_.joinable()) clicker_.join();
            clicker_ = std::thread([command] {
                std::system(command.c_str());
                std::system("xdotool mousemove 0 0");
            });
        }
    }
    Display *display_;
    std::thread thread_, clicker_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    bool answered_ = false;
    Clock::time_point mapped_, hidden_;
};

int echo() {
    auto e = Echo::make();
    NSDistributedNotificationCenter::defaultCenter()->addObserver(e.get(), X_SEL("ping:"), XSTR("PagoraBenchPing"),
                                                                  nil);
    CFRunLoopRun();
    return 0;
}

std::vector<double> bareRoundTrips(const char *self, int rounds) {
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, "--echo", nullptr);
        _exit(127);
    }
    auto pong = Pong::make();
    NSDistributedNotificationCenter *center = NSDistributedNotificationCenter::defaultCenter();
    center->addObserver(pong.get(), X_SEL("pong:"), XSTR("PagoraBenchPong"), nil);
    while (!NSDistributedNotificationCenter::isProcessObserving(child))
        usleep(5000);
    std::vector<double> times;
    for (int i = 0; i < rounds + 2; ++i) {
        const Clock::time_point t0 = Clock::now();
        center->postNotificationName(XSTR("PagoraBenchPing"), XSTR("bench"), nil);
        CFRunLoopRun();
        if (i >= 2) times.push_back(ms(Clock::now() - t0)); // the first two warm up
    }
    center->removeObserver(pong.get(), XSTR("PagoraBenchPong"), nil);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return times;
}

} // namespace

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    if (argc == 2 && std::string(argv[1]) == "--echo") return echo();
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PagoraLib.bundle DOCUMENT [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 15;
    NSApplicationLoad();
    PanelWatcher watcher;
    if (!watcher.ok()) {
        std::fprintf(stderr, "bench_pagora: no X display\n");
        return 2;
    }
    rt::Owned<CFStringRef> path(CFStringCreateWithCString(nullptr, argv[1], kCFStringEncodingUTF8));
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    using Display = Boolean (*)(CFStringRef, CFStringRef);
    auto display =
        bundle ? reinterpret_cast<Display>(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("DisplayDocument")))
               : nullptr;
    if (!display) {
        std::fprintf(stderr, "bench_pagora: no DisplayDocument in %s\n", argv[1]);
        return 2;
    }
    rt::Owned<CFStringRef> document(CFStringCreateWithCString(nullptr, argv[2], kCFStringEncodingUTF8));

    std::vector<double> cold, warm, answer;
    for (int i = 0; i < rounds + 1; ++i) {
        rt::AutoreleasePool each;
        const Clock::time_point called = Clock::now();
        if (display(CFSTR("Licence_EN"), document.get()) != 1) {
            std::fprintf(stderr, "bench_pagora: the display did not answer Continue\n");
            return 1;
        }
        const Clock::time_point returned = Clock::now();
        const auto [mapped, hidden] = watcher.next();
        (i == 0 ? cold : warm).push_back(ms(mapped - called));
        if (i > 0) answer.push_back(ms(returned - hidden));
    }
    const std::vector<double> peer = bareRoundTrips(argv[0], rounds);
    const double w = median(warm), a = median(answer), p = median(peer);
    std::printf("rounds %d\n", rounds);
    std::printf("cold request -> panel      %8.2f ms\n", cold[0]);
    std::printf("warm request -> panel      %8.2f ms   %6.1f x the round trip\n", w, w / p);
    std::printf("answer -> return           %8.2f ms   %6.1f x the round trip\n", a, a / p);
    std::printf("bare notification round trip %6.2f ms\n", p);
    return 0;
}
