// A client application for the end-to-end tests: loads the PagoraLib bundle
// given first and shows each (window, document) pair that follows with
// DisplayDocument, printing "answer N" after each; then, with --stay, waits
// until its standard input closes.
#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

rt::Owned<CFStringRef> cf(const char *s) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8));
}

} // namespace

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    if (argc < 2) return 2;
    NSApplicationLoad();
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, cf(argv[1]).get(), kCFURLPOSIXPathStyle, true));
    rt::Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    using Display = Boolean (*)(CFStringRef, CFStringRef);
    auto display =
        bundle ? reinterpret_cast<Display>(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("DisplayDocument")))
               : nullptr;
    if (!display) return 3;
    int i = 2;
    bool stay = false;
    for (; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--stay") break;
        rt::AutoreleasePool each;
        std::printf("answer %d\n", int(display(cf(argv[i]).get(), cf(argv[i + 1]).get())));
        std::fflush(stdout);
    }
    stay = i < argc && std::string(argv[i]) == "--stay";
    if (stay) {
        char c;
        while (read(0, &c, 1) > 0) {
        }
    }
    return 0;
}
