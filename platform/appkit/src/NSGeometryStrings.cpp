// The text forms of points, sizes and rectangles.
#include <AppKit/NSGeometry.h>
#include <Foundation/NSString.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

std::string number(double v) {
    if (v == 0) return "0"; // also for -0
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 stays "0.1", and it ignores the locale. Such text is far shorter than the buffer, so the
    // result needs no error check.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The numbers of the text in order, at most n; missing ones are 0.
void scan(const NSString *s, double *out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = 0;
    if (!s) return;
    const std::string text = s->utf8();
    const char *p = text.c_str();
    int i = 0;
    // Braces, commas and spaces are passed over, not checked: "{{1, 2}, {3, 4}}" and "1 2 3 4"
    // give the same four numbers.
    while (*p && i < n) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char *end = nullptr;
            double v = std::strtod(p, &end);
            // A sign or a point with no digits after it is not a number. strtod then consumes
            // nothing, and without this step the loop would stay at the same character for ever.
            if (end == p) {
                ++p;
                continue;
            }
            out[i++] = v;
            p = end;
        } else {
            ++p;
        }
    }
}

} // namespace

NSString *NSStringFromPoint(NSPoint p) {
    return NSString::stringWithUTF8(("{" + number(p.x) + ", " + number(p.y) + "}"));
}

NSString *NSStringFromSize(NSSize s) {
    return NSString::stringWithUTF8(("{" + number(s.width) + ", " + number(s.height) + "}"));
}

NSString *NSStringFromRect(NSRect r) {
    return NSString::stringWithUTF8("{{" + number(r.origin.x) + ", " + number(r.origin.y) + "}, {" +
                                    number(r.size.width) + ", " + number(r.size.height) + "}}");
}

NSPoint NSPointFromString(const NSString *s) {
    double v[2];
    scan(s, v, 2);
    return NSMakePoint(v[0], v[1]);
}

NSSize NSSizeFromString(const NSString *s) {
    double v[2];
    scan(s, v, 2);
    return NSMakeSize(v[0], v[1]);
}

NSRect NSRectFromString(const NSString *s) {
    double v[4];
    scan(s, v, 4);
    return NSMakeRect(v[0], v[1], v[2], v[3]);
}
