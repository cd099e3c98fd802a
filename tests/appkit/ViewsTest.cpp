// Geometry text forms, the y-up view and window geometry over Qt, key and
// main windows, controls' target/action, modal runs and sheets.
#include "ViewsTestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

using namespace xviews;

namespace {

// Compares for exact equality, so the text must carry enough digits for each double to be read
// back as the same value.
TEST(GeometryStrings, RectanglesPassThroughTheirStringFormUnchanged) {
    // Values such as 10.1 and 1/3 have no exact binary form, a float widened to double brings its
    // own rounding along, and 1e-7 and 1e300 test very small and very large sizes.
    const NSRect cases[] = {
        NSMakeRect(0, 0, 0, 0),
        NSMakeRect(10.1, 20.3, 333.3, 180.7),
        NSMakeRect(-3.5, -0.25, 1e-7, 123456789.125),
        NSMakeRect(float(451.0f / 3), 1.0 / 3, 2.0 / 3, 1e300),
    };
    for (const NSRect &r : cases) {
        const NSRect back = NSRectFromString(NSStringFromRect(r));
        EXPECT_TRUE(NSEqualRects(r, back)) << NSStringFromRect(r)->utf8();
    }
    EXPECT_EQ(NSStringFromRect(NSMakeRect(1, 2, 3, 4))->utf8(), "{{1, 2}, {3, 4}}");
    // Negative zero is written without its sign.
    EXPECT_EQ(NSStringFromPoint(NSMakePoint(-0.0, 2.5))->utf8(), "{0, 2.5}");
    EXPECT_EQ(NSStringFromSize(NSMakeSize(612, 792))->utf8(), "{612, 792}");
}

// The reader fills x, y, width and height in the order in which numbers appear. "{{1,2},{3}}" has
// three, so the height stays 0; in the last case the 9 is a fifth number and is ignored. Signs,
// exponents and a missing leading zero are accepted: -1.5e2 is -150 and .5 is 0.5.
TEST(GeometryStrings, ReadersTakeTheNumbersThereAreAndZeroTheRest) {
    struct Case {
        const char *text;
        NSRect expected;
    } cases[] = {
        {"{{1, 2}, {3, 4}}", NSMakeRect(1, 2, 3, 4)},
        {"{{1,2},{3}}", NSMakeRect(1, 2, 3, 0)},
        {"", NSZeroRect},
        {"garbage", NSZeroRect},
        {"{{-1.5e2, +2}, {.5, 4}} tail 9", NSMakeRect(-150, 2, 0.5, 4)},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(NSEqualRects(NSRectFromString(str(c.text)), c.expected)) << c.text;
    // A null string reads like an empty one and gives the zero rectangle.
    EXPECT_TRUE(NSEqualRects(NSRectFromString(nullptr), NSZeroRect));
    EXPECT_TRUE(NSEqualPoints(NSPointFromString(str("{7, 8}")), NSMakePoint(7, 8)));
}

class Windows : public ::testing::Test {
  protected:
    // An assertion that fails inside the helper counts as a fatal failure of SetUp, so the test
    // body does not run.
    void SetUp() override { ensureApplication(); }
    // The bottom edge of the primary screen in Qt's y-down coordinates. A y-up value y lies at
    // screenHeight() - y there. The screen's own y is added because it need not start at 0.
    static int screenHeight() {
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        return g.y() + g.height();
    }
};

TEST_F(Windows, ContentRectMapsOntoQtGeometryFromTheMainScreensBottom) {
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    // The top edge is at 200 + 150 = 350 above the bottom of the screen, and Qt positions a widget
    // by its top edge, hence the 350.
    const QRect g = w->widget()->geometry();
    EXPECT_EQ(g, QRect(100, screenHeight() - 350, 300, 150));
    // The frame equals the content rectangle asked for: the title bar is not counted in it.
    EXPECT_TRUE(NSEqualRects(w->frame(), NSMakeRect(100, 200, 300, 150)));
    EXPECT_TRUE(NSEqualRects(w->contentView()->frame(), NSMakeRect(0, 0, 300, 150)));

    // Edges are rounded each: views that meet in floating coordinates meet
    // on the screen.
    auto a = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(0.4, 10, 10.2, 20)));
    auto b = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(10.6, 10, 10, 20)));
    w->contentView()->addSubview(a.get());
    w->contentView()->addSubview(b.get());
    // The first view ends at 0.4 + 10.2 = 10.6, where the second begins, and both edges round to
    // 11. Rounding the width to 10 instead would end the first view at 10 and leave a gap of one
    // pixel. QRect::right() is the last pixel inside, hence the + 1.
    EXPECT_EQ(a->widget()->geometry().right() + 1, b->widget()->geometry().left());
    // y-up: 10 above the bottom of a 150-high view is 120 below its top.
    EXPECT_EQ(a->widget()->geometry().top(), 150 - 30);
}

