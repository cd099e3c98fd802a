// Moving and resizing ranges and rectangles; unions and intersections of
// NSRects.
#include <Toolkit/XCFRangeUtilities.h>
#include <Toolkit/XRectUtilities.h>

#include <AppKit/NSGeometry.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct RangeCase {
    const char *what;
    // The range functions take different numbers of arguments. Wrapping each call in a lambda
    // gives them one signature, so a single loop can run them all.
    std::function<void(CFRange *)> apply;
    CFRange expected;
};

} // namespace

// The start is {5, 3}, whose right edge is 8. Moves keep the length: by -8 would give -3, which
// becomes 0, and a right edge at 10 gives 10 - 3 = 7. MoveLeftTo with -1 leaves the range as it
// was, while ResizeLeftTo with -1 goes to 0.
TEST(Ranges, ClampingRules) {
    // Resizing on the left holds the right edge at 8: 10 more stops at location 0 with length 8,
    // and 5 less stops at {8, 0}. Resizing on the right holds location 5: 10 more under limit 12
    // gives 12 - 5 = 7, and limit -1 means none, so 3 + 10 = 13. The length does not go below 0.
    const RangeCase cases[] = {
        {"Move by -8", [](CFRange *r) { CFRangeMove(r, -8); }, {0, 3}},
        {"Move by 4", [](CFRange *r) { CFRangeMove(r, 4); }, {9, 3}},
        {"MoveLeftTo 2", [](CFRange *r) { CFRangeMoveLeftTo(r, 2); }, {2, 3}},
        {"MoveLeftTo 0", [](CFRange *r) { CFRangeMoveLeftTo(r, 0); }, {0, 3}},
        {"MoveLeftTo -1", [](CFRange *r) { CFRangeMoveLeftTo(r, -1); }, {5, 3}},
        {"MoveRightTo 10", [](CFRange *r) { CFRangeMoveRightTo(r, 10); }, {7, 3}},
        {"MoveRightTo 2", [](CFRange *r) { CFRangeMoveRightTo(r, 2); }, {0, 3}},
        {"ResizeLeft 10", [](CFRange *r) { CFRangeResizeLeft(r, 10); }, {0, 8}},
        {"ResizeLeft 2", [](CFRange *r) { CFRangeResizeLeft(r, 2); }, {3, 5}},
        {"ResizeLeft -5", [](CFRange *r) { CFRangeResizeLeft(r, -5); }, {8, 0}},
        {"ResizeLeftTo -1", [](CFRange *r) { CFRangeResizeLeftTo(r, -1); }, {0, 8}},
        {"ResizeLeftTo 9", [](CFRange *r) { CFRangeResizeLeftTo(r, 9); }, {8, 0}},
        {"ResizeLeftTo 6", [](CFRange *r) { CFRangeResizeLeftTo(r, 6); }, {6, 2}},
        {"ResizeRight 10 limit 12", [](CFRange *r) { CFRangeResizeRight(r, 10, 12); }, {5, 7}},
        {"ResizeRight 10 limit -1", [](CFRange *r) { CFRangeResizeRight(r, 10, -1); }, {5, 13}},
        {"ResizeRight -5 limit -1", [](CFRange *r) { CFRangeResizeRight(r, -5, -1); }, {5, 0}},
        {"ResizeRight 1 limit 0", [](CFRange *r) { CFRangeResizeRight(r, 1, 0); }, {5, 0}}, // starts beyond the limit
        {"ResizeRightTo 4", [](CFRange *r) { CFRangeResizeRightTo(r, 4); }, {5, 0}},
        {"ResizeRightTo 5", [](CFRange *r) { CFRangeResizeRightTo(r, 5); }, {5, 0}},
        {"ResizeRightTo 20", [](CFRange *r) { CFRangeResizeRightTo(r, 20); }, {5, 15}},
    };
    for (const RangeCase &c : cases) {
        // Made anew for each case, so no case depends on the one before it.
        CFRange r = {5, 3};
        c.apply(&r);
        EXPECT_EQ(r.location, c.expected.location) << c.what;
        EXPECT_EQ(r.length, c.expected.length) << c.what;
        c.apply(nullptr); // does nothing
    }
}

