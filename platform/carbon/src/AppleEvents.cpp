// Apple events: descriptors, lists, records and events in memory, the
// handler table, and delivery to the own process through the Qt event loop.
#include <AppKit/NSApplication.h>
#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

// What a descriptor's data handle leads to; the handle is the address of
// `master`, so that *dataHandle is a valid pointer.
struct OpaqueAEDataStorageType {
    // The kind decides which members count: Plain uses bytes, the other three use items, and only
    // Event has meaningful ids and a target.
    enum Kind { Plain, List, Record, Event };
    // Only declared here, because an Item owns a Storage while a Storage holds Items.
    struct Item;

    OpaqueAEDataStorageType *master = this;
    Kind kind = Plain;
    std::vector<unsigned char> bytes;
    std::vector<Item> items; // list items, record items, event parameters
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    AEReturnID returnID = 0;
    AETransactionID transactionID = 0;
    std::unique_ptr<Item> target;

    OpaqueAEDataStorageType() = default;
    // A memberwise copy would carry a master that points at the source object. clone constructs a
    // new object instead, whose master points at itself.
    OpaqueAEDataStorageType(const OpaqueAEDataStorageType &) = delete;
    std::unique_ptr<OpaqueAEDataStorageType> clone() const;
};

using Storage = OpaqueAEDataStorageType;

// A descriptor owned by its container.
struct OpaqueAEDataStorageType::Item {
    // Zero for items put into a list; AEGetNthDesc reports that as typeWildCard.
    AEKeyword keyword = 0;
    DescType type = typeNull;
    std::unique_ptr<Storage> data;
    Item() = default;
    Item(AEKeyword k, DescType t, std::unique_ptr<Storage> d) : keyword(k), type(t), data(std::move(d)) {}
    Item clone() const { return Item(keyword, type, data ? data->clone() : nullptr); }
};

// A deep copy: items and the target clone their own storage in turn, so nested containers share
// nothing with the source. A field added to the struct has to be copied here as well, or
// AEDuplicateDesc and queued events lose it.
std::unique_ptr<Storage> Storage::clone() const {
    auto c = std::make_unique<Storage>();
    c->kind = kind;
    c->bytes = bytes;
    for (const Item &i : items)
        c->items.push_back(i.clone());
    c->eventClass = eventClass;
    c->eventID = eventID;
    c->returnID = returnID;
    c->transactionID = transactionID;
    if (target) c->target = std::make_unique<Item>(target->clone());
    return c;
}

extern "C" const AEDesc kXAEDescNull = {typeNull, nullptr};