TEST_F(Windows, SubviewsKeepTheirDistanceFromTheBottomAndFollowTheirAutoresizingMask) {
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    auto fixed = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(10, 10, 50, 20)));
    auto wide = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(10, 40, 180, 50)));
    // Only this view gets a mask; the other keeps its size and its distance from the bottom left
    // corner.
    wide->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    w->contentView()->addSubview(fixed.get());
    w->contentView()->addSubview(wide.get());
    // The window grows by 100 by 60. The flexible view takes up all of it: 180 + 100 = 280 wide
    // and 50 + 60 = 110 high. The fixed view keeps its y-up frame, so its Qt top has to move from
    // 70 to 130. The subviews are added first, so that the resize reaches them.
    w->setFrame(NSMakeRect(0, 0, 300, 160), NO);
    EXPECT_TRUE(NSEqualRects(fixed->frame(), NSMakeRect(10, 10, 50, 20)));
    EXPECT_EQ(fixed->widget()->geometry(), QRect(10, 160 - 30, 50, 20));
    EXPECT_TRUE(NSEqualRects(wide->frame(), NSMakeRect(10, 40, 280, 110)));
}

TEST_F(Windows, PointsConvertBetweenViewsThroughFlippedAndUnflippedOnes) {
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 200, 400, 300), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    auto box = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(50, 60, 200, 100)));
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(10, 20, 100, 50))); // flipped
    w->contentView()->addSubview(box.get());
    box->addSubview(text.get());
    // Null as the other view stands for the window's base coordinates: (5 + 50, 5 + 60).
    EXPECT_TRUE(NSEqualPoints(box->convertPointToView(NSMakePoint(5, 5), nullptr), NSMakePoint(55, 65)));
    // The text view's (0, 0) is its top-left corner: 20 + 50 up in the box.
    EXPECT_TRUE(NSEqualPoints(text->convertPointToView(NSMakePoint(0, 0), nullptr), NSMakePoint(60, 130)));
    // Measured in the box alone, the same corner is at (10, 20 + 50); the box's own offset of (50,
    // 60) is not added.
    EXPECT_TRUE(NSEqualPoints(text->convertPointToView(NSMakePoint(0, 0), box.get()), NSMakePoint(10, 70)));
    // Both numbers are exact in binary, so going there and back can be compared for equality.
    const NSPoint p = NSMakePoint(7.5, 12.25);
    EXPECT_TRUE(NSEqualPoints(text->convertPointFromView(text->convertPointToView(p, nullptr), nullptr), p));
    const NSRect r = text->convertRectToView(NSMakeRect(0, 0, 100, 50), nullptr);
    // A rectangle's origin changes corners on the way out of a flipped view: it was the top left
    // and becomes the bottom left. So y is 60 + 20 = 80 and not the 130 that converting the origin
    // point alone would give.
    EXPECT_TRUE(NSEqualRects(r, NSMakeRect(60, 80, 100, 50)));
    // The text view sits two levels down, so its window is found through the box.
    EXPECT_EQ(text->window(), w.get());
    // Screen to base: the content area's bottom-left corner is the origin.
    EXPECT_TRUE(NSEqualPoints(w->convertScreenToBase(NSMakePoint(110, 230)), NSMakePoint(10, 30)));
    EXPECT_TRUE(NSEqualPoints(w->convertBaseToScreen(NSMakePoint(10, 30)), NSMakePoint(110, 230)));
}

