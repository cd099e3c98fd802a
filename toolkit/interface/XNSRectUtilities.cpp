/*
 * A mutator takes one path: read copies the four fields into a Fields, the change is made there,
 * and write stores all four back, so a field it did not change also comes back in single
 * precision. The right edge is x + w and the top is y + h, so moving the left or bottom edge alone
 * takes a paired change of origin and size, while the right and top need only the size. The corner
 * queries are built from the edge queries and leave the null check to them.
 */
#include <Toolkit/XNSRectUtilities.h>
#include <Toolkit/XViewGeometrySupport.h>

#include <algorithm>

namespace {

// The rectangle's fields as the single-precision values they stand for.
struct Fields {
    float x, y, w, h;
};

using xviewgeometry::single;

Fields read(const NSRect *r) {
    return {single(r->origin.x), single(r->origin.y), single(r->size.width), single(r->size.height)};
}

void write(NSRect *r, const Fields &f) {
    r->origin.x = f.x;
    r->origin.y = f.y;
    r->size.width = f.w;
    r->size.height = f.h;
}

NSPoint point(float x, float y) { return NSMakePoint(x, y); }

// size += d, where a shrink by more than the size stops at 0.
void growClamped(float &size, float d) {
    // With size 10 and d -15, -d exceeds the size, so d becomes -10 and the size ends at 0; a d of
    // -4 passes through and gives 6. A size already below 0 also ends at 0 on a shrink, while
    // growth is added unchanged.
    if (d < 0 && -d > size) d = -size;
    size += d;
}

} // namespace

float NSRectLeft(const NSRect *rect) { return rect ? read(rect).x : 0; }
float NSRectBottom(const NSRect *rect) { return rect ? read(rect).y : 0; }
float NSRectWidth(const NSRect *rect) { return rect ? read(rect).w : 0; }
float NSRectHeight(const NSRect *rect) { return rect ? read(rect).h : 0; }

float NSRectRight(const NSRect *rect) {
    if (!rect) return 0;
    const Fields f = read(rect);
    return f.x + f.w;
}

float NSRectTop(const NSRect *rect) {
    if (!rect) return 0;
    const Fields f = read(rect);
    return f.y + f.h;
}

NSPoint NSRectLeftBottom(const NSRect *rect) { return point(NSRectLeft(rect), NSRectBottom(rect)); }
NSPoint NSRectLeftTop(const NSRect *rect) { return point(NSRectLeft(rect), NSRectTop(rect)); }
NSPoint NSRectRightBottom(const NSRect *rect) { return point(NSRectRight(rect), NSRectBottom(rect)); }
NSPoint NSRectRightTop(const NSRect *rect) { return point(NSRectRight(rect), NSRectTop(rect)); }

NSPoint NSRectCenter(const NSRect *rect) {
    if (!rect) return point(0, 0);
    const Fields f = read(rect);
    // The half size is added in double, so rounding to float happens once per coordinate, at the
    // end.
    return point(single(double(f.x) + double(f.w) * 0.5), single(double(f.y) + double(f.h) * 0.5));
}

void NSRectHorizontalMove(NSRect *rect, float dx) {
    if (!rect) return;
    Fields f = read(rect);
    f.x += dx;
    write(rect, f);
}

void NSRectVerticalMove(NSRect *rect, float dy) {
    if (!rect) return;
    Fields f = read(rect);
    f.y += dy;
    write(rect, f);
}

void NSRectLeftMoveTo(NSRect *rect, float x) {
    if (!rect) return;
    Fields f = read(rect);
    f.x = x;
    write(rect, f);
}

void NSRectBottomMoveTo(NSRect *rect, float y) {
    if (!rect) return;
    Fields f = read(rect);
    f.y = y;
    write(rect, f);
}

void NSRectRightMoveTo(NSRect *rect, float x) {
    if (!rect) return;
    Fields f = read(rect);
    // The offset is the distance from the present right edge to x: with x 10 and w 20 the edge is
    // at 30, so a move to 50 adds 20 and gives x 30.
    f.x += x - (f.x + f.w);
    write(rect, f);
}

