// The workspace's notification center and the power-off notification from
// the login manager (system bus) or the session's own signal.
#include "RunLoopInternal.h"

#include <Foundation/NSString.h>
#include <Foundation/XDBusSupport.h>
#include <Foundation/XWorkspaceNotifications.h>

#include <QCoreApplication>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>

NSString *const NSWorkspaceWillPowerOffNotification = XSTR("NSWorkspaceWillPowerOffNotification");

namespace {

NSNotificationCenter *gCenter = nullptr;

void postWillPowerOff() {
    try {
        gCenter->postNotificationName(NSWorkspaceWillPowerOffNotification, nullptr);
    } catch (const std::exception &e) {
        xrunloop::logEscapedException("power-off observer", e);
    }
    xrunloop::noteSourceHandled();
}

// Whether the login manager is about to shut the machine down (it also
// sends PrepareForShutdown(false) when a shutdown is called off).
bool preparingForShutdown(const QDBusConnection &bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PreparingForShutdown");
    QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 5000);
    return reply.isValid() && reply.value().variant().toBool();
}

// A bus signal rings a single-shot timer (its start() slot is what QtDBus
// calls), whose timeout runs the reaction on the main thread.
QTimer *doorbell(std::function<void()> reaction) {
    auto *t = new QTimer();
    t->setSingleShot(true);
    t->setInterval(0);
    if (QCoreApplication *app = QCoreApplication::instance()) t->moveToThread(app->thread());
    QObject::connect(t, &QTimer::timeout, t, std::move(reaction));
    return t;
}

void listen() {
    QDBusConnection session = xdbus::sessionBus();
    if (session.isConnected()) {
        QTimer *bell = doorbell(postWillPowerOff);
        session.connect(QString(), QStringLiteral("/org/x/Workspace"), QStringLiteral("org.x.Workspace"),
                        QStringLiteral("WillPowerOff"), bell, SLOT(start()));
        xdbus::flush(session);
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QTimer *bell = doorbell([] {
            if (preparingForShutdown(QDBusConnection::systemBus())) postWillPowerOff();
        });
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), bell,
                       SLOT(start()));
    }
}

} // namespace

NSNotificationCenter *XWorkspaceNotificationCenter() {
    static NSNotificationCenter *center = [] {
        auto *c = new NSNotificationCenter();
        c->makeImmortal();
        gCenter = c;
        listen();
        return c;
    }();
    return center;
}
