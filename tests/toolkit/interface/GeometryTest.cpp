// Rectangle edges, sizes and corners, in place and on a view's frame; the
// mouse in a view and a view's frame read from its window.
#include <Toolkit/XNSRectUtilities.h>
#include <Toolkit/XViewPoint.h>
#include <Toolkit/XViewRect.h>
#include <Toolkit/XViewSizeHorizontal.h>
#include <Toolkit/XViewSizeVertical.h>

#include <AppKit/AppKit.h>
#include <Runtime/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The origin is the lower left corner and y grows upwards. The edges are therefore left 10, right
// 110, bottom 20 and top 70, and the centre is (60, 45). The expected numbers in the tests below
// are worked out from these.
const NSRect kRect = NSMakeRect(10, 20, 100, 50);

// Compares exactly, without a tolerance. That suits the numbers used here, which are whole and
// small enough for a float to hold without rounding.
void expectRect(NSRect r, double x, double y, double w, double h, const std::string &what) {
    EXPECT_EQ(r.origin.x, x) << what;
    EXPECT_EQ(r.origin.y, y) << what;
    EXPECT_EQ(r.size.width, w) << what;
    EXPECT_EQ(r.size.height, h) << what;
}

} // namespace

TEST(RectGeometry, QueriesReadEdgesCornersAndCentre) {
    const NSRect r = kRect;
    EXPECT_EQ(NSRectLeft(&r), 10);
    EXPECT_EQ(NSRectRight(&r), 110);
    EXPECT_EQ(NSRectBottom(&r), 20);
    EXPECT_EQ(NSRectTop(&r), 70);
    EXPECT_EQ(NSRectWidth(&r), 100);
    EXPECT_EQ(NSRectHeight(&r), 50);
    EXPECT_TRUE(NSEqualPoints(NSRectCenter(&r), NSMakePoint(60, 45)));
    EXPECT_TRUE(NSEqualPoints(NSRectLeftBottom(&r), NSMakePoint(10, 20)));
    EXPECT_TRUE(NSEqualPoints(NSRectLeftTop(&r), NSMakePoint(10, 70)));
    EXPECT_TRUE(NSEqualPoints(NSRectRightBottom(&r), NSMakePoint(110, 20)));
    EXPECT_TRUE(NSEqualPoints(NSRectRightTop(&r), NSMakePoint(110, 70)));

    // Single precision: 0.1 + 0.2 in float, not in double.
    const NSRect fine = NSMakeRect(0.1, 0, 0.2, 0);
    EXPECT_EQ(NSRectRight(&fine), 0.1f + 0.2f);
    // The centre is taken in double and rounded once: a width whose half
    // would be rounded away in float arithmetic still counts.
    const NSRect wide = NSMakeRect(16777216.0, 0, 3, 0);
    // From 16777216 on, neighbouring floats are 2 apart. The exact centre 16777217.5 lies between
    // 16777216 and 16777218 and is rounded to the nearer one, 16777218.
    EXPECT_EQ(NSRectCenter(&wide).x, double(float(16777216.0 + 1.5)));
}

TEST(RectGeometry, NullRectangleAnswersZeroAndMutatorsDoNothing) {
    const NSRect *none = nullptr;
    // The queries with the same signature are run through one loop. Those that answer with a point
    // return another type and need the second loop.
    for (float (*q)(const NSRect *) : {NSRectLeft, NSRectRight, NSRectBottom, NSRectTop, NSRectWidth, NSRectHeight})
        EXPECT_EQ(q(none), 0);
    for (NSPoint (*q)(const NSRect *) :
         {NSRectLeftBottom, NSRectLeftTop, NSRectRightBottom, NSRectRightTop, NSRectCenter})
        EXPECT_TRUE(NSEqualPoints(q(none), NSZeroPoint));
    // Must not crash.
    NSRectTopResize(nullptr, 5);
    NSRectCenterMoveTo(nullptr, nullptr);
    NSRect r = kRect;
    // A valid rectangle with a null point is also left alone: the move must not take the missing
    // point for (0, 0).
    NSRectCenterMoveTo(&r, nullptr);
    expectRect(r, 10, 20, 100, 50, "null point");
}

