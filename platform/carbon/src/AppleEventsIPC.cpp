// Apple events to and from other processes over the D-Bus session bus
// (Carbon/XAppleEventsIPC.h). Installed as AESend's inter-process transport.
#include <Carbon/ProcessManager.h>
#include <Carbon/XAppleEventsIPC.h>

#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/XDBusSupport.h>

#include <QCoreApplication>
#include <QDBusError>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

// Carries Apple events between processes as blocking method calls on the session bus, where a
// listening process owns a name built from its process serial number. remoteSend flattens an
// event, checks who holds the target's name, and waits for a status and perhaps a reply. On the
// other side takeSend checks the caller, rebuilds the event, dispatches it and answers. Both sides
// insist on the same effective user. Static initialisation hands remoteSend to AESend, and listen
// runs when the application object is created.
const QString kPath = QStringLiteral("/org/x/AppleEvents");
const QString kInterface = QStringLiteral("org.x.AppleEvents");
const QString kSend = QStringLiteral("Send");
constexpr int kDefaultTimeoutMs = 10000;

QString busNameOf(const ProcessSerialNumber &psn) {
    // Serial number {1, 42} gives "org.x.AppleEvents.P1_42". The letter is needed because an
    // element of a bus name must not begin with a digit.
    return QStringLiteral("org.x.AppleEvents.P%1_%2").arg(psn.highLongOfPSN).arg(psn.lowLongOfPSN);
}

// Disposes of its descriptor on every way out of a scope. It cannot be copied, since two owners
// would release the same storage.
struct Desc {
    AEDesc d = kXAEDescNull;
    Desc() = default;
    Desc(const Desc &) = delete;
    Desc &operator=(const Desc &) = delete;
    ~Desc() { AEDisposeDesc(&d); }
};

bool running(const ProcessSerialNumber &psn) {
    pid_t pid;
    return GetProcessPID(&psn, &pid) == noErr;
}

// The process an event is addressed to.
OSErr targetOf(const AppleEvent *event, ProcessSerialNumber &psn, pid_t &pid) {
    DescType type = typeNull;
    unsigned char bytes[16];
    Size size = 0;
    // size is the address's full length even if the buffer was too small, so an overlong address
    // fails the size tests below.
    OSErr err = AEGetAttributePtr(event, keyAddressAttr, typeWildCard, &type, bytes, sizeof bytes, &size);
    if (err) return err;
    if (type == typeProcessSerialNumber && size == Size(sizeof psn)) {
        memcpy(&psn, bytes, sizeof psn);
        // Either form of address yields both values: remoteSend builds the bus name from psn and
        // compares pid with the name's holder.
        return GetProcessPID(&psn, &pid) == noErr ? OSErr(noErr) : OSErr(procNotFound);
    }
    if (type == typeKernelProcessID && size == Size(sizeof pid)) {
        memcpy(&pid, bytes, sizeof pid);
        return GetProcessForPID(pid, &psn) == noErr ? OSErr(noErr) : OSErr(procNotFound);
    }
    return errAEUnknownAddressType;
}

bool addressedToSelf(const AppleEvent *event) {
    ProcessSerialNumber psn, self;
    pid_t pid;
    if (targetOf(event, psn, pid) != noErr || GetCurrentProcess(&self) != noErr) return false;
    Boolean same = false;
    return SameProcess(&psn, &self, &same) == noErr && same && pid == getpid();
}

int timeoutMs(SInt32 ticks) {
    // Tested first because kNoTimeOut is itself negative and would otherwise get the default.
    if (ticks == kNoTimeOut) return INT_MAX;
    if (ticks <= 0) return kDefaultTimeoutMs;
    // A tick is a sixtieth of a second, so 90 ticks give 1500 ms. The product is formed in long
    // long and then capped, since it can exceed an int.
    return int(std::min<long long>(INT_MAX, (long long)ticks * 1000 / 60));
}

OSErr statusOfFailedCall(const QDBusMessage &answer, const ProcessSerialNumber &psn) {
    // Asked before the error name is read: a target that quit during the call is reported as
    // procNotFound, whatever the bus says.
    if (!running(psn)) return procNotFound;
    const QString name = answer.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return errAETimeout;
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) return errAEPrivilegeError;
    return connectionInvalid;
}