TEST_F(Windows, ScreenAndMouseUseTheSameYUpSpace) {
    NSScreen *screen = NSScreen::mainScreen();
    ASSERT_TRUE(screen);
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    // The y-up space has its zero at the bottom of the main screen, so the frame's y is 0 whatever
    // y Qt gives the screen.
    EXPECT_TRUE(NSEqualRects(screen->frame(), NSMakeRect(g.x(), 0, g.width(), g.height())));
    EXPECT_TRUE(NSContainsRect(screen->frame(), screen->visibleFrame()));
    QCursor::setPos(40, 50);
    // Not every platform lets a program move the pointer, so the location is checked only if the
    // move took effect.
    if (QCursor::pos() == QPoint(40, 50)) {
        EXPECT_TRUE(NSEqualPoints(NSEvent::mouseLocation(), NSMakePoint(40, screenHeight() - 50)));
    }
}

TEST_F(Windows, KeyAndMainWindowsFollowOrderingAndPanelsNeverBecomeMain) {
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    auto panel = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    // An ordinary window becomes key and main together; the panel below takes only the key status
    // and leaves the document window main.
    doc->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(doc->isVisible());
    EXPECT_EQ(NSApp->keyWindow(), doc.get());
    EXPECT_EQ(NSApp->mainWindow(), doc.get());
    panel->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(NSApp->keyWindow(), panel.get());
    EXPECT_EQ(NSApp->mainWindow(), doc.get());
    panel->orderOut(nullptr);
    EXPECT_FALSE(panel->isVisible());
    // Hiding the key panel does not hand the key status back to the document window, although that
    // is still visible and still main.
    EXPECT_EQ(NSApp->keyWindow(), nullptr);
    doc->close();
    EXPECT_EQ(NSApp->mainWindow(), nullptr);
}

TEST_F(Windows, TheKeyViewLoopMovesTheFirstResponder) {
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 300, 100), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    auto a = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(10, 10, 80, 24)));
    auto b = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(100, 10, 80, 24)));
    auto label = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(190, 10, 80, 24)));
    // The label must be neither editable nor selectable, since a field that can still be selected
    // may take the focus.
    label->setEditable(NO);
    label->setSelectable(NO);
    for (NSView *v : {a.get(), b.get(), label.get()})
        w->contentView()->addSubview(v);
    // The three fields form a ring: a, b, label and back to a. The label sits in it so that the
    // loop has something to skip.
    a->setNextKeyView(b.get());
    b->setNextKeyView(label.get());
    label->setNextKeyView(a.get());
    // Has to be set before the window is made key, because that is when the first responder is
    // taken from it.
    w->setInitialFirstResponder(a.get());
    w->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(w->firstResponder(), a.get());
    w->selectNextKeyView(nullptr);
    EXPECT_EQ(w->firstResponder(), b.get());
    w->selectNextKeyView(nullptr); // the label takes no focus: back to a
    EXPECT_EQ(w->firstResponder(), a.get());
    // Asking for the label directly is refused with a false result, not passed on to the next
    // view.
    EXPECT_FALSE(w->makeFirstResponder(label.get()));
    w->orderOut(nullptr);
}

TEST_F(Windows, ButtonsSendTheirActionToTheTargetOrAlongTheResponderChain) {
    auto owner = XTestPanelOwner::make();
    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 300, 100), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    auto button = rt::owned(NSButton::alloc()->initWithFrame(NSMakeRect(10, 10, 80, 30)));
    button->setTitle(str("Go"));
    button->setTarget(owner.get());
    button->setAction(X_SEL("continueDisplay:"));
    w->contentView()->addSubview(button.get());
    // Clicks the Qt button itself, to check the way from Qt's signal to the action; performClick
    // below comes from the other side.
    qobject_cast<QPushButton *>(button->widget())->click();
    // Stops the test here if nothing was recorded, as the next lines index the vectors.
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0], "continueDisplay:");
    EXPECT_EQ(owner->senders[0], button.get());

    // No target: the key window's chain, then its delegate.
    button->setTarget(nullptr);
    button->setAction(X_SEL("terminateDisplay:"));
    // The owner is no longer the button's target, so the action can reach it only as the delegate
    // of the key window. That is why the window is made key before the click.
    w->setDelegate(owner.get());
    w->makeKeyAndOrderFront(nullptr);
    button->performClick(nullptr);
    ASSERT_EQ(owner->calls.size(), 2u);
    EXPECT_EQ(owner->calls[1], "terminateDisplay:");
    // Disabled buttons send nothing; an action no one answers is dropped.
    button->setEnabled(NO);
    button->performClick(nullptr);
    EXPECT_EQ(owner->calls.size(), 2u);
    // The delegate is still there to be asked but has no such method, so the search ends with
    // false and not with an error.
    EXPECT_FALSE(button->sendAction(X_SEL("noSuchAction:"), nullptr));
    w->orderOut(nullptr);
}