TEST(RectGeometry, MutatorsMoveAndResizeOneEdge) {
    // A move keeps the size: the right edge to 200 gives x = 200 - 100 = 100, and the top edge to
    // 60 gives y = 60 - 50 = 10. A resize keeps the opposite edge, and a positive amount makes the
    // rectangle larger. Left by +10 goes from 10 to 0 and widens it to 110, while bottom by -80
    // goes from 20 to 100, past the top at 70, and leaves a height of -30.
    const struct {
        const char *what;
        std::function<void(NSRect *)> change;
        // The rectangle expected after the change. Resizing an edge to a value stops at the
        // opposite edge: bottom to 90 is held at the top, 70, with height 0. Setting a size moves
        // only the named edge: height 80 by the bottom keeps the top at 70 and puts y at 70 - 80 =
        // -10.
        double x, y, w, h;
    } cases[] = {
        {"horizontal move", [](NSRect *r) { NSRectHorizontalMove(r, -5); }, 5, 20, 100, 50},
        {"vertical move", [](NSRect *r) { NSRectVerticalMove(r, 7); }, 10, 27, 100, 50},
        {"left to", [](NSRect *r) { NSRectLeftMoveTo(r, 0); }, 0, 20, 100, 50},
        {"bottom to", [](NSRect *r) { NSRectBottomMoveTo(r, 1); }, 10, 1, 100, 50},
        {"right to", [](NSRect *r) { NSRectRightMoveTo(r, 200); }, 100, 20, 100, 50},
        {"top to", [](NSRect *r) { NSRectTopMoveTo(r, 60); }, 10, 10, 100, 50},
        {"centre to",
         [](NSRect *r) {
             const NSPoint p = NSMakePoint(0, 0);
             NSRectCenterMoveTo(r, &p);
         },
         -50, -25, 100, 50},
        // Top and right stop at 0, keeping bottom and left.
        {"top resize -80", [](NSRect *r) { NSRectTopResize(r, -80); }, 10, 20, 100, 0},
        {"top resize +5", [](NSRect *r) { NSRectTopResize(r, 5); }, 10, 20, 100, 55},
        {"right resize -120", [](NSRect *r) { NSRectRightResize(r, -120); }, 10, 20, 0, 50},
        // Bottom and left have no lower bound.
        {"bottom resize -80", [](NSRect *r) { NSRectBottomResize(r, -80); }, 10, 100, 100, -30},
        {"left resize -120", [](NSRect *r) { NSRectLeftResize(r, -120); }, 130, 20, -20, 50},
        {"left resize +10", [](NSRect *r) { NSRectLeftResize(r, 10); }, 0, 20, 110, 50},
        // Resizing to a value never passes the opposite edge.
        {"bottom resize to 90", [](NSRect *r) { NSRectBottomResizeTo(r, 90); }, 10, 70, 100, 0},
        {"bottom resize to 0", [](NSRect *r) { NSRectBottomResizeTo(r, 0); }, 10, 0, 100, 70},
        {"top resize to 5", [](NSRect *r) { NSRectTopResizeTo(r, 5); }, 10, 20, 100, 0},
        {"top resize to 100", [](NSRect *r) { NSRectTopResizeTo(r, 100); }, 10, 20, 100, 80},
        {"left resize to 500", [](NSRect *r) { NSRectLeftResizeTo(r, 500); }, 110, 20, 0, 50},
        {"right resize to 0", [](NSRect *r) { NSRectRightResizeTo(r, 0); }, 10, 20, 0, 50},
        {"right resize to 150", [](NSRect *r) { NSRectRightResizeTo(r, 150); }, 10, 20, 140, 50},
        // Setting a size keeps the opposite edge; negative sizes are ignored.
        {"height resizing bottom 80", [](NSRect *r) { NSRectSetHeightResizingBottom(r, 80); }, 10, -10, 100, 80},
        {"height resizing bottom -1", [](NSRect *r) { NSRectSetHeightResizingBottom(r, -1); }, 10, 20, 100, 50},
        {"height resizing top 0", [](NSRect *r) { NSRectSetHeightResizingTop(r, 0); }, 10, 20, 100, 0},
        {"width resizing left 40", [](NSRect *r) { NSRectSetWidthResizingLeft(r, 40); }, 70, 20, 40, 50},
        {"width resizing right 40", [](NSRect *r) { NSRectSetWidthResizingRight(r, 40); }, 10, 20, 40, 50},
        {"width resizing right -3", [](NSRect *r) { NSRectSetWidthResizingRight(r, -3); }, 10, 20, 100, 50},
    };
    for (const auto &c : cases) {
        // Each case changes its own copy, so the cases do not depend on their order.
        NSRect r = kRect;
        c.change(&r);
        expectRect(r, c.x, c.y, c.w, c.h, c.what);
    }
    // A height that starts negative ends at 0 for any shrink.
    NSRect negative = NSMakeRect(0, 0, 10, -5);
    // The sum would be -5 - 1 = -6, and the lower bound lifts it to 0. A shrink can thus make a
    // negative height larger.
    NSRectTopResize(&negative, -1);
    expectRect(negative, 0, 0, 10, 0, "negative height");
}