namespace {

// Follows the handle to master and from there to the storage. Null means a null descriptor or one
// without data. The descriptor's type is not consulted, so callers check the kind themselves.
Storage *storageOf(const AEDesc *d) {
    return d && d->dataHandle ? reinterpret_cast<Storage *>(*d->dataHandle) : nullptr;
}

// Hands a storage to a descriptor.
void give(AEDesc *d, DescType type, std::unique_ptr<Storage> s) {
    // The old contents are neither read nor released, so the descriptor may be uninitialised
    // memory.
    d->descriptorType = type;
    // Ownership passes to the handle here and comes back only through take.
    d->dataHandle = s ? reinterpret_cast<AEDataStorage>(&s.release()->master) : nullptr;
}

// Takes a descriptor's storage away (the descriptor is left null).
std::unique_ptr<Storage> take(AEDesc *d) {
    // The storage gets an owner before the descriptor is cleared. A caller that drops the result,
    // as AEDisposeDesc does, thereby frees it with everything nested in it.
    std::unique_ptr<Storage> s(storageOf(d));
    *d = kXAEDescNull;
    return s;
}

// Clones the data, so the caller keeps its descriptor and may dispose of it at once. d must not be
// null, since its type is read unchecked.
OpaqueAEDataStorageType::Item itemOf(AEKeyword keyword, const AEDesc *d) {
    Storage *s = storageOf(d);
    return {keyword, d->descriptorType, s ? s->clone() : nullptr};
}

OSErr copyOut(const OpaqueAEDataStorageType::Item &item, DescType desiredType, AEDesc *result) {
    // Nothing is converted: a request is met only by the exact type or by typeWildCard. On a
    // mismatch result is left alone, so callers set it to null beforehand.
    if (desiredType != typeWildCard && desiredType != item.type) return errAECoercionFail;
    give(result, item.type, item.data ? item.data->clone() : nullptr);
    return noErr;
}

OSErr copyPtrOut(DescType type, const std::vector<unsigned char> &bytes, DescType desiredType, DescType *actualType,
                 void *dataPtr, Size maximumSize, Size *actualSize) {
    if (desiredType != typeWildCard && desiredType != type) return errAECoercionFail;
    if (actualType) *actualType = type;
    // The full size is reported even when less is copied: 12 bytes read into a buffer of 8 copy 8
    // and report 12. A call with a null dataPtr therefore just asks for type and size.
    if (actualSize) *actualSize = Size(bytes.size());
    if (dataPtr && maximumSize > 0 && !bytes.empty())
        memcpy(dataPtr, bytes.data(), std::min(size_t(maximumSize), bytes.size()));
    return noErr;
}

// The caller has ruled out a negative size and a null pointer with a size above 0. Null with size
// 0 gives empty bytes.
std::unique_ptr<Storage> plain(const void *data, Size size) {
    auto s = std::make_unique<Storage>();
    const auto *b = static_cast<const unsigned char *>(data);
    s->bytes.assign(b, b + size);
    return s;
}

// Keyed items: a record's, or an event's parameters.
Storage *keyedStorage(const AEDesc *d) {
    Storage *s = storageOf(d);
    return s && (s->kind == Storage::Event || s->kind == Storage::Record) ? s : nullptr;
}

// Returns the first match. The pointer leads into the vector, so it is good only until items are
// added or removed.
OpaqueAEDataStorageType::Item *findItem(Storage *s, AEKeyword keyword) {
    for (auto &i : s->items)
        if (i.keyword == keyword) return &i;
    return nullptr;
}

// A keyword that is already present is replaced in its place, so the indexes AEGetNthDesc uses do
// not shift; a new one goes to the end.
void putItem(Storage *s, OpaqueAEDataStorageType::Item item) {
    if (auto *existing = findItem(s, item.keyword))
        *existing = std::move(item);
    else
        s->items.push_back(std::move(item));
}

// The handler tables.
struct Handler {
    AEEventHandlerUPP proc;
    SRefCon refcon;
};
using HandlerTable = std::map<std::pair<AEEventClass, AEEventID>, Handler>;

// Built on first use, so a handler can be installed from another file's static initialiser,
// whatever the initialisation order.
HandlerTable &table(bool system) {
    static HandlerTable app, sys;
    return system ? sys : app;
}

const Handler *findHandler(AEEventClass cls, AEEventID id) {
    // From the most to the least specific: the exact pair, any id of the class, the id in any
    // class, then anything.
    const std::pair<AEEventClass, AEEventID> keys[] = {
        {cls, id}, {cls, typeWildCard}, {typeWildCard, id}, {typeWildCard, typeWildCard}};
    // The application's table is searched to the end, wildcards included, before the system's. An
    // application handler for any event thus wins over a system handler for the exact pair.
    for (bool system : {false, true})
        for (const auto &k : keys) {
            auto it = table(system).find(k);
            if (it != table(system).end()) return &it->second;
        }
    return nullptr;
}

// The default handler of the quit request: the application ends.
OSErr defaultQuit(const AppleEvent *, AppleEvent *, SRefCon) {
    NSApplication::sharedApplication()->terminate(nullptr);
    return noErr;
}

// Null until a transport is installed, and AESend then answers procNotFound for other processes. A
// constant initial value means that a transport set during another file's static initialisation is
// not overwritten later.
XAERemoteSendProc gRemoteSend = nullptr;

// Does the address name this process?
bool addressesSelf(const OpaqueAEDataStorageType::Item &target) {
    if (!target.data) return false;
    const auto &b = target.data->bytes;
    // The size is compared before the copy, so a block of any other length is refused instead of
    // being read in part.
    if (target.type == typeProcessSerialNumber && b.size() == sizeof(ProcessSerialNumber)) {
        ProcessSerialNumber psn, self;
        memcpy(&psn, b.data(), sizeof psn);
        GetCurrentProcess(&self);
        Boolean same = false;
        return SameProcess(&psn, &self, &same) == noErr && same;
    }
    if (target.type == typeKernelProcessID && b.size() == sizeof(pid_t)) {
        pid_t pid;
        memcpy(&pid, b.data(), sizeof pid);
        return pid == getpid();
    }
    // Any other address type counts as foreign, which sends the event to the remote transport if
    // there is one.
    return false;
}

// Events queued before any event loop existed.
struct Queued {
    AppleEvent event = kXAEDescNull;
    // Each Queued releases its storage, so copying one by value would leave two owners of the same
    // handle; it is passed around in a shared_ptr.
    ~Queued() { AEDisposeDesc(&event); }
};
std::deque<std::shared_ptr<Queued>> &waiting() {
    static std::deque<std::shared_ptr<Queued>> q;
    return q;
}

void postToLoop(std::shared_ptr<Queued> q) {
    // The application object is the context, so it must exist by now. The lambda's shared_ptr
    // keeps the event alive until the loop has run the call, and the null reply means that nothing
    // is sent back.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [q] { XAEDispatchAppleEvent(&q->event, nullptr); }, Qt::QueuedConnection);
}

void postWaiting() {
    auto &q = waiting();
    // Events keep the order in which they were sent. They are only posted here, so no handler runs
    // before the event loop does.
    while (!q.empty()) {
        postToLoop(q.front());
        q.pop_front();
    }
}
// Qt calls this while the application object is being constructed, the first moment at which
// postToLoop has a context.
Q_COREAPP_STARTUP_FUNCTION(postWaiting)

AEReturnID nextReturnID() {
    // Starts from the low 14 bits of the process ID, so that processes tend to begin at different
    // numbers. Process 20000 starts at 3616 and hands out 3617 first.
    static AEReturnID next = AEReturnID(getpid() & 0x3fff);
    // Past 32767 the 16-bit value turns negative and is set back to 1, so generated ids stay
    // positive.
    if (++next <= 0) next = 1;
    return next;
}

} // namespace