void NSRectTopMoveTo(NSRect *rect, float y) {
    if (!rect) return;
    Fields f = read(rect);
    f.y += y - (f.y + f.h);
    write(rect, f);
}

void NSRectCenterMoveTo(NSRect *rect, const NSPoint *p) {
    if (!rect || !p) return;
    // The centre is taken from the rectangle before anything is stored, and both coordinates of p
    // are read before write, so p may point at the rectangle's own origin.
    const NSPoint c = NSRectCenter(rect);
    Fields f = read(rect);
    f.y += single(p->y) - float(c.y);
    f.x += single(p->x) - float(c.x);
    write(rect, f);
}

void NSRectRightResize(NSRect *rect, float d) {
    if (!rect) return;
    Fields f = read(rect);
    growClamped(f.w, d);
    write(rect, f);
}

void NSRectTopResize(NSRect *rect, float d) {
    if (!rect) return;
    Fields f = read(rect);
    growClamped(f.h, d);
    write(rect, f);
}

void NSRectLeftResize(NSRect *rect, float d) {
    if (!rect) return;
    Fields f = read(rect);
    // Width and x change by the same d in opposite directions, which holds x + w: x 10, w 20 and d
    // 5 give x 5 and w 25, with the right edge still at 30. A d of -25 gives w -5 and x 35.
    f.w += d;
    f.x -= d;
    write(rect, f);
}

void NSRectBottomResize(NSRect *rect, float d) {
    if (!rect) return;
    Fields f = read(rect);
    f.h += d;
    f.y -= d;
    write(rect, f);
}

void NSRectRightResizeTo(NSRect *rect, float x) {
    if (!rect) return;
    Fields f = read(rect);
    // The target is first raised to the left edge. With x 10 and w 20, a target of 5 becomes 10,
    // the change is 10 - 30 = -20 and the width ends at 0.
    growClamped(f.w, std::max(f.x, x) - (f.x + f.w));
    write(rect, f);
}

void NSRectTopResizeTo(NSRect *rect, float y) {
    if (!rect) return;
    Fields f = read(rect);
    growClamped(f.h, std::max(f.y, y) - (f.y + f.h));
    write(rect, f);
}

void NSRectLeftResizeTo(NSRect *rect, float x) {
    if (!rect) return;
    Fields f = read(rect);
    // The target is first lowered to the right edge. With x 10 and w 20, a target of 4 gives d 6,
    // so x 4 and w 26; a target of 40 is cut to 30, d is -20, and the result is x 30 and w 0.
    const float d = f.x - std::min(f.x + f.w, x);
    f.w += d;
    f.x -= d;
    write(rect, f);
}

void NSRectBottomResizeTo(NSRect *rect, float y) {
    if (!rect) return;
    Fields f = read(rect);
    const float d = f.y - std::min(f.y + f.h, y);
    f.h += d;
    f.y -= d;
    write(rect, f);
}

void NSRectSetWidthResizingRight(NSRect *rect, float width) {
    if (!rect || width < 0) return;
    Fields f = read(rect);
    f.w = width;
    write(rect, f);
}

void NSRectSetWidthResizingLeft(NSRect *rect, float width) {
    if (!rect || width < 0) return;
    Fields f = read(rect);
    // x must be moved while f.w still holds the old width. From x 10 and w 20, a width of 30 moves
    // x back by 10 to 0, and the right edge stays at 30.
    f.x -= width - f.w;
    f.w = width;
    write(rect, f);
}

void NSRectSetHeightResizingTop(NSRect *rect, float height) {
    if (!rect || height < 0) return;
    Fields f = read(rect);
    f.h = height;
    write(rect, f);
}

void NSRectSetHeightResizingBottom(NSRect *rect, float height) {
    if (!rect || height < 0) return;
    Fields f = read(rect);
    // As with the width, the old height is needed here, so f.h is replaced only afterwards.
    f.y -= height - f.h;
    f.h = height;
    write(rect, f);
}