TEST(ViewGeometry, CategoriesWorkOnTheFrame) {
    rt::AutoreleasePool pool;
    // Unlike the table above, the steps below all change this one view, so each expected frame
    // builds on the one before it and the order matters.
    auto view = rt::owned(NSView::alloc()->initWithFrame(kRect));
    NSView *v = view.get();
    EXPECT_EQ(XViewSizeVertical::top(v), 70);
    EXPECT_EQ(XViewSizeHorizontal::right(v), 110);
    EXPECT_EQ(XViewSizeVertical::verticalCenter(v), 45);
    EXPECT_EQ(XViewSizeHorizontal::horizontalCenter(v), 60);
    EXPECT_TRUE(NSEqualPoints(XViewPoint::rightTop(v), NSMakePoint(110, 70)));

    // The top stays at 70, so the bottom goes to 70 - 80 = -10.
    XViewSizeVertical::setHeightResizingBottom(v, 80);
    expectRect(v->frame(), 10, -10, 100, 80, "height resizing bottom");
    // 80 - 100 would be -20, and the height stops at 0 with the bottom still at -10.
    XViewSizeVertical::topResize(v, -100);
    expectRect(v->frame(), 10, -10, 100, 0, "top resize");
    // The right edge stays at 110 while the left goes from 10 to 0, which makes the width 110.
    XViewSizeHorizontal::leftResizeTo(v, 0);
    expectRect(v->frame(), 0, -10, 110, 0, "left resize to");
    // Half the width is 55, so x becomes 100 - 55 = 45. The height is 0 by now, so the vertical
    // centre and the bottom are the same and y becomes exactly 5.
    XViewSizeHorizontal::horizontalCenterMoveTo(v, 100);
    XViewSizeVertical::verticalCenterMoveTo(v, 5);
    expectRect(v->frame(), 45, 5, 110, 0, "centre moves");
    // Both directions at once: x is 0 - 55 = -55, and y is 0 because the height is 0.
    XViewPoint::centerMoveTo(v, NSMakePoint(0, 0));
    expectRect(v->frame(), -55, 0, 110, 0, "centre to origin");

    // A nil view answers 0 and takes no change.
    EXPECT_EQ(XViewSizeVertical::height(nullptr), 0);
    XViewSizeHorizontal::rightResize(nullptr, 3);
}

TEST(ViewGeometry, WithoutAWindowThereIsNoMouseAndTheFrameIsItsOwn) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    auto view = rt::owned(NSView::alloc()->initWithFrame(kRect));
    // Without a window there is nothing to measure the mouse against, and both coordinates come
    // back as one fixed, very large value. Callers have to check for it before using the point.
    const NSPoint none = XViewPoint::mouseLocation(view.get());
    EXPECT_EQ(none.x, 2147483648.0);
    EXPECT_EQ(none.y, 2147483648.0);
    EXPECT_TRUE(NSEqualRects(XViewRect::frameFromWindow(view.get()), kRect));

    // In a window: the frame read as content-view coordinates, converted
    // into the view (a view at (10, 20) sees its own origin at (0, 0)).
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    // Joining the window changes both answers: the frame is now converted through the content
    // view, and the mouse has a real position.
    window->contentView()->addSubview(view.get());
    expectRect(XViewRect::frameFromWindow(view.get()), 0, 0, 100, 50, "frame from window");
    const NSPoint in = XViewPoint::mouseLocation(view.get());
    // The pointer can be anywhere on the screen while the test runs, so only this much is checked:
    // the answer is not the value given without a window.
    EXPECT_LT(std::abs(in.x), 2147483648.0);
}
