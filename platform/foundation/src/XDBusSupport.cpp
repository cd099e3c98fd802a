// Shared D-Bus pieces of the platform's services.
#include <Foundation/NSRunLoop.h>
#include <Foundation/XDBusSupport.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QThread>
#include <QVariantMap>

namespace xdbus {

// QtDBus expects a QCoreApplication to exist when a connection is made, so the ensure call has to
// come before the bus is touched.
QDBusConnection sessionBus() {
    XRunLoopEnsureApplication();
    return QDBusConnection::sessionBus();
}

// Prefix "org.x.Demo" and pid 42 give "org.x.Demo.p42"; the "p" is needed because an element of a
// well-known bus name may not begin with a digit.
QString processName(const QString &prefix, pid_t pid) { return prefix + QStringLiteral(".p") + QString::number(pid); }

Peer peerOf(const QDBusConnection &bus, const QString &name) {
    Peer peer;
    if (!bus.isConnected() || name.isEmpty()) return peer;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionCredentials"));
    call << name;
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) return peer;
    const QVariantMap credentials = reply.value();
    const QVariant uid = credentials.value(QStringLiteral("UnixUserID"));
    const QVariant pid = credentials.value(QStringLiteral("ProcessID"));
    // The bus may leave out a credential it can't determine. Without this test toUInt() would turn
    // a missing uid into 0, which is root; callers must check known first.
    if (!uid.isValid() || !pid.isValid()) return peer;
    peer.known = true;
    peer.uid = uid_t(uid.toUInt());
    peer.pid = pid_t(pid.toUInt());
    return peer;
}

QString Service::introspect(const QString &) const { return introspection_; }

// False tells QtDBus that the call was not handled here.
bool Service::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != interface_) return false;
    return handler_(message, connection);
}

bool serve(QDBusConnection bus, const QString &name, const QString &path, Service *service) {
    if (!bus.isConnected()) return false;
    // Done before registering, so that calls are delivered on the application's thread. Qt lets an
    // object be pushed only from the thread it lives in.
    if (QCoreApplication *app = QCoreApplication::instance(); app && service->thread() != app->thread())
        service->moveToThread(app->thread());
    // The object goes up before the name, so a client that sees the name finds it there.
    if (!bus.registerVirtualObject(path, service, QDBusConnection::SingleNode)) return false;
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(path);
        return false;
    }
    return true;
}

// The bus handles one connection's messages in order, so the Ping's answer means that those sent
// earlier were processed.
void flush(const QDBusConnection &bus) {
    if (!bus.isConnected()) return;
    QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    bus.call(ping, QDBus::Block, 5000);
}

} // namespace xdbus
