// What the platform's D-Bus services share: the session bus, per-process
// names, the peer's credentials and objects served without generated code.
#pragma once

#include <Runtime/XExport.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace xdbus {

// The session bus, after making the Qt application when there is none and
// the caller is on the main thread (see NSRunLoop.h). Not connected when
// there is no session bus.
X_EXPORT QDBusConnection sessionBus();

// "<prefix>.p<pid>": the name under which a process serves one service.
X_EXPORT QString processName(const QString &prefix, pid_t pid);

// Who is behind a bus name (a unique ":1.42" or a well-known one), as the
// bus itself tells (GetConnectionCredentials).
struct X_EXPORT Peer {
    bool known = false;
    uid_t uid = 0;
    pid_t pid = 0;
};
X_EXPORT Peer peerOf(const QDBusConnection &bus, const QString &name);

// An object served on the bus: method calls of `interfaceName` reach the
// handler on the thread the object lives in (the main thread); the handler
// answers whether it took the call. Other calls get D-Bus's unknown-method
// error.
class X_EXPORT Service final : public QDBusVirtualObject {
  public:
    using Handler = std::function<bool(const QDBusMessage &, const QDBusConnection &)>;
    Service(QString interfaceName, QString introspection, Handler handler)
        : interface_(std::move(interfaceName)), introspection_(std::move(introspection)), handler_(std::move(handler)) {
    }
    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

  private:
    QString interface_, introspection_;
    Handler handler_;
};

// Takes the name (given up by nobody else: an owned name fails) and serves
// the object at the path; the object is moved to the main thread and lives
// as long as the process. False when either step failed.
X_EXPORT bool serve(QDBusConnection bus, const QString &name, const QString &path, Service *service);

// Waits until the bus has handled everything sent so far on the connection
// (one round trip to the bus).
X_EXPORT void flush(const QDBusConnection &bus);

} // namespace xdbus