TEST_F(Windows, TextFieldsAndTextViewsHoldTheirStrings) {
    auto field = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 24)));
    field->setStringValue(str("42 apples"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(field->widget())->text(), "42 apples");
    // The number is read from the start of the text and ends at the first character that does not
    // belong to it.
    EXPECT_EQ(field->intValue(), 42);
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100)));
    text->setString(str("one\ntwo"));
    EXPECT_EQ(text->string()->utf8(), "one\ntwo");
    // The newline counts as one character: 3 + 1 + 3.
    EXPECT_EQ(text->textStorage()->length(), 7u);
    text->setEditable(NO);
    EXPECT_FALSE(text->isEditable());
    // A text view that cannot be edited can still have the focus.
    EXPECT_TRUE(text->acceptsFirstResponder());
    // A failed read returns false and must leave the old text as it was.
    EXPECT_FALSE(text->readRTFDFromFile(str("/nonexistent/file.rtf")));
    EXPECT_EQ(text->string()->utf8(), "one\ntwo");
}

TEST_F(Windows, MenuItemsSendTheirActionsAndCarryKeyEquivalents) {
    auto owner = XTestPanelOwner::make();
    auto menu = rt::owned(NSMenu::alloc()->initWithTitle(str("File")));
    NSMenuItem *item = menu->addItemWithTitle(str("Save"), X_SEL("saveDocument:"), str("s"));
    item->setTarget(owner.get());
    // The separator counts as an item, so the menu then has two.
    menu->addItem(NSMenuItem::separatorItem());
    EXPECT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemWithTitle(str("Save")), item);
    // Triggers the Qt action as a click in the menu would, and the sender recorded is the menu
    // item, not the menu.
    item->action_qt()->trigger();
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->senders[0], item);
    // The key equivalent is just the letter; the modifier is added when the Qt shortcut is made,
    // so "s" becomes Ctrl+S.
    EXPECT_EQ(item->action_qt()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    item->setEnabled(NO);
    item->performAction();
    EXPECT_EQ(owner->calls.size(), 1u);
}

TEST_F(Windows, ModalRunsAnswerTheCodeTheyWereStoppedWith) {
    auto w = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    // The stop has to be queued beforehand, because runModalForWindow does not return until the
    // run is stopped. The timer fires inside the modal loop.
    later([] { NSApp->stopModalWithCode(7); });
    EXPECT_EQ(NSApp->runModalForWindow(w.get()), 7);
    later([] { NSApp->abortModal(); });
    // An aborted run answers a reserved code, so the caller can tell it from a stop with a code of
    // its own.
    EXPECT_EQ(NSApp->runModalForWindow(w.get()), NSRunAbortedResponse);
    EXPECT_EQ(NSApp->modalWindow(), nullptr);
}

TEST_F(Windows, SheetsAreModalToTheirWindowAndEndWithTheirCode) {
    auto delegate = XTestSheetDelegate::make();
    auto doc = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask,
                                                                NSBackingStoreBuffered, NO));
    auto sheet = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    doc->makeKeyAndOrderFront(nullptr);
    // Only the address matters: the delegate must get back the same pointer that beginSheet was
    // given.
    int context = 0;
    // Returns while the sheet is still up, unlike a modal run, so the test can look at the state
    // of both windows. The result comes later through the delegate's selector.
    NSApp->beginSheet(sheet.get(), doc.get(), delegate.get(), X_SEL("sheetDidEnd:returnCode:contextInfo:"), &context);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isSheet());
    EXPECT_EQ(doc->attachedSheet(), sheet.get());
    // Window modality blocks the parent window alone and leaves the rest of the application
    // usable.
    EXPECT_EQ(sheet->widget()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->widget()->parentWidget(), doc->widget());
    // A second sheet on the same window is refused.
    auto other = rt::owned(static_cast<NSPanel *>(NSPanel::alloc()->initWithContentRect(
        NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, NO)));
    NSApp->beginSheet(other.get(), doc.get(), delegate.get(), X_SEL("sheetDidEnd:returnCode:contextInfo:"), nullptr);
    EXPECT_FALSE(other->isSheet());

    // The delegate is called before endSheet returns, so its record can be checked without running
    // the event loop.
    NSApp->endSheet(sheet.get(), -1);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].object, sheet.get());
    EXPECT_EQ(delegate->calls[0].code, -1);
    EXPECT_EQ(delegate->calls[0].context, &context);
    // The document window is free again as soon as the sheet ends, before the sheet is ordered
    // out.
    EXPECT_EQ(doc->attachedSheet(), nullptr);
    sheet->orderOut(nullptr);
    NSApp->endSheet(sheet.get(), 1); // no longer a sheet: nothing
    EXPECT_EQ(delegate->calls.size(), 1u);
    doc->orderOut(nullptr);
}