OSErr remoteSend(const AppleEvent *event, AppleEvent *reply, AESendMode sendMode, SInt32 timeOutInTicks) {
    ProcessSerialNumber psn;
    pid_t pid;
    if (OSErr err = targetOf(event, psn, pid)) return err;
    std::vector<unsigned char> flat;
    if (!xae::flatten(event, flat)) return errAEWrongDataType;

    QDBusConnection bus = xdbus::sessionBus();
    if (!bus.isConnected()) return connectionInvalid;
    const QString name = busNameOf(psn);
    // The bus tells who holds the name: it must be that process, of our user.
    const xdbus::Peer peer = xdbus::peerOf(bus, name);
    // With no known holder, a running target is simply not reachable, while one that is gone does
    // not exist for the sender.
    if (!peer.known) return running(psn) ? OSErr(connectionInvalid) : OSErr(procNotFound);
    if (peer.pid != pid) return connectionInvalid;
    if (peer.uid != geteuid()) return errAEPrivilegeError;

    QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kInterface, kSend);
    // The bus must not launch anything to satisfy this name; only a process that is already
    // listening may receive the event.
    call.setAutoStartService(false);
    call << QByteArray(reinterpret_cast<const char *>(flat.data()), qsizetype(flat.size())) << qint32(sendMode);
    // Compared with the whole mask because kAEWaitReply has two bits: kAEQueueReply shares one of
    // them and must not count as waiting.
    if ((sendMode & kAEWaitReply) != kAEWaitReply) {
        // No reply event, but the receiver acknowledges the event once it has
        // checked who sent it: a sender that exits right after AESend would
        // otherwise be gone before that check, and the event lost.
        const QDBusMessage ack = bus.call(call, QDBus::Block, timeoutMs(timeOutInTicks));
        if (ack.type() != QDBusMessage::ReplyMessage) return statusOfFailedCall(ack, psn);
        if (ack.signature() != QLatin1String("iay")) return errAECorruptData;
        return OSErr(ack.arguments().at(0).toInt());
    }

    const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs(timeOutInTicks));
    if (answer.type() != QDBusMessage::ReplyMessage) return statusOfFailedCall(answer, psn);
    if (answer.signature() != QLatin1String("iay")) return errAECorruptData;
    const OSErr status = OSErr(answer.arguments().at(0).toInt());
    const QByteArray bytes = answer.arguments().at(1).toByteArray();
    if (reply && !bytes.isEmpty()) {
        Desc r;
        if (xae::unflatten(bytes.constData(), size_t(bytes.size()), &r.d) == noErr) {
            *reply = r.d;
            // The caller now owns the storage; without this, r would free it on leaving the scope.
            // If unflattening fails, reply stays as it was and the status is still returned.
            r.d = kXAEDescNull;
        }
    }
    return status;
}

// The reply event to a sender: ('aevt', 'ansr') with the event's ids.
OSErr makeAnswer(const AppleEvent *event, pid_t senderPid, AppleEvent *answer) {
    AEReturnID returnID = 0;
    AETransactionID transactionID = 0;
    DescType type;
    Size size;
    // The results are not checked: an id that cannot be read stays 0.
    AEGetAttributePtr(event, keyReturnIDAttr, typeSInt16, &type, &returnID, sizeof returnID, &size);
    AEGetAttributePtr(event, keyTransactionIDAttr, typeSInt32, &type, &transactionID, sizeof transactionID, &size);
    Desc address;
    ProcessSerialNumber sender;
    // Prefers the serial number and falls back to the process ID for a sender the process manager
    // does not know.
    OSErr err = GetProcessForPID(senderPid, &sender) == noErr
                    ? AECreateDesc(typeProcessSerialNumber, &sender, sizeof sender, &address.d)
                    : AECreateDesc(typeKernelProcessID, &senderPid, sizeof senderPid, &address.d);
    if (err) return err;
    return AECreateAppleEvent(kCoreEventClass, kAEAnswer, &address.d, returnID, transactionID, answer);
}

OSErr dispatch(const AppleEvent *event, AppleEvent *reply) {
    OSErr err;
    // A standard exception from a handler stops here and becomes an error, so it does not unwind
    // into the code that delivered the message.
    try {
        err = XAEDispatchAppleEvent(event, reply);
    } catch (const std::exception &) {
        err = errAEEventNotHandled;
    }
    xrunloop::noteSourceHandled();
    return err;
}

