// Reading and changing one edge, size or corner of an NSRect in place. The
// arithmetic is single precision: each field is read as a float, the result
// is computed in float and stored back, where a double CGFloat holds it
// exactly; the centre alone is computed in double and rounded to float. A
// null rectangle makes a query answer 0 (points (0, 0)) and a mutator do
// nothing.
#pragma once

#include <AppKit/NSGeometry.h>
#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

float NSRectLeft(const NSRect *rect);
float NSRectRight(const NSRect *rect);
float NSRectBottom(const NSRect *rect);
float NSRectTop(const NSRect *rect);
float NSRectWidth(const NSRect *rect);
float NSRectHeight(const NSRect *rect);
NSPoint NSRectLeftBottom(const NSRect *rect);
NSPoint NSRectLeftTop(const NSRect *rect);
NSPoint NSRectRightBottom(const NSRect *rect);
NSPoint NSRectRightTop(const NSRect *rect);
NSPoint NSRectCenter(const NSRect *rect);

void NSRectHorizontalMove(NSRect *rect, float dx);
void NSRectVerticalMove(NSRect *rect, float dy);
// Move so that the edge (or the centre) is at the value; the size is kept.
void NSRectLeftMoveTo(NSRect *rect, float x);
void NSRectBottomMoveTo(NSRect *rect, float y);
void NSRectRightMoveTo(NSRect *rect, float x);
void NSRectTopMoveTo(NSRect *rect, float y);
// A null point does nothing.
void NSRectCenterMoveTo(NSRect *rect, const NSPoint *point);

// Relative resizes. Right and top stop at a size of 0 (left and bottom are
// kept); left and bottom move their edge out by d (right and top kept) and
// may make the size negative.
void NSRectRightResize(NSRect *rect, float d);
void NSRectTopResize(NSRect *rect, float d);
void NSRectLeftResize(NSRect *rect, float d);
void NSRectBottomResize(NSRect *rect, float d);
// Move one edge to a value, never past the opposite edge, which is kept.
void NSRectRightResizeTo(NSRect *rect, float x);
void NSRectTopResizeTo(NSRect *rect, float y);
void NSRectLeftResizeTo(NSRect *rect, float x);
void NSRectBottomResizeTo(NSRect *rect, float y);
// Set a size keeping the named edge's opposite (right: left kept; left:
// right kept; top: bottom kept; bottom: top kept). A negative size is
// ignored; 0 is taken.
void NSRectSetWidthResizingRight(NSRect *rect, float width);
void NSRectSetWidthResizingLeft(NSRect *rect, float width);
void NSRectSetHeightResizingTop(NSRect *rect, float height);
void NSRectSetHeightResizingBottom(NSRect *rect, float height);

CF_EXTERN_C_END
