// A real drag on an X server, moved with xdotool as a person would: from a
// view whose drag carries a string and a row list of its own type, onto a
// text view, which takes the string where it is dropped, and onto a view of
// the rows type, which reads the rows. Skipped without a display.
#include <TestSupport/Desktop.h>

#include <AppKit/AppKit.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
NSString *const kRowsType = XSTR("XTestRowsPboardType");
} // namespace

// Takes drags of rows and keeps the rows it was given.
class XTestRowsDestination : public NSView {
    X_OBJECT(XTestRowsDestination, NSView)
  public:
    std::string rows;
    BOOL performDragOperation(NSDraggingInfo *sender) override {
        NSArray *list = XCast<NSArray>(sender->draggingPasteboard()->propertyListForType(kRowsType));
        for (NSUInteger i = 0; list && i < list->count(); ++i)
            rows += (i ? "," : "") + XCast<NSString>(list->objectAtIndex(i))->utf8();
        return list != nullptr;
    }

  protected:
    XTestRowsDestination() = default;
    ~XTestRowsDestination() override = default;
};

X_IMPLEMENT_CLASS(XTestRowsDestination, NSView)

namespace {

using xtest::exposed;
using xtest::spinUntil;
using xtest::xdotool;

QStringList at(const QPoint &p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

class DragEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs an X display and xdotool";
        ASSERT_TRUE(NSApplicationLoad());
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X";
        window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(200, 200, 420, 200), NSTitledWindowMask,
                                                                  NSBackingStoreBuffered, NO));
        source = rt::owned(NSView::alloc()->initWithFrame(NSMakeRect(10, 10, 100, 180)));
        text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(130, 10, 130, 180)));
        rowsView = XTestRowsDestination::make();
        rowsView->initWithFrame(NSMakeRect(280, 10, 130, 180));
        rowsView->registerForDraggedTypes(NSArray::arrayWithObject(kRowsType));
        for (NSView *v : {source.get(), static_cast<NSView *>(text.get()), static_cast<NSView *>(rowsView.get())})
            window->contentView()->addSubview(v);
        text->setString(XSTR("before "));
        window->makeKeyAndOrderFront(nullptr);
        spinUntil([&] { return exposed(window->widget()); });
    }
    void TearDown() override {
        if (window) window->orderOut(nullptr);
    }

    // Presses the button on the source, starts the drag from there and,
    // once it runs, moves the pointer to the target and lets go.
    NSDragOperation dragTo(NSView *target) {
        NSPasteboard *pb = NSPasteboard::pasteboardWithName(NSDragPboard);
        pb->declareTypes(NSArray::arrayWithObjects({NSStringPboardType, kRowsType}), nullptr);
        pb->setString(XSTR("dragged"), NSStringPboardType);
        pb->setPropertyList(NSArray::arrayWithObjects({XSTR("2"), XSTR("5")}), kRowsType);

        const QPoint from = source->widget()->mapToGlobal(source->widget()->rect().center());
        const QPoint to = target->widget()->mapToGlobal(target->widget()->rect().center());
        xdotool(at(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
        // The moves start from inside the drag's own event loop.
        QProcess moves;
        QTimer::singleShot(0, [&] {
            QStringList args = at(from + QPoint(12, 0));
            for (int step = 1; step <= 8; ++step)
                args += at(from + (to - from) * step / 8);
            args += at(to + QPoint(1, 1));
            args += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
            moves.start(QStringLiteral("xdotool"), args);
        });
        const NSDragOperation done = xappkit::runDrag(source.get(), pb, source.get(), NSDragOperationCopy, nullptr);
        spinUntil([&] { return moves.state() == QProcess::NotRunning; });
        return done;
    }

    rt::AutoreleasePool pool;
    rt::Owned<NSWindow *> window;
    rt::Owned<NSView *> source;
    rt::Owned<NSTextView *> text;
    rt::Owned<XTestRowsDestination *> rowsView;
};

TEST_F(DragEndToEnd, ATextViewTakesTheDraggedString) {
    EXPECT_EQ(dragTo(text.get()), NSDragOperationCopy);
    EXPECT_EQ(text->string()->utf8(), "before dragged");
}

TEST_F(DragEndToEnd, AViewOfTheRowsTypeReadsTheRows) {
    EXPECT_EQ(dragTo(rowsView.get()), NSDragOperationCopy);
    EXPECT_EQ(rowsView->rows, "2,5");
    EXPECT_EQ(text->string()->utf8(), "before ");
}

} // namespace