extern "C" {

void AEInitializeDesc(AEDesc *desc) {
    if (desc) *desc = kXAEDescNull;
}

OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result) {
    if (!result) return paramErr;
    *result = kXAEDescNull;
    // Checked after result has been cleared, so a caller that gets this error holds a null
    // descriptor and not stray memory.
    if (dataSize < 0 || (dataSize > 0 && !dataPtr)) return paramErr;
    // A null descriptor has no storage at all. Any other type with size 0 still gets one, with
    // empty bytes, and so remains readable by AEGetDescData.
    if (typeCode == typeNull && dataSize == 0) return noErr;
    give(result, typeCode, plain(dataPtr, dataSize));
    return noErr;
}

OSErr AEDisposeDesc(AEDesc *theAEDesc) {
    if (!theAEDesc) return paramErr;
    // The returned owner is dropped, which frees the storage. The descriptor is null afterwards,
    // so disposing of it a second time does nothing and still returns noErr.
    take(theAEDesc);
    return noErr;
}

OSErr AEDuplicateDesc(const AEDesc *theAEDesc, AEDesc *result) {
    if (!theAEDesc || !result) return paramErr;
    Storage *s = storageOf(theAEDesc);
    DescType type = theAEDesc->descriptorType;
    give(result, type, s ? s->clone() : nullptr);
    return noErr;
}

Size AEGetDescDataSize(const AEDesc *theAEDesc) {
    Storage *s = storageOf(theAEDesc);
    // Zero stands for a null descriptor and for a container as well as for empty data;
    // AEGetDescData tells these cases apart by its error.
    return s && s->kind == Storage::Plain ? Size(s->bytes.size()) : 0;
}

OSErr AEGetDescData(const AEDesc *theAEDesc, void *dataPtr, Size maximumSize) {
    if (!theAEDesc || (!dataPtr && maximumSize > 0)) return paramErr;
    Storage *s = storageOf(theAEDesc);
    // Missing storage is legitimate only for typeNull. Any other type without it is not a usable
    // descriptor.
    if (!s) return theAEDesc->descriptorType == typeNull ? OSErr(noErr) : OSErr(errAENotAEDesc);
    if (s->kind != Storage::Plain) return errAEWrongDataType;
    if (maximumSize > 0 && !s->bytes.empty())
        memcpy(dataPtr, s->bytes.data(), std::min(size_t(maximumSize), s->bytes.size()));
    return noErr;
}

// The first two arguments are ignored; each item is stored whole with its own type.
OSErr AECreateList(const void *, Size, Boolean isRecord, AEDescList *resultList) {
    if (!resultList) return paramErr;
    auto s = std::make_unique<Storage>();
    s->kind = isRecord ? Storage::Record : Storage::List;
    give(resultList, isRecord ? typeAERecord : typeAEList, std::move(s));
    return noErr;
}

