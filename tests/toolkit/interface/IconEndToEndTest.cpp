// End to end on a real X server: an image view showing a file's icon, as a
// person sees it on the screen (the screenshot is kept under the build
// folder). Skipped without a display.
#include <TestSupport/Desktop.h>
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <Toolkit/XImageView.h>

#include <AppKit/AppKit.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using xtest::artifacts;

TEST(IconEndToEnd, AnImageViewShowsTheFilesIcon) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(NSApplicationLoad());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X";
    rt::AutoreleasePool pool;
    xtest::TempDir tmp;
    xtest::writeFile(tmp / "notes.txt", "x");

    rt::Owned<NSWindow *> window = rt::owned(NSWindow::alloc()->initWithContentRect(
        NSMakeRect(300, 300, 160, 120), NSTitledWindowMask, NSBackingStoreBuffered, NO));
    window->setTitle(XSTR("Icon"));
    rt::Owned<NSImageView *> view = rt::owned(NSImageView::alloc()->initWithFrame(NSMakeRect(48, 28, 64, 64)));
    window->contentView()->addSubview(view.get());
    XImageView::setIconImageForFile(view.get(), NSString::stringWithUTF8(tmp / "notes.txt"));
    ASSERT_NE(view->image(), nullptr);
    window->makeKeyAndOrderFront(nullptr);
    QWidget *w = window->widget();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    const std::string shot = artifacts() + "/image-view-file-icon.png";
    EXPECT_EQ(std::system(("import -window " + std::to_string(w->winId()) + " '" + shot + "'").c_str()), 0);
    EXPECT_EQ(access(shot.c_str(), R_OK), 0);

    // What the server shows where the view is: the icon's pixels, not the
    // window's plain background.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
    const QRect area = view->widget()->geometry();
    const QImage icon = view->image()->image();
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(screen.pixel(x, y));
    EXPECT_GT(colours.size(), 3u) << "the view's area is blank";
    // The icon sits in the middle of the view, unscaled (give or take the
    // rounding of the centring).
    const QPoint middle = area.center() - QPoint(icon.width() / 2, icon.height() / 2);
    int same = 0, opaque = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint origin = middle + QPoint(dx, dy);
            int matching = 0;
            opaque = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb p = icon.pixel(x, y);
                    if (qAlpha(p) != 255) continue;
                    ++opaque;
                    const QRgb s = screen.pixel(origin + QPoint(x, y));
                    if (std::abs(qRed(s) - qRed(p)) < 8 && std::abs(qGreen(s) - qGreen(p)) < 8 &&
                        std::abs(qBlue(s) - qBlue(p)) < 8)
                        ++matching;
                }
            same = std::max(same, matching);
        }
    ASSERT_GT(opaque, 0);
    EXPECT_GT(same, opaque * 9 / 10) << same << " of " << opaque << " opaque icon pixels on the screen";
    window->orderOut(nullptr);
}

} // namespace
