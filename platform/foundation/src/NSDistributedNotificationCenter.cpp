// The distributed notification center over the D-Bus session bus.
#include "RunLoopInternal.h"

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Foundation/XDBusSupport.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <unistd.h>

X_IMPLEMENT_CLASS(NSDistributedNotificationCenter, NSNotificationCenter, )

namespace {

// Start of the bus name an observing process takes. postNotification finds its receivers by this
// prefix followed by ".p", so the names built by xdbus::processName must keep that form.
const QString kPrefix = QStringLiteral("org.x.DistributedNotification");
const QString kPath = QStringLiteral("/org/x/DistributedNotification");
const QString kInterface = QStringLiteral("org.x.DistributedNotification");
const QString kMember = QStringLiteral("Post");

// Nil becomes an empty string on the bus; takePost turns an empty object back into nil.
QString toQt(const NSString *s) { return s ? QString::fromUtf8(s->UTF8String()) : QString(); }

NSString *toNS(const QString &s) {
    const QByteArray utf8 = s.toUtf8();
    return NSString::stringWithUTF8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// The userInfo of a "Post" call: nil for no bytes, else a dictionary.
bool readUserInfo(const QByteArray &bytes, rt::Owned<NSDictionary *> &out) {
    if (bytes.isEmpty()) return true;
    rt::Owned<CFDataRef> data(
        XToCF<CFDataRef>(NSData::alloc()->initWithBytes(bytes.constData(), NSUInteger(bytes.size()))));
    rt::Owned<CFPropertyListRef> list(
        CFPropertyListCreateWithData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
    NSDictionary *dict = XCast<NSDictionary>(XBridge<NSObject>(list.get()));
    // A property list may have an array or a string at its root; only a dictionary can be a
    // userInfo, and takePost drops the call otherwise.
    if (!dict) return false;
    out = rt::retained(dict);
    return true;
}

// A "Post" call from the bus: (name, object, userInfo).
bool takePost(const QDBusMessage &message, const QDBusConnection &bus) {
    // False is the answer for another member only; a "Post" that is dropped below still counts as
    // handled.
    if (message.member() != kMember) return false;
    // Answered before the checks and the delivery, so a waiting sender is not held up by observers
    // and does not learn whether the call was dropped.
    if (message.isReplyRequired()) bus.send(message.createReply());
    // Two strings and a byte array. The check guarantees that the three args.at() calls below are
    // in range.
    if (message.signature() != QLatin1String("ssay")) return true; // dropped
    const QList<QVariant> args = message.arguments();
    const QString name = args.at(0).toString();
    const QString object = args.at(1).toString();
    if (name.isEmpty()) return true;
    // Only the processes of this user are heard; the sender's process is
    // handed on with the notification.
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon) return true;
    // The user is asked of the bus daemon by the sender's bus name, not taken from the message; a
    // failed answer drops the call as well.
    QDBusReply<uint> uid = daemon->serviceUid(message.service());
    if (!uid.isValid() || uid.value() != uint(getuid())) return true;
    QDBusReply<uint> pid = daemon->servicePid(message.service());
    // Declared before userInfo and n, so those are released first and the autoreleased strings
    // from toNS go last.
    rt::AutoreleasePool pool;
    rt::Owned<NSDictionary *> userInfo;
    if (!readUserInfo(args.at(2).toByteArray(), userInfo)) return true;
    auto n = NSNotification::make(toNS(name), object.isEmpty() ? nullptr : toNS(object), userInfo.get());
    // The process id is extra information: without it the notification is still delivered.
    if (pid.isValid()) n->setSenderProcessIdentifier(pid_t(pid.value()));
    NSDistributedNotificationCenter::defaultCenter()->deliverIncoming(n.get());
    return true;
}

// Has to agree with kInterface, kMember and the "ssay" signature that takePost accepts.
const QString kIntrospection = QStringLiteral(
    "<interface name=\"org.x.DistributedNotification\">"
    "<method name=\"Post\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"object\" type=\"s\" direction=\"in\"/><arg name=\"userInfo\" type=\"ay\" direction=\"in\"/>"
    "</method></interface>");

// Serves the "Post" calls from the first observer on.
void listen() {
    // The static initializer runs once, even with several threads, and its result stays: after a
    // failure, later observers do not try again.
    static const bool listening = [] {
        QDBusConnection bus = xdbus::sessionBus();
        auto *service = new xdbus::Service(kInterface, kIntrospection, takePost);
        if (xdbus::serve(bus, xdbus::processName(kPrefix, getpid()), kPath, service)) return true;
        delete service;
        return false;
    }();
    (void)listening;
}

} // namespace

NSDistributedNotificationCenter *NSDistributedNotificationCenter::defaultCenter() {
    static NSDistributedNotificationCenter *center = [] {
        auto *c = new NSDistributedNotificationCenter();
        c->makeImmortal();
        return c;
    }();
    return center;
}

void NSDistributedNotificationCenter::addObserver(id observer, SEL selector, NSString *name, NSString *object) {
    if (!observer || !selector) return;
    // Only observing takes the bus name. A process that just posts does not take it and so is not
    // among the receivers.
    listen();
    addRegistration(observer, selector, name, object, true);
}

void NSDistributedNotificationCenter::postNotification(NSNotification *notification) {
    if (!notification || !notification->name()) return;
    NSObject *object = notification->object();
    // The object crosses the bus as text, so only a string or nil can be sent.
    if (object && !XCast<NSString>(object)) {
        NSLog("NSDistributedNotificationCenter: the object of %@ is not a string; not posted.", notification->name());
        return;
    }
    // Stays empty without a userInfo, which readUserInfo reads as nil.
    QByteArray bytes;
    if (NSDictionary *userInfo = notification->userInfo()) {
        rt::Owned<CFDataRef> data(
            CFPropertyListCreateData(kCFAllocatorDefault, userInfo, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
        if (!data) {
            NSLog("NSDistributedNotificationCenter: the userInfo of %@ is not a property list; not posted.",
                  notification->name());
            return;
        }
        const NSData *d = XBridge<NSData>(data.get());
        bytes = QByteArray(static_cast<const char *>(d->bytes()), qsizetype(d->length()));
    }
    QDBusConnection bus = xdbus::sessionBus();
    if (!bus.isConnected()) return;
    // One call goes to each observing process on the list. This process is among them if it
    // observes, so its own posts also come back over the bus.
    QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) return;
    const QString name = toQt(notification->name());
    const QString sender = toQt(XCast<NSString>(object));
    // Skips the other names on the bus, including unique ones such as ":1.42".
    const QString prefix = kPrefix + QStringLiteral(".p");
    for (const QString &peer : names.value()) {
        if (!peer.startsWith(prefix)) continue;
        QDBusMessage call = QDBusMessage::createMethodCall(peer, kPath, kInterface, kMember);
        // A receiver may quit after the list was taken; the bus must not start a service in its
        // place.
        call.setAutoStartService(false);
        call << name << sender << bytes;
        // Only queues the call; the method returns without waiting for any observer to run.
        bus.send(call);
    }
}

BOOL NSDistributedNotificationCenter::isProcessObserving(pid_t pid) {
    QDBusConnection bus = xdbus::sessionBus();
    if (pid <= 0 || !bus.isConnected()) return NO;
    // The name appears with the first addObserver and nothing here gives it up, so YES means the
    // process has begun to listen, even if its observers have since been removed.
    QDBusReply<bool> there = bus.interface()->isServiceRegistered(xdbus::processName(kPrefix, pid));
    return there.isValid() && there.value() ? YES : NO;
}

// The last argument is ignored: the notification is posted in the same way for either value.
void NSDistributedNotificationCenter::postNotificationName(NSString *name, NSString *object, NSDictionary *userInfo,
                                                           BOOL) {
    postNotificationName(name, object, userInfo);
}

void NSDistributedNotificationCenter::deliverIncoming(NSNotification *notification) {
    // The call comes from Qt's message dispatch, which exceptions must not pass through, so they
    // are logged here.
    try {
        deliver(notification);
    } catch (const std::exception &e) {
        xrunloop::logEscapedException("distributed notification observer", e);
    }
    // Comes after the catch so that a run waiting for one source, such as runMode, also ends when
    // an observer threw.
    xrunloop::noteSourceHandled();
}
