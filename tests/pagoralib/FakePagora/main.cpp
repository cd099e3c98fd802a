// A stand-in for Pagora that answers display requests by the first word of
// the document (of its TXT.rtf for a package): "quit" answers NO, "stale"
// first sends an answer for another exchange and then NO, "silent" never
// answers, "exit" ends the process, "impostor" has another process answer YES
// before it answers NO itself, anything else answers YES. Each request is logged, one line of
// "Window|Document|Application| Bundle", to the file named by FAKE_PAGORA_LOG.
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/XClass.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string selfPath;

std::string firstWord(const std::string &path) {
    // A package's text is its TXT.rtf.
    std::ifstream in(path + "/TXT.rtf");
    if (!in) in.open(path);
    std::string word;
    in >> word;
    return word;
}

void answer(NSString *exchange, BOOL isContinue) {
    NSMutableDictionary *info = NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithBool(isContinue), XSTR("IsContinue"));
    if (exchange) info->setObject(exchange, XSTR("Exchange"));
    NSDistributedNotificationCenter::defaultCenter()->postNotificationName(XSTR("PagoraDidEndDisplayNotification"),
                                                                           XSTR("org.example.FakePagora"), info);
}

class Requests : public NSObject {
    X_OBJECT(Requests, NSObject)
  public:
    void request(NSNotification *n) {
        NSDictionary *info = n->userInfo();
        auto text = [&](const char *key) {
            NSString *s = info ? XCast<NSString>(info->objectForKey(NSString::stringWithUTF8String(key))) : nil;
            return s ? s->utf8() : std::string("<missing>");
        };
        if (const char *log = std::getenv("FAKE_PAGORA_LOG"))
            std::ofstream(log, std::ios::app) << text("Window") << "|" << text("Document") << "|" << text("Application")
                                              << "|" << text("Bundle") << "\n";
        NSString *exchange = info ? XCast<NSString>(info->objectForKey(XSTR("Exchange"))) : nil;
        std::string word = firstWord(text("Document"));
        if (word == "exit") std::exit(0);
        if (word == "stale") answer(XSTR("an earlier exchange"), YES), answer(exchange, NO);
        if (word == "impostor") {
            // Another process answers YES for this exchange first; then NO.
            if (pid_t child = fork(); child == 0) {
                execl(selfPath.c_str(), selfPath.c_str(), "--answer", exchange ? exchange->UTF8String() : "", nullptr);
                _exit(127);
            } else if (child > 0) {
                waitpid(child, nullptr, 0);
            }
            answer(exchange, NO);
        }
        if (word == "quit")
            answer(exchange, NO);
        else if (word != "silent" && word != "stale" && word != "impostor")
            answer(exchange, YES);
    }
};

} // namespace

X_IMPLEMENT_CLASS(Requests, NSObject, X_METHOD("request:", &Requests::request))

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    selfPath = argv[0];
    if (argc == 3 && std::string(argv[1]) == "--answer") {
        // The impostor: answers YES and stays long enough for the call to go out.
        answer(NSString::stringWithUTF8String(argv[2]), YES);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
        return 0;
    }
    // Its tests end it; this ends one that a crashed test left behind, well
    // after any test's run.
    std::signal(SIGALRM, [](int) { std::_Exit(0); });
    alarm(600);
    auto requests = Requests::make();
    NSDistributedNotificationCenter::defaultCenter()->addObserver(requests.get(), X_SEL("request:"),
                                                                  XSTR("PagoraRequestDisplayNotification"), nil);
    CFRunLoopRun();
    return 0;
}