OSErr AECountItems(const AEDescList *theAEDescList, long *theCount) {
    if (!theAEDescList || !theCount) return paramErr;
    Storage *s = storageOf(theAEDescList);
    // Events pass this test too, and their parameters are then counted as items.
    if (!s || s->kind == Storage::Plain) return errAEWrongDataType;
    *theCount = long(s->items.size());
    return noErr;
}

OSErr AEPutDesc(AEDescList *theAEDescList, long index, const AEDesc *theAEDesc) {
    if (!theAEDescList || !theAEDesc) return paramErr;
    Storage *s = storageOf(theAEDescList);
    if (!s || s->kind == Storage::Plain) return errAEWrongDataType;
    const long count = long(s->items.size());
    // With three items, 0 and 4 append, 1 to 3 replace, and -1 or 5 is refused.
    if (index < 0 || index > count + 1) return errAEIllegalIndex;
    // The copy is made before the vector changes, so a list can even be put into itself. Items
    // added by index to a record or event have no keyword of their own and get typeWildCard.
    auto item = itemOf(s->kind == Storage::List ? AEKeyword(0) : AEKeyword(typeWildCard), theAEDesc);
    if (index == 0 || index == count + 1) {
        s->items.push_back(std::move(item));
    } else {
        // A replaced item passes its keyword on, so a record's value can be exchanged by index
        // without losing its key.
        item.keyword = s->items[size_t(index - 1)].keyword;
        s->items[size_t(index - 1)] = std::move(item);
    }
    return noErr;
}

OSErr AEPutPtr(AEDescList *theAEDescList, long index, DescType typeCode, const void *dataPtr, Size dataSize) {
    AEDesc d;
    OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &d);
    if (err) return err;
    err = AEPutDesc(theAEDescList, index, &d);
    // AEPutDesc has stored a copy, so the temporary is released whether or not it succeeded.
    AEDisposeDesc(&d);
    return err;
}

OSErr AEGetNthDesc(const AEDescList *theAEDescList, long index, DescType desiredType, AEKeyword *theAEKeyword,
                   AEDesc *result) {
    if (!theAEDescList || !result) return paramErr;
    *result = kXAEDescNull;
    Storage *s = storageOf(theAEDescList);
    if (!s || s->kind == Storage::Plain) return errAEWrongDataType;
    if (index < 1 || index > long(s->items.size())) return errAEIllegalIndex;
    const auto &item = s->items[size_t(index - 1)];
    // Indexes count from 1. The keyword is written before the type is checked, so it is set even
    // when copyOut then refuses the desired type.
    if (theAEKeyword) *theAEKeyword = item.keyword ? item.keyword : typeWildCard;
    return copyOut(item, desiredType, result);
}

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc *target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent *result) {
    if (!result) return paramErr;
    *result = kXAEDescNull;
    if (!target) return paramErr;
    auto s = std::make_unique<Storage>();
    s->kind = Storage::Event;
    s->eventClass = theAEEventClass;
    s->eventID = theAEEventID;
    s->returnID = returnID == kAutoGenerateReturnID ? nextReturnID() : returnID;
    s->transactionID = transactionID;
    // Every event made here has a target, even if that holds a null descriptor. AESend and the
    // attribute getters rely on this and dereference it unchecked.
    s->target = std::make_unique<OpaqueAEDataStorageType::Item>(itemOf(keyAddressAttr, target));
    give(result, typeAppleEvent, std::move(s));
    return noErr;
}

OSErr AEPutParamDesc(AppleEvent *theAppleEvent, AEKeyword theAEKeyword, const AEDesc *theAEDesc) {
    if (!theAppleEvent || !theAEDesc) return paramErr;
    Storage *s = keyedStorage(theAppleEvent);
    if (!s) return errAENotAEDesc;
    putItem(s, itemOf(theAEKeyword, theAEDesc));
    return noErr;
}

OSErr AEPutParamPtr(AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void *dataPtr,
                    Size dataSize) {
    AEDesc d;
    OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &d);
    if (err) return err;
    err = AEPutParamDesc(theAppleEvent, theAEKeyword, &d);
    AEDisposeDesc(&d);
    return err;
}

OSErr AEGetParamDesc(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType, AEDesc *result) {
    if (!theAppleEvent || !result) return paramErr;
    *result = kXAEDescNull;
    Storage *s = keyedStorage(theAppleEvent);
    if (!s) return errAENotAEDesc;
    const auto *item = findItem(s, theAEKeyword);
    if (!item) return errAEDescNotFound;
    return copyOut(*item, desiredType, result);
}

