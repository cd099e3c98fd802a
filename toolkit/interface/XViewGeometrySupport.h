// Single-precision values in double fields, and applying the NSRect
// functions to a view's frame: a query reads the frame, a change is made on
// a copy that goes back with setFrame:.
#pragma once

#include <AppKit/NSView.h>

namespace xviewgeometry {

// A double rounded to single precision. Out of line: at -O2 GCC 12's SLP
// vectorizer drops a pair of double-to-float-to-double conversions, so the
// value would keep its double precision.
[[gnu::noinline]] inline float single(double v) { return float(v); }

inline float query(const NSView *view, float (*fn)(const NSRect *)) {
    if (!view) return 0;
    const NSRect frame = view->frame();
    return fn(&frame);
}

inline void change(NSView *view, void (*fn)(NSRect *, float), float value) {
    if (!view) return;
    NSRect frame = view->frame();
    fn(&frame, value);
    view->setFrame(frame);
}

} // namespace xviewgeometry
