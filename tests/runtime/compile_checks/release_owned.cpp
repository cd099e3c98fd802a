// EXPECT: Owned
// Handing an owner to a releasing call would release its reference twice.
#include <CoreFoundation/CFString.h>

void f() {
    rt::Owned<CFStringRef> s(CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8));
    CFRelease(s);
}