OSErr AEGetParamPtr(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType, DescType *actualType,
                    void *dataPtr, Size maximumSize, Size *actualSize) {
    if (!theAppleEvent) return paramErr;
    Storage *s = keyedStorage(theAppleEvent);
    if (!s) return errAENotAEDesc;
    const auto *item = findItem(s, theAEKeyword);
    if (!item) return errAEDescNotFound;
    // Lists, records and events have no flat bytes to hand out; AEGetParamDesc returns them as
    // descriptors.
    if (item->data && item->data->kind != Storage::Plain) return errAEWrongDataType;
    // Used for a parameter without data, which is then reported with size 0.
    static const std::vector<unsigned char> none;
    return copyPtrOut(item->type, item->data ? item->data->bytes : none, desiredType, actualType, dataPtr, maximumSize,
                      actualSize);
}

OSErr AEDeleteParam(AppleEvent *theAppleEvent, AEKeyword theAEKeyword) {
    if (!theAppleEvent) return paramErr;
    Storage *s = keyedStorage(theAppleEvent);
    if (!s) return errAENotAEDesc;
    for (auto it = s->items.begin(); it != s->items.end(); ++it)
        if (it->keyword == theAEKeyword) {
            // Erasing invalidates the iterator, so the loop must end here.
            s->items.erase(it);
            return noErr;
        }
    return errAEDescNotFound;
}

OSErr AEGetAttributePtr(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType *typeCode, void *dataPtr, Size maximumSize, Size *actualSize) {
    if (!theAppleEvent) return paramErr;
    Storage *s = storageOf(theAppleEvent);
    if (!s || s->kind != Storage::Event) return errAENotAppleEvent;
    // The ids are plain fields, not items. Turning them into bytes, in the machine's own order,
    // lets copyPtrOut apply the same type and size rules as for parameters.
    auto bytesOf = [](const auto &v) {
        const auto *b = reinterpret_cast<const unsigned char *>(&v);
        return std::vector<unsigned char>(b, b + sizeof v);
    };
    switch (theAEKeyword) {
    case keyEventClassAttr:
        return copyPtrOut(typeType, bytesOf(s->eventClass), desiredType, typeCode, dataPtr, maximumSize, actualSize);
    case keyEventIDAttr:
        return copyPtrOut(typeType, bytesOf(s->eventID), desiredType, typeCode, dataPtr, maximumSize, actualSize);
    case keyReturnIDAttr:
        return copyPtrOut(typeSInt16, bytesOf(s->returnID), desiredType, typeCode, dataPtr, maximumSize, actualSize);
    case keyTransactionIDAttr:
        return copyPtrOut(typeSInt32, bytesOf(s->transactionID), desiredType, typeCode, dataPtr, maximumSize,
                          actualSize);
    // Unlike the other attributes, the address keeps whatever type the sender gave it.
    case keyAddressAttr: {
        static const std::vector<unsigned char> none;
        const auto &t = *s->target;
        return copyPtrOut(t.type, t.data ? t.data->bytes : none, desiredType, typeCode, dataPtr, maximumSize,
                          actualSize);
    }
    default:
        return errAEDescNotFound;
    }
}

OSErr AEGetAttributeDesc(const AppleEvent *theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc *result) {
    if (!theAppleEvent || !result) return paramErr;
    *result = kXAEDescNull;
    Storage *s = storageOf(theAppleEvent);
    if (!s || s->kind != Storage::Event) return errAENotAppleEvent;
    if (theAEKeyword == keyAddressAttr) return copyOut(*s->target, desiredType, result);
    DescType type = typeNull;
    Size size = 0;
    // The first call has no buffer and only learns type and size; the second fetches the bytes. It
    // repeats the same checks on the same event, so its result is not looked at.
    OSErr err = AEGetAttributePtr(theAppleEvent, theAEKeyword, desiredType, &type, nullptr, 0, &size);
    if (err) return err;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    AEGetAttributePtr(theAppleEvent, theAEKeyword, desiredType, &type, bytes.data(), size, &size);
    return AECreateDesc(type, bytes.data(), size, result);
}