// A "Send" call: (flattened event, send mode) → (status, flattened reply).
bool takeSend(const QDBusMessage &message, const QDBusConnection &bus) {
    if (message.member() != kSend) return false;
    const bool wantsReply = message.isReplyRequired();
    auto answer = [&](OSErr status, const std::vector<unsigned char> &bytes = {}) {
        // A caller that asked for no reply gets none, so the checks below can call answer freely.
        if (!wantsReply) return;
        bus.send(message.createReply(QVariantList{
            qint32(status), QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))}));
    };
    // The arguments are fetched by position further down, so their number and types are settled
    // first.
    if (message.signature() != QLatin1String("ayi")) {
        answer(errAECorruptData);
        return true;
    }
    // The identity comes from the bus, not from anything the message says about its sender.
    const xdbus::Peer sender = xdbus::peerOf(bus, message.service());
    if (!sender.known || sender.uid != geteuid()) {
        answer(errAEPrivilegeError);
        return true;
    }
    const QByteArray flat = message.arguments().at(0).toByteArray();
    Desc event;
    if (xae::unflatten(flat.constData(), size_t(flat.size()), &event.d) != noErr) {
        answer(errAECorruptData);
        return true;
    }
    DescType type;
    Size size;
    AEEventClass cls;
    // Other descriptors unflatten too; only an event has a class attribute, so this read tells
    // them apart.
    if (AEGetAttributePtr(&event.d, keyEventClassAttr, typeType, &type, &cls, sizeof cls, &size) != noErr) {
        answer(errAENotAppleEvent);
        return true;
    }
    if (!addressedToSelf(&event.d)) {
        answer(procNotFound);
        return true;
    }
    if (!wantsReply) {
        dispatch(&event.d, nullptr);
        return true;
    }
    const AESendMode mode = AESendMode(message.arguments().at(1).toInt());
    if ((mode & kAEWaitReply) != kAEWaitReply) {
        // The sender waits only for the acknowledgement: it goes out before
        // the handler runs, which may end the application.
        answer(noErr);
        xdbus::flush(bus);
        dispatch(&event.d, nullptr);
        return true;
    }
    Desc reply;
    OSErr err = makeAnswer(&event.d, sender.pid, &reply.d);
    // If no answer could be built, the handler does not run and the sender gets this error.
    if (!err) {
        err = dispatch(&event.d, &reply.d);
        // Recorded in the reply as well as the status, as AESend does for events within the
        // process.
        if (err) {
            SInt32 number = err;
            AEPutParamPtr(&reply.d, keyErrorNumber, typeSInt32, &number, sizeof number);
        }
    }
    std::vector<unsigned char> bytes;
    xae::flatten(&reply.d, bytes);
    answer(err, bytes);
    // The handler may have ended the application: see the answer out first.
    xdbus::flush(bus);
    return true;
}

// The types repeat what the code uses: takeSend demands "ayi" and remoteSend expects "iay" back,
// so all three change together.
const QString kIntrospection = QStringLiteral(
    "<interface name=\"org.x.AppleEvents\"><method name=\"Send\">"
    "<arg name=\"event\" type=\"ay\" direction=\"in\"/><arg name=\"sendMode\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"status\" type=\"i\" direction=\"out\"/><arg name=\"reply\" type=\"ay\" direction=\"out\"/>"
    "</method></interface>");

void listenAtStartup() { xae::listen(); }
Q_COREAPP_STARTUP_FUNCTION(listenAtStartup)

[[maybe_unused]] const bool gTransportInstalled = (XAESetRemoteSendProc(remoteSend), true);

} // namespace

namespace xae {

bool listen() {
    // Runs once and keeps its result, so later calls neither register again nor retry a failure.
    static const bool listening = [] {
        ProcessSerialNumber self;
        if (GetCurrentProcess(&self) != noErr) return false;
        auto *service = new xdbus::Service(kInterface, kIntrospection, takeSend);
        if (xdbus::serve(xdbus::sessionBus(), busNameOf(self), kPath, service)) return true;
        // After a success the service stays allocated, as the registration goes on using it.
        delete service;
        return false;
    }();
    return listening;
}

} // namespace xae

extern "C" CFStringRef XAECopyBusNameForProcess(const ProcessSerialNumber *psn) {
    if (!psn) return nullptr;
    ProcessSerialNumber p = *psn;
    // The name is built from the numbers themselves, so the constant for the current process is
    // first replaced by its real serial number.
    if (p.highLongOfPSN == 0 && p.lowLongOfPSN == kCurrentProcess) GetCurrentProcess(&p);
    pid_t pid;
    // A high part still 0 here is not a real serial number, so no name is made for it.
    if (p.highLongOfPSN == 0 || GetProcessPID(&p, &pid) != noErr) return nullptr;
    const QByteArray name = busNameOf(p).toUtf8();
    // The caller owns the returned string and has to release it.
    return XToCF<CFStringRef>(NSString::alloc()->initWithUTF8String(name.constData()));
}
