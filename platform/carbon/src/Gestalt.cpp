/*
 * Answers system version queries from an emulated version, read from an environment variable, or
 * 10.4.11 when that is unset or empty. The environment is read again on each call, so no state is
 * kept between calls. When no version is known, the version selectors are answered as undefined,
 * just like unknown ones.
 */
#include <Carbon/Gestalt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Version {
    int major = 10, minor = 4, bug = 11;
};

// The emulated version, or false when the environment says there is none.
bool systemVersion(Version &v) {
    const char *text = std::getenv("X_GESTALT_SYSTEM_VERSION");
    if (!text || !*text) return true;
    if (!std::strcmp(text, "none")) return false;
    Version read{0, 0, 0};
    int n = std::sscanf(text, "%d.%d.%d", &read.major, &read.minor, &read.bug);
    // Parts left out stay 0, so "10.5" reads as 10.5.0. The limit of 99 keeps the tens digit of
    // major within four bits.
    if (n < 1 || read.major < 0 || read.major > 99 || read.minor < 0 || read.bug < 0) return false;
    v = read;
    return true;
}

int digit(int x) { return x > 9 ? 9 : x; }

} // namespace

extern "C" OSErr Gestalt(OSType selector, SInt32 *response) {
    if (!response) return paramErr;
    Version v;
    const bool known = systemVersion(v);
    switch (selector) {
    case XFourCC("sysv"):
        // One digit per four bits, minor and bug capped at 9: 10.4.11 gives 0x1049.
        if (!known) return gestaltUndefSelectorErr;
        *response = SInt32((v.major / 10) << 12 | (v.major % 10) << 8 | digit(v.minor) << 4 | digit(v.bug));
        return noErr;
    case XFourCC("sys1"):
        if (!known) return gestaltUndefSelectorErr;
        *response = v.major;
        return noErr;
    case XFourCC("sys2"):
        if (!known) return gestaltUndefSelectorErr;
        *response = v.minor;
        return noErr;
    case XFourCC("sys3"):
        if (!known) return gestaltUndefSelectorErr;
        *response = v.bug;
        return noErr;
    default:
        return gestaltUndefSelectorErr;
    }
}