OSErr AESend(const AppleEvent *theAppleEvent, AppleEvent *reply, AESendMode sendMode, AESendPriority,
             SInt32 timeOutInTicks, AEIdleUPP, AEFilterUPP) {
    // Cleared before any check, so an early error leaves the caller a null reply that can be
    // disposed of.
    if (reply) *reply = kXAEDescNull;
    if (!theAppleEvent) return paramErr;
    Storage *s = storageOf(theAppleEvent);
    if (!s || s->kind != Storage::Event) return errAENotAEDesc;
    // The low two bits hold the reply mode and the rest are other options. Zero names no mode and
    // is refused.
    const AESendMode replyMode = sendMode & 0x3;
    if (replyMode == 0) return errAEUnknownSendMode;

    if (!addressesSelf(*s->target)) {
        if (gRemoteSend) return gRemoteSend(theAppleEvent, reply, sendMode, timeOutInTicks);
        return procNotFound;
    }
    // Within the process, waiting means calling the handler directly: it has finished when AESend
    // returns, and the timeout plays no part.
    if (replyMode == kAEWaitReply) {
        ProcessSerialNumber self;
        GetCurrentProcess(&self);
        AEAddressDesc sender = kXAEDescNull;
        AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &sender);
        AppleEvent answer = kXAEDescNull;
        // The answer carries the event's return and transaction ids, so that the sender can match
        // the two.
        OSErr err = AECreateAppleEvent(kCoreEventClass, kAEAnswer, &sender, s->returnID, s->transactionID, &answer);
        AEDisposeDesc(&sender);
        if (err) return err;
        err = XAEDispatchAppleEvent(theAppleEvent, &answer);
        // A failure is reported twice: as the result of AESend and as keyErrorNumber in the
        // answer, where it replaces one the handler may have put.
        if (err) {
            SInt32 number = err;
            AEPutParamPtr(&answer, keyErrorNumber, typeSInt32, &number, sizeof number);
        }
        if (reply)
            *reply = answer;
        else
            AEDisposeDesc(&answer);
        return err;
    }
    // Copied and queued: the handler runs after this call has returned.
    auto q = std::make_shared<Queued>();
    // The caller may dispose of its event as soon as AESend returns, so the queue needs a copy of
    // its own.
    AEDuplicateDesc(theAppleEvent, &q->event);
    if (QCoreApplication::instance())
        postToLoop(q);
    else
        waiting().push_back(q);
    return noErr;
}

// The UPP is the function pointer itself. Nothing is allocated, so disposing of one has nothing to
// free.
AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc) { return proc; }
void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            SRefCon handlerRefcon, Boolean isSysHandler) {
    if (!handler) return paramErr;
    // A handler already installed for the same pair in the same table is replaced without notice.
    table(isSysHandler)[{theAEEventClass, theAEEventID}] = {handler, handlerRefcon};
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler) {
    auto &t = table(isSysHandler);
    auto it = t.find({theAEEventClass, theAEEventID});
    // A null handler removes whatever is installed; any other must be the one in the table.
    // Wildcards are ordinary keys here, so only the very pair that was installed is found.
    if (it == t.end() || (handler && it->second.proc != handler)) return errAEHandlerNotFound;
    t.erase(it);
    return noErr;
}

OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP *handler,
                        SRefCon *handlerRefcon, Boolean isSysHandler) {
    auto &t = table(isSysHandler);
    auto it = t.find({theAEEventClass, theAEEventID});
    if (it == t.end()) return errAEHandlerNotFound;
    if (handler) *handler = it->second.proc;
    if (handlerRefcon) *handlerRefcon = it->second.refcon;
    return noErr;
}

} // extern "C"

// Returns the previous transport, so a caller can put it back later. Null switches remote sending
// off.
XAERemoteSendProc XAESetRemoteSendProc(XAERemoteSendProc proc) { return std::exchange(gRemoteSend, proc); }

OSErr XAEDispatchAppleEvent(const AppleEvent *event, AppleEvent *reply) {
    Storage *s = storageOf(event);
    if (!s || s->kind != Storage::Event) return errAENotAppleEvent;
    AppleEvent none = kXAEDescNull;
    // A handler gets a null descriptor in place of a missing reply, never a null pointer. Anything
    // it stores there is released after the call.
    AppleEvent *r = reply ? reply : &none;
    OSErr err;
    // An installed handler, even a wildcard one, takes precedence over the built-in quit. The
    // function and refcon are read before the call, so a handler may remove itself while running.
    if (const Handler *h = findHandler(s->eventClass, s->eventID))
        err = h->proc(event, r, h->refcon);
    else if (s->eventClass == kCoreEventClass && s->eventID == kAEQuitApplication)
        err = defaultQuit(event, r, nullptr);
    else
        err = errAEEventNotHandled;
    if (!reply) AEDisposeDesc(&none);
    return err;
}
