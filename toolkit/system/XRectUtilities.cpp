/*
 * Does rectangle arithmetic in int and narrows the results through wrap.
 */
#include <Toolkit/XRectUtilities.h>

namespace {
// Going through UInt16 keeps the low 16 bits: 32767 + 1 becomes -32768, and a width of 60000 reads
// as -5536.
SInt16 wrap(int value) { return static_cast<SInt16>(static_cast<UInt16>(value)); }
} // namespace

Rect RectMake(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
    Rect r;
    r.top = top;
    r.left = left;
    r.bottom = bottom;
    r.right = right;
    return r;
}

Boolean RectIsEqualTo(Rect a, Rect b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

SInt16 RectRight(const Rect *rect) { return rect ? rect->right : 0; }

SInt16 RectWidth(const Rect *rect) { return rect ? wrap(rect->right - rect->left) : 0; }

void RectHorizontalMove(Rect *rect, SInt16 delta) {
    if (!rect) return;
    rect->left = wrap(rect->left + delta);
    rect->right = wrap(rect->right + delta);
}

void RectLeftMoveTo(Rect *rect, SInt16 x) {
    if (rect) rect->left = x;
}

void RectRightMoveTo(Rect *rect, SInt16 x) {
    if (!rect) return;
    // left must be computed while right still holds its old value: with left 10, right 50 and x
    // 100, left becomes 60.
    rect->left = wrap(rect->left + (x - rect->right));
    rect->right = x;
}

void RectRightResize(Rect *rect, SInt16 delta) {
    if (rect) rect->right = wrap(rect->right + delta);
}