TEST_F(Windows, ImagesAreReadFromRegularFilesAndShownScaledDownToFit) {
    // mkdtemp writes the chosen name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ximgXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string png = dir + "/dot.png";
    QImage dot(40, 20, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString(png)));
    auto image = rt::owned(NSImage::alloc()->initWithContentsOfFile(str(png)));
    ASSERT_TRUE(image);
    EXPECT_TRUE(NSEqualSizes(image->size(), NSMakeSize(40, 20)));
    // Not an image, not a regular file, not there: nil.
    EXPECT_FALSE(rt::owned(NSImage::alloc()->initWithContentsOfFile(str(dir))));
    // Opening a named pipe for reading normally waits until someone opens it for writing. The kind
    // of file therefore has to be checked before it is opened, or this test would hang.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(rt::owned(NSImage::alloc()->initWithContentsOfFile(str(fifo))));
    EXPECT_FALSE(rt::owned(NSImage::alloc()->initWithContentsOfFile(str(dir + "/none.png"))));

    auto view = rt::owned(NSImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20)));
    view->setImage(image.get());
    const QPixmap shown = qobject_cast<QLabel *>(view->widget())->pixmap();
    // The 40 by 20 image must fit into 20 by 20. The width needs a factor of 20 / 40 = 0.5, and
    // the height shrinks by the same factor to 10, which keeps the proportions.
    EXPECT_EQ(shown.size(), QSize(20, 10));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(Windows, ProgressStaysInItsRangeAndScrollViewsHoldTheirDocument) {
    auto bar = rt::owned(NSProgressIndicator::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 20)));
    bar->setIndeterminate(NO);
    bar->setMinValue(10);
    bar->setMaxValue(20);
    bar->setDoubleValue(15);
    auto *q = qobject_cast<QProgressBar *>(bar->widget());
    // 15 is halfway between 10 and 20, so the Qt bar stands at half of its own maximum, whatever
    // number of steps it uses.
    EXPECT_EQ(q->value(), q->maximum() / 2);
    // 15 + 100 is cut to the maximum of 20, and the -5 set next is raised to the minimum of 10.
    bar->incrementBy(100);
    EXPECT_EQ(bar->doubleValue(), 20);
    bar->setDoubleValue(-5);
    EXPECT_EQ(bar->doubleValue(), 10);
    bar->setIndeterminate(YES);
    bar->startAnimation(nullptr);
    // Qt draws a busy indicator when a progress bar's minimum and maximum are both 0.
    EXPECT_EQ(q->maximum(), 0); // busy

    auto w = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 300, 200), NSTitledWindowMask,
                                                              NSBackingStoreBuffered, NO));
    auto scroll = rt::owned(NSScrollView::alloc()->initWithFrame(NSMakeRect(10, 10, 280, 180)));
    // Starts with no size at all, so the width checked below can only come from the scroll view.
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSZeroRect));
    w->contentView()->addSubview(scroll.get());
    scroll->setDocumentView(text.get());
    EXPECT_EQ(scroll->documentView(), text.get());
    // The scroll view itself is the answer, with no view in between, and the window is found
    // through it.
    EXPECT_EQ(text->superview(), scroll.get());
    EXPECT_EQ(qobject_cast<QScrollArea *>(scroll->widget())->widget(), text->widget());
    EXPECT_EQ(text->window(), w.get());
    // A text view is as wide as the visible area.
    EXPECT_EQ(text->frame().size.width, scroll->contentSize().width);
    // Null takes the document out again. The test still owns the text view, so it can be asked for
    // its superview afterwards.
    scroll->setDocumentView(nullptr);
    EXPECT_EQ(text->superview(), nullptr);
}

} // namespace
