// Making, comparing, moving and resizing a QuickDraw rectangle. Field
// arithmetic wraps at 16 bits. A null pointer makes a query answer 0 and a
// mutator do nothing.
#pragma once

#include <Carbon/Files.h> // Rect

CF_EXTERN_C_BEGIN

Rect RectMake(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right);
Boolean RectIsEqualTo(Rect a, Rect b);
SInt16 RectRight(const Rect *rect);
SInt16 RectWidth(const Rect *rect);
// left and right move by delta.
void RectHorizontalMove(Rect *rect, SInt16 delta);
// left = x; right stays, so the width changes.
void RectLeftMoveTo(Rect *rect, SInt16 x);
// Moves so that right = x, keeping the width.
void RectRightMoveTo(Rect *rect, SInt16 x);
// right += delta; left kept.
void RectRightResize(Rect *rect, SInt16 delta);

CF_EXTERN_C_END
