// End to end on a real X server (Xvfb), driven with xdotool as a person
// would: a row dragged from a table view and dropped on a text view, which
// receives the row as the string its data source wrote. A screenshot of the
// window after the drop is kept under the build folder.
#include "TableTestSupport.h"

#include <TestSupport/Desktop.h>

#include <AppKit/AppKit.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTableView>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using xtest::artifacts;
using xtest::exposed;
using xtest::xdotool;

using xtest::spinUntil;

QString n(int v) { return QString::number(v); }

} // namespace

TEST(TableDragEndToEnd, ARowDroppedOnATextViewArrivesAsItsString) {
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(NSApplicationLoad());
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X";
    rt::AutoreleasePool pool;

    auto rows = XTestRowWriter::make();
    for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        rows->rows.push_back({name, "kind"});
    auto table =
        XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(10, 10, 200, 150)), rows.get(), {"Name"});
    auto text = rt::owned(NSTextView::alloc()->initWithFrame(NSMakeRect(230, 10, 200, 150)));
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 100, 440, 170), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->setTitle(XSTR("Drag a row"));
    window->contentView()->addSubview(table.get());
    window->contentView()->addSubview(text.get());
    window->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return exposed(window->widget()); });

    // From row 2, inside its one column, to the middle of the text view, in
    // steps.
    const NSRect row = table->rectOfRow(2);
    const QPoint from = table->widget()->mapToGlobal(QPoint(30, int(NSMidY(row))));
    const QPoint to = text->widget()->mapToGlobal(text->widget()->rect().center());
    QStringList drag = {"mousemove", "--sync", n(from.x()), n(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = from + (to - from) * step / 8;
        drag << "mousemove"
             << "--sync" << n(p.x()) << n(p.y() + (step == 8 ? 0 : 1)) << "sleep"
             << "0.05";
    }
    drag << "mousemove" << n(to.x() + 2) << n(to.y()) << "sleep"
         << "0.2"
         << "mouseup"
         << "1";
    xdotool(drag);
    spinUntil([&] { return text->string()->utf8().find("Charlie") != std::string::npos; });

    EXPECT_EQ(rows->written, (std::vector<NSUInteger>{2}));
    EXPECT_EQ(table->selectedRowIndexes()->indexes(), (std::vector<NSUInteger>{2}));
    EXPECT_EQ(text->string()->utf8(), "Charlie");

    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const std::string shot = artifacts() + "/table-row-dropped.png";
    EXPECT_EQ(std::system(("import -window " + std::to_string(window->widget()->winId()) + " '" + shot + "'").c_str()),
              0);
    EXPECT_EQ(access(shot.c_str(), R_OK), 0);
    window->orderOut(nullptr);
}