TEST(Rects, MakingComparingMovingResizing) {
    // The order of the arguments is top, left, bottom, right, not x, y, width, height.
    Rect r = RectMake(0, 10, 20, 30);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(r.right, 30);
    EXPECT_TRUE(RectIsEqualTo(RectMake(0, 0, 0, 0), RectMake(0, 0, 0, 0)));
    // Each of these differs from r in a single edge by 1, so a comparison that left out an edge
    // would fail here.
    for (Rect other :
         {RectMake(1, 10, 20, 30), RectMake(0, 11, 20, 30), RectMake(0, 10, 21, 30), RectMake(0, 10, 20, 31)})
        EXPECT_FALSE(RectIsEqualTo(r, other));

    // LeftMoveTo 15 changes the left edge alone, the right staying 30, while RightMoveTo 50 keeps
    // the width of 20 and takes the left edge to 30. Nothing is clamped: RightResize -25 puts the
    // right edge at 5, left of the left edge at 10. Resizing by 32767 gives 30 + 32767 = 32797,
    // which wraps to 32797 - 65536 = -32739.
    struct Case {
        const char *what;
        void (*apply)(Rect *);
        Rect expected;
    } cases[] = {
        {"LeftMoveTo 15", [](Rect *x) { RectLeftMoveTo(x, 15); }, RectMake(0, 15, 20, 30)},
        {"RightMoveTo 50", [](Rect *x) { RectRightMoveTo(x, 50); }, RectMake(0, 30, 20, 50)},
        {"RightMoveTo 0", [](Rect *x) { RectRightMoveTo(x, 0); }, RectMake(0, -20, 20, 0)},
        {"HorizontalMove -15", [](Rect *x) { RectHorizontalMove(x, -15); }, RectMake(0, -5, 20, 15)},
        {"RightResize -25", [](Rect *x) { RectRightResize(x, -25); }, RectMake(0, 10, 20, 5)},
        {"RightResize wraps", [](Rect *x) { RectRightResize(x, 32767); }, RectMake(0, 10, 20, -32739)},
    };
    for (const Case &c : cases) {
        Rect x = r;
        c.apply(&x);
        EXPECT_TRUE(RectIsEqualTo(x, c.expected))
            << c.what << ": " << x.top << "," << x.left << "," << x.bottom << "," << x.right;
        c.apply(nullptr);
    }
    EXPECT_EQ(RectWidth(&r), 20);
    EXPECT_EQ(RectRight(&r), 30);
    // The true width is 32767 + 32768 = 65535, which as a signed 16-bit number is -1.
    Rect wide = RectMake(0, -32768, 0, 32767);
    EXPECT_EQ(RectWidth(&wide), -1) << "16-bit arithmetic";
    // A null pointer gives 0, which a caller cannot tell from a rectangle of no width.
    EXPECT_EQ(RectWidth(nullptr), 0);
    EXPECT_EQ(RectRight(nullptr), 0);
}

TEST(NSRects, UnionAndIntersection) {
    const NSRect a = NSMakeRect(0, 0, 10, 10), b = NSMakeRect(5, 5, 10, 10), far = NSMakeRect(20, 20, 1, 1);
    // One has no width and the other a negative one. Both count as empty, wherever they lie.
    const NSRect flat = NSMakeRect(3, 3, 0, 4), negative = NSMakeRect(8, 8, -2, 2);
    // A union covers the gap too: a and far give 0 to 21 on both axes. An empty rectangle adds
    // nothing to a union, so the other comes back unchanged. Sharing only the edge at x = 10 is no
    // intersection.
    struct Case {
        const char *what;
        NSRect x, y, unionRect, intersection;
    } cases[] = {
        {"overlapping", a, b, NSMakeRect(0, 0, 15, 15), NSMakeRect(5, 5, 5, 5)},
        {"apart", a, far, NSMakeRect(0, 0, 21, 21), NSZeroRect},
        {"touching", a, NSMakeRect(10, 0, 5, 5), NSMakeRect(0, 0, 15, 10), NSZeroRect},
        {"empty first", flat, b, b, NSZeroRect},
        {"empty second", a, flat, a, NSZeroRect},
        {"both empty", flat, negative, NSZeroRect, NSZeroRect},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(NSEqualRects(NSUnionRect(c.x, c.y), c.unionRect)) << c.what;
        // Origin and size are both compared, so a missing intersection must be the zero rectangle
        // and not just any empty one.
        EXPECT_TRUE(NSEqualRects(NSIntersectionRect(c.x, c.y), c.intersection)) << c.what;
    }
}
