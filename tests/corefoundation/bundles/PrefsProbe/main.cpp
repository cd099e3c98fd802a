// A second process for the preferences tests, in the application layout:
//   PrefsProbe main                       its main bundle's path and identifier
//   PrefsProbe get <domain> <key>         the value, or "(none)"
//   PrefsProbe set <domain> <key> <text>  sets and synchronizes (status 1 on failure)
//   PrefsProbe defaults <key>             the standard defaults' domain and value
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSUserDefaults.h>
#include <Runtime/Runtime.h>

#include <cstdio>
#include <string>

namespace {

// Turns a value into printable UTF-8: null becomes "(none)", a string is given as it is, and other
// types by their description. The caller keeps its reference to the value.
std::string text(CFTypeRef value) {
    if (!value) return "(none)";
    if (CFGetTypeID(value) == CFStringGetTypeID()) return XBridge<NSString>(value)->utf8();
    rt::Owned<CFStringRef> d(CFCopyDescription(value));
    return XBridge<NSString>(d.get())->utf8();
}

// The temporary this returns lives until the end of the full expression, so string(...).get() can
// be used directly as a call argument.
rt::Owned<CFStringRef> string(const char *s) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, s, kCFStringEncodingUTF8));
}

} // namespace

int main(int argc, char **argv) {
    rt::AutoreleasePool pool;
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "main") {
        CFBundleRef main = CFBundleGetMainBundle();
        // The main bundle and its identifier come from Get calls and are not released; the URL and
        // the path are copies and need an owner.
        rt::Owned<CFURLRef> url(CFBundleCopyBundleURL(main));
        rt::Owned<CFStringRef> path(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
        std::printf("%s\n%s\n", text(path.get()).c_str(), text(CFBundleGetIdentifier(main)).c_str());
        return 0;
    }
    // Four arguments are the program, the command, the domain and the key. The preferences calls
    // take the key first, so argv[3] comes before argv[2].
    if (command == "get" && argc == 4) {
        rt::Owned<CFPropertyListRef> value(CFPreferencesCopyValue(string(argv[3]).get(), string(argv[2]).get(),
                                                                  kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        std::printf("%s\n", text(value.get()).c_str());
        return 0;
    }
    if (command == "set" && argc == 5) {
        // The value is stored as a string whatever the text looks like: "5" does not become a
        // number.
        CFPreferencesSetValue(string(argv[3]).get(), string(argv[4]).get(), string(argv[2]).get(),
                              kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        return CFPreferencesSynchronize(string(argv[2]).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost) ? 0
                                                                                                                 : 1;
    }
    if (command == "defaults" && argc == 3) {
        NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults();
        // A missing value gives null, printed as "(none)" like in the get command.
        NSString *value = defaults->stringForKey(XBridge<NSString>(string(argv[2]).get()));
        std::printf("%s\n%s\n", defaults->domain()->UTF8String(), value ? value->UTF8String() : "(none)");
        return 0;
    }
    // Unknown commands and wrong argument counts both end here. Status 2 keeps them apart from a
    // failed set, which returns 1.
    std::fprintf(stderr, "usage: PrefsProbe main | get domain key | set domain key text | defaults key\n");
    return 2;
}
