// The stand-in Dock: shows the applications of "persistent-apps" in a window
// at the bottom of the screen, launches an application when its tile is
// clicked, and quits on the core quit event (the platform's default handler).
// It answers "State" on the session bus for tests and tools. README.md has
// the protocol with the programs that edit its preferences.
#include "DockTiles.h"

#include <AppKit/NSApplication.h>
#include <Carbon/LaunchServices.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/XDBusSupport.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.x.Dock");
const QString kPath = QStringLiteral("/org/x/Dock");
const QString kInterface = QStringLiteral("org.x.Dock");

// The tiles as last read from the preferences. The window and the State reply are both built from
// this list, so after a change it must be refreshed before showTiles() runs.
QVector<DockTile> gTiles;
QWidget *gWindow = nullptr;

// The application's own icon when its bundle names one Qt can read, else a
// generic one.
QIcon iconOf(const DockTile &tile) {
    if (tile.resolved()) {
        QDir resources(tile.resolvedPath + "/Contents/Resources");
        for (const QString &name : resources.entryList({"*.png", "*.svg", "*.xpm"}, QDir::Files)) {
            QIcon icon(resources.filePath(name));
            if (!icon.isNull()) return icon;
        }
    }
    return QApplication::style()->standardIcon(tile.resolved() ? QStyle::SP_DesktopIcon : QStyle::SP_FileIcon);
}

// The final true marks the path as a directory, which an application bundle is. If no URL can be
// made, the click does nothing.
void launch(const QString &path) {
    QByteArray bytes = path.toUtf8();
    rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size(), true));
    if (url) LSOpenCFURLRef(url.get(), nullptr);
}

void placeAtBottom(QWidget *window) {
    window->adjustSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->geometry();
    // The minimum size keeps the window visible when there are no tiles.
    QSize size = window->sizeHint().expandedTo(QSize(120, 64));
    // QRect::bottom() is the last row inside the area, hence the + 1. On a 1920 by 1080 screen at
    // the origin, a window of 300 by 80 gets x = (1920 - 300) / 2 = 810 and y = 1079 - 80 + 1 =
    // 1000, so it ends exactly on row 1079.
    window->setGeometry(area.x() + (area.width() - size.width()) / 2, area.bottom() - size.height() + 1, size.width(),
                        size.height());
}

// Declared early because the two functions depend on each other: a button's menu queues
// removeTile(), which calls showTiles() again.
void showTiles();

void removeTile(const DockTile &tile) {
    // The user changed the Dock: the only time it writes its preferences.
    if (RemoveDockTile(tile)) {
        // The whole list is read again instead of dropping one entry from gTiles, so edits that
        // other programs made in the meantime show up too.
        gTiles = ReadDockTiles();
        showTiles();
    }
}

// Creates the window on the first call and reuses it afterwards; the buttons are rebuilt from
// gTiles each time.
void showTiles() {
    if (!gWindow) {
        gWindow = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        gWindow->setObjectName("Dock");
        gWindow->setWindowTitle("Dock");
        gWindow->setStyleSheet("#Dock { background: #3a3d42; } QToolButton { color: white; }");
        new QHBoxLayout(gWindow);
    }
    QLayout *layout = gWindow->layout();
    // takeAt() only detaches the item, so both the button and its layout item have to be deleted
    // here. Otherwise old buttons would remain as children of the window.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DockTile &tile : gTiles) {
        auto *button = new QToolButton(gWindow);
        button->setObjectName(tile.shownLabel);
        button->setText(tile.shownLabel);
        button->setIcon(iconOf(tile));
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setToolTip(tile.resolved() ? tile.resolvedPath : tile.storedPath);
        button->setEnabled(tile.resolved()); // greyed out: the alias finds nothing
        // The handlers capture copies, because the loop's reference into gTiles does not outlive
        // this function and the list is replaced after a removal.
        const QString path = tile.resolvedPath;
        QObject::connect(button, &QToolButton::clicked, [path] { launch(path); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // The removal is queued and not called directly, because showTiles() deletes all buttons,
        // including the one whose signal is still being handled. It is posted to gWindow, which
        // survives the rebuild. Closing the menu without a choice makes exec() return null, which
        // matches no action.
        QObject::connect(button, &QWidget::customContextMenuRequested, [button, tile](const QPoint &at) {
            QMenu menu;
            QAction *remove = menu.addAction(QStringLiteral("Remove from Dock"));
            if (menu.exec(button->mapToGlobal(at)) == remove)
                QMetaObject::invokeMethod(
                    gWindow, [tile] { removeTile(tile); }, Qt::QueuedConnection);
        });
        layout->addWidget(button);
    }
    placeAtBottom(gWindow);
    gWindow->show();
}

// "pid N", "start N", "window 0|1", then one "tile <resolved 0|1>\t<label>\t<path>" per tile.
QString stateText() {
    // The start number comes from the environment that the supervisor sets; a Dock started by hand
    // reports 1.
    QString text = QStringLiteral("pid %1\nstart %2\nwindow %3\n")
                       .arg(getpid())
                       .arg(qEnvironmentVariable("X_DOCK_START", "1"))
                       .arg(gWindow && gWindow->isVisible() ? 1 : 0);
    // Label and path are filled in by one arg() call, so a label that itself contains "%3" is not
    // taken for a placeholder. A resolved tile gives for example "tile 1", "Mail" and
    // "/Applications/Mail.app", separated by tabs.
    for (const DockTile &tile : gTiles)
        text += QStringLiteral("tile %1\t%2\t%3\n")
                    .arg(tile.resolved() ? 1 : 0)
                    .arg(tile.shownLabel, tile.resolved() ? tile.resolvedPath : tile.storedPath);
    return text;
}

// The text is built when a call arrives, so it reflects the tiles and the window at that moment.
// If the service cannot be registered, this is only logged and the Dock works on without it.
void serveState() {
    auto *service =
        new xdbus::Service(kInterface,
                           QStringLiteral("<interface name=\"org.x.Dock\"><method name=\"State\">"
                                          "<arg name=\"state\" type=\"s\" direction=\"out\"/></method></interface>"),
                           [](const QDBusMessage &message, const QDBusConnection &bus) {
                               if (message.member() != QLatin1String("State")) return false;
                               bus.send(message.createReply(QVariantList{stateText()}));
                               return true;
                           });
    if (!xdbus::serve(xdbus::sessionBus(), kService, kPath, service))
        fprintf(stderr, "Dock: could not serve %s on the session bus\n", qPrintable(kService));
}

} // namespace

// The order matters. The pool comes first to collect autoreleased objects, and the shared
// application must exist before any widget is made. The first preferences are written before the
// tiles are read, and the tiles are read before they are shown or served.
int main() {
    rt::AutoreleasePool pool;
    NSApplication *app = NSApplication::sharedApplication();
    WriteFirstDockPreferences();
    gTiles = ReadDockTiles();
    // Widgets need a QApplication. With another kind of application object no window is made, but
    // State is still served and reports "window 0".
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) showTiles();
    serveState();
    app->run();
    return 0;
}
