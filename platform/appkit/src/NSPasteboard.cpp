// Pasteboards over Qt's MIME data: the general one on the clipboard, the
// others in the process. The type table is the Scrap Manager's too.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/PasteboardFlavorsInternal.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSURL.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <map>
#include <string>

X_IMPLEMENT_CLASS(NSPasteboard, NSObject, X_METHOD("types", &NSPasteboard::types),
                  X_METHOD("dataForType:", &NSPasteboard::dataForType),
                  X_METHOD("propertyListForType:", &NSPasteboard::propertyListForType),
                  X_METHOD("stringForType:", &NSPasteboard::stringForType),
                  X_METHOD("availableTypeFromArray:", &NSPasteboard::availableTypeFromArray))

NSString *const NSGeneralPboard = XSTR("Apple CFPasteboard general");
NSString *const NSDragPboard = XSTR("Apple CFPasteboard drag");
NSString *const NSFindPboard = XSTR("Apple CFPasteboard find");

NSString *const NSStringPboardType = XSTR("NSStringPboardType");
NSString *const NSFilenamesPboardType = XSTR("NSFilenamesPboardType");
NSString *const NSURLPboardType = XSTR("NSURLPboardType");
NSString *const NSRTFPboardType = XSTR("NSRTFPboardType");
NSString *const NSRTFDPboardType = XSTR("NSRTFDPboardType");
NSString *const NSTIFFPboardType = XSTR("NSTIFFPboardType");
NSString *const NSPNGPboardType = XSTR("NSPNGPboardType");
NSString *const NSHTMLPboardType = XSTR("NSHTMLPboardType");
NSString *const NSPDFPboardType = XSTR("NSPDFPboardType");

using xappkit::fromQString;
using xappkit::toQString;
using xpasteboard::Form;

namespace {

// Property lists read back from the pasteboard are at most this large.
constexpr qsizetype kMaxPropertyListBytes = 16 << 20;

// Returns null when the running application object is not a QGuiApplication, since Qt's clipboard
// needs one. The pasteboard then falls back to its in-process contents.
QClipboard *clipboard() {
    NSApplicationLoad();
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A type the table does not list is treated as plain bytes.
Form formOf(const NSString *type) {
    const xpasteboard::Flavor *f = xpasteboard::flavorForType(toQString(type));
    return f ? f->form : Form::Bytes;
}

// Autoreleased.
NSData *dataOf(const QByteArray &bytes) { return NSData::dataWithBytes(bytes.constData(), NSUInteger(bytes.size())); }

QByteArray bytesOf(const NSData *data) {
    return data ? QByteArray(static_cast<const char *>(data->bytes()), qsizetype(data->length())) : QByteArray();
}

// Autoreleased: the XML form, or nil when the object is not a property list.
NSData *xmlOf(id plist) {
    rt::Owned<CFDataRef> xml(plist ? CFPropertyListCreateXMLData(nullptr, XToCF<CFPropertyListRef>(plist)) : nullptr);
    return xml ? XBridge<NSData>(xml.autorelease()) : nullptr;
}

// Autoreleased: the property list in the bytes, or nil.
id plistOf(const QByteArray &bytes) {
    // The limit is 16,777,216 bytes: a list of exactly that size is still parsed, one byte more
    // gives nil before anything is copied.
    if (bytes.isEmpty() || bytes.size() > kMaxPropertyListBytes) return nullptr;
    rt::Owned<CFDataRef> data(
        XToCF<CFDataRef>(NSData::alloc()->initWithBytes(bytes.constData(), NSUInteger(bytes.size()))));
    rt::Owned<CFPropertyListRef> list(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
    return list ? XBridge<NSObject>(list.autorelease()) : nullptr;
}

// Goes through NSURL so that the path is percent-encoded once, and QUrl reads the encoded form. A
// failure gives a default QUrl, which is not valid, and the caller tests for that.
QUrl urlOfPath(NSString *path) {
    NSURL *url = NSURL::fileURLWithPath(path);
    return url ? QUrl::fromEncoded(toQString(url->absoluteString()).toUtf8()) : QUrl();
}

// Autoreleased: the paths of the file URLs (nil when one is not a file URL).
NSArray *pathsOf(const QList<QUrl> &urls) {
    NSMutableArray *paths = NSMutableArray::array();
    for (const QUrl &u : urls) {
        NSURL *url = u.isLocalFile() ? NSURL::URLWithString(fromQString(QString::fromUtf8(u.toEncoded()))) : nullptr;
        NSString *path = url ? url->path() : nullptr;
        if (!path) return nullptr;
        paths->addObject(path);
    }
    // An empty list also gives nil, so a caller that gets an array can read element 0 without
    // checking the count.
    return paths->count() ? paths : nullptr;
}

bool allLocal(const QList<QUrl> &urls) {
    for (const QUrl &u : urls)
        if (!u.isLocalFile()) return false;
    // An empty list does not count as local, otherwise types() would offer file names with no
    // files behind them.
    return !urls.isEmpty();
}

void appendType(NSMutableArray *list, NSString *type) {
    if (type && !list->containsObject(type)) list->addObject(type);
}

// Accepts either a bare string or an array whose first element is the URL string, which is the
// shape propertyListForType returns for the URLs form.
NSString *urlStringOf(id plist) {
    if (NSString *s = XCast<NSString>(plist)) return s;
    NSArray *a = XCast<NSArray>(plist);
    return a && a->count() ? XCast<NSString>(a->objectAtIndex(0)) : nullptr;
}

} // namespace

NSPasteboard::NSPasteboard() = default;

NSPasteboard::~NSPasteboard() = default;

NSPasteboard *NSPasteboard::named(const NSString *name, bool onClipboard) {
    // The pasteboards live as long as the process.
    static auto *boards = new std::map<std::u16string, rt::Owned<NSPasteboard *>>;
    // Pasteboards are keyed by the UTF-16 units of the name. The onClipboard argument matters only
    // on the call that creates the entry; later calls return the existing object as it is.
    rt::Owned<NSPasteboard *> &slot = (*boards)[name->units()];
    if (!slot) {
        slot = NSPasteboard::make();
        slot->name_ = rt::copyAs<NSString>(name);
        slot->onClipboard_ = onClipboard;
        // Another program taking the clipboard changes the pasteboard too.
        if (QClipboard *board = onClipboard ? clipboard() : nullptr) {
            // The handler keeps a raw pointer, which stays valid because the map and its
            // pasteboards are never destroyed.
            NSPasteboard *pb = slot.get();
            QObject::connect(board, &QClipboard::dataChanged, board, [pb] {
                // A signal raised inside our own setMimeData call is ignored here, because
                // addTypes and takeContents do that counting themselves.
                if (!pb->publishing_) ++pb->changeCount_;
            });
        }
    }
    return slot.get();
}

NSPasteboard *NSPasteboard::generalPasteboard() { return named(NSGeneralPboard, true); }

NSPasteboard *NSPasteboard::pasteboardWithName(const NSString *name) {
    if (!name) return nullptr;
    // Asking for the general pasteboard by name gives the same clipboard-backed object as
    // generalPasteboard(), whichever is called first.
    return named(name, name->isEqualToString(NSGeneralPboard));
}

// The result is borrowed from the clipboard or from local_, and the next publish may destroy it.
// It is null for an in-process pasteboard that has had nothing published.
const QMimeData *NSPasteboard::contents() const {
    if (onClipboard_)
        if (QClipboard *board = clipboard()) return board->mimeData();
    return local_.get();
}

bool NSPasteboard::contentsAreOurs() const {
    if (!onClipboard_) return true;
    QClipboard *board = clipboard();
    // Ownership is judged by object identity: the clipboard must still hold the very QMimeData
    // published last. The check on published_ keeps two null pointers from passing as a match.
    return !board || (published_ && board->mimeData() == published_.data());
}

// Builds the replacement for the current contents, carrying over the formats already written so
// that several types can be set one after another. Contents from another program are not carried
// over. The caller owns the result and hands it to publish.
QMimeData *NSPasteboard::nextContents() const {
    auto *next = new QMimeData;
    const QMimeData *now = contents();
    if (now && contentsAreOurs())
        for (const QString &format : now->formats())
            next->setData(format, now->data(format));
    return next;
}

// Takes ownership of next and drops the previous contents, so next has to be complete, with
// everything copied from the old object, before this call.
void NSPasteboard::publish(QMimeData *next) {
    if (onClipboard_)
        if (QClipboard *board = clipboard()) {
            published_ = next;
            // Set only around the clipboard call, so that the dataChanged handler can tell our own
            // change from another program's.
            publishing_ = true;
            board->setMimeData(next); // the clipboard owns it
            publishing_ = false;
            return;
        }
    local_.reset(next);
}

// Guards the setters: a type must be declared before data is written for it. Once another program
// has taken the clipboard the answer is false for any type, even though declared_ still lists the
// old ones.
bool NSPasteboard::declares(const NSString *type) const {
    if (!type || !contentsAreOurs()) return false;
    for (const rt::Owned<NSString *> &t : declared_)
        if (t->isEqualToString(type)) return true;
    return false;
}

NSInteger NSPasteboard::declareTypes(const NSArray *types, id) {
    declared_.clear();
    // Publishing fresh contents first makes them ours, so addTypes has no need to clear them
    // again. On an in-process pasteboard with a count of 4, the whole call returns 5.
    publish(new QMimeData);
    return addTypes(types, nullptr);
}

NSInteger NSPasteboard::addTypes(const NSArray *types, id) {
    // New types are not mixed with another program's contents: the stale declarations and the
    // foreign data are both dropped first.
    if (!contentsAreOurs()) {
        declared_.clear();
        publish(new QMimeData);
    }
    for (NSUInteger i = 0; types && i < types->count(); ++i) {
        NSString *type = XCast<NSString>(types->objectAtIndex(i));
        // Since declares() reads the list being extended, a type repeated within the same array is
        // added once.
        if (type && !declares(type)) declared_.push_back(rt::copyAs<NSString>(type));
    }
    // The count goes up even when the array is null or adds nothing new.
    return ++changeCount_;
}

NSArray *NSPasteboard::types() const {
    NSMutableArray *list = NSMutableArray::array();
    // Declared types come first, in the order they were declared, and are listed even before data
    // is set for them. Types derived from the MIME formats follow, without duplicates.
    if (contentsAreOurs())
        for (const rt::Owned<NSString *> &t : declared_)
            appendType(list, t.get());
    if (const QMimeData *data = contents())
        for (const QString &format : data->formats()) {
            if (format == QLatin1String("text/uri-list")) {
                const QList<QUrl> urls = data->urls();
                // One URL list can stand for two types. Two local files give both file names and
                // URL; a local file together with a web link gives URL only.
                if (allLocal(urls)) appendType(list, NSFilenamesPboardType);
                if (!urls.isEmpty()) appendType(list, NSURLPboardType);
                continue;
            }
            const QString type = xpasteboard::typeForMime(format);
            if (!type.isEmpty()) appendType(list, fromQString(type));
        }
    return list;
}

// The caller's order decides, not the pasteboard's: wanting PNG then TIFF from a pasteboard that
// lists TIFF then PNG returns PNG.
NSString *NSPasteboard::availableTypeFromArray(const NSArray *wanted) const {
    NSArray *held = types();
    for (NSUInteger i = 0; wanted && i < wanted->count(); ++i) {
        NSString *type = XCast<NSString>(wanted->objectAtIndex(i));
        if (type && held->containsObject(type)) return type;
    }
    return nullptr;
}

BOOL NSPasteboard::setData(const NSData *data, const NSString *type) {
    if (!data || !declares(type)) return NO;
    const QByteArray bytes = bytesOf(data);
    switch (formOf(type)) {
    case Form::Text:
        return setString(fromQString(QString::fromUtf8(bytes)), type);
    case Form::FileURLs:
    case Form::URLs:
        // The platform's form is a property list; a URL may come as its text.
        if (id plist = plistOf(bytes)) return setPropertyList(plist, type);
        // Only the URLs form may fall back to reading the bytes as UTF-8 text. File names that do
        // not parse as a property list are refused.
        if (formOf(type) == Form::URLs) return setPropertyList(fromQString(QString::fromUtf8(bytes)), type);
        return NO;
    case Form::Bytes:
        break;
    }
    QMimeData *next = nextContents();
    next->setData(xpasteboard::mimeForType(toQString(type)), bytes);
    publish(next);
    return YES;
}

BOOL NSPasteboard::setPropertyList(id plist, const NSString *type) {
    if (!plist || !declares(type)) return NO;
    switch (formOf(type)) {
    case Form::Text:
        return XCast<NSString>(plist) ? setString(XCast<NSString>(plist), type) : NO;
    case Form::FileURLs: {
        NSArray *paths = XCast<NSArray>(plist);
        if (!paths) return NO;
        // Each path is converted before anything is published, so one bad element returns NO and
        // leaves the contents as they were.
        QList<QUrl> urls;
        for (NSUInteger i = 0; i < paths->count(); ++i) {
            NSString *path = XCast<NSString>(paths->objectAtIndex(i));
            QUrl url = path ? urlOfPath(path) : QUrl();
            if (!url.isValid()) return NO;
            urls.append(url);
        }
        QMimeData *next = nextContents();
        next->setUrls(urls);
        publish(next);
        return YES;
    }
    case Form::URLs: {
        NSString *s = urlStringOf(plist);
        QUrl url = s ? QUrl(toQString(s), QUrl::StrictMode) : QUrl();
        if (!url.isValid() || url.isEmpty()) return NO;
        QMimeData *next = nextContents();
        // Both URL forms write the single URL list of QMimeData, so the later write replaces the
        // earlier one: after two paths, setting a URL leaves just that URL.
        next->setUrls({url});
        publish(next);
        return YES;
    }
    case Form::Bytes:
        break;
    }
    // Other types are stored as XML, which propertyListForType parses back. The conversion comes
    // before nextContents, so a failure leaves no unpublished QMimeData behind.
    NSData *xml = xmlOf(plist);
    if (!xml) return NO;
    QMimeData *next = nextContents();
    next->setData(xpasteboard::mimeForType(toQString(type)), bytesOf(xml));
    publish(next);
    return YES;
}

// This and setPropertyList call each other without looping: text is finished here, while the URL
// forms are finished there.
BOOL NSPasteboard::setString(const NSString *string, const NSString *type) {
    if (!string || !declares(type)) return NO;
    switch (formOf(type)) {
    case Form::Text: {
        QMimeData *next = nextContents();
        next->setText(toQString(string));
        publish(next);
        return YES;
    }
    case Form::FileURLs:
        // A single string is taken as one path and wrapped in an array, the shape the file names
        // form requires.
        return setPropertyList(NSArray::arrayWithObject(const_cast<NSString *>(string)), type);
    case Form::URLs:
        return setPropertyList(const_cast<NSString *>(string), type);
    case Form::Bytes:
        break;
    }
    QMimeData *next = nextContents();
    next->setData(xpasteboard::mimeForType(toQString(type)), toQString(string).toUtf8());
    publish(next);
    return YES;
}

NSData *NSPasteboard::dataForType(const NSString *type) const {
    const QMimeData *data = contents();
    if (!type || !data) return nullptr;
    switch (formOf(type)) {
    case Form::Text:
        return data->hasText() ? dataOf(data->text().toUtf8()) : nullptr;
    case Form::FileURLs:
    case Form::URLs:
        // The URL forms are handed out as an XML property list, which setData accepts for the same
        // type. A nil list passes through as nil.
        return xmlOf(propertyListForType(type));
    case Form::Bytes:
        break;
    }
    const QString mime = xpasteboard::mimeForType(toQString(type));
    // Testing for the format first keeps stored but empty data, returned as an empty object, apart
    // from a missing format, which gives nil.
    return data->hasFormat(mime) ? dataOf(data->data(mime)) : nullptr;
}

id NSPasteboard::propertyListForType(const NSString *type) const {
    const QMimeData *data = contents();
    if (!type || !data) return nullptr;
    switch (formOf(type)) {
    case Form::Text:
        return stringForType(type);
    case Form::FileURLs:
        return data->hasUrls() ? pathsOf(data->urls()) : nullptr;
    case Form::URLs: {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty()) return nullptr;
        // Only the first URL is returned, as the first element of the array, where urlStringOf
        // looks for it.
        return NSArray::arrayWithObjects(
            {fromQString(QString::fromUtf8(urls.first().toEncoded())), NSString::string()});
    }
    case Form::Bytes:
        break;
    }
    const QString mime = xpasteboard::mimeForType(toQString(type));
    return data->hasFormat(mime) ? plistOf(data->data(mime)) : nullptr;
}

NSString *NSPasteboard::stringForType(const NSString *type) const {
    const QMimeData *data = contents();
    if (!type || !data) return nullptr;
    switch (formOf(type)) {
    case Form::Text:
        return data->hasText() ? fromQString(data->text()) : nullptr;
    case Form::FileURLs: {
        NSArray *paths = XCast<NSArray>(propertyListForType(type));
        // Gives the first path only. Index 0 exists because pathsOf returns nil instead of an
        // empty array.
        return paths ? XCast<NSString>(paths->objectAtIndex(0)) : nullptr;
    }
    case Form::URLs:
        return urlStringOf(propertyListForType(type));
    case Form::Bytes:
        break;
    }
    const QString mime = xpasteboard::mimeForType(toQString(type));
    if (!data->hasFormat(mime)) return nullptr;
    const QByteArray bytes = data->data(mime);
    NSString *s = NSString::alloc()->initWithBytes(bytes.constData(), NSUInteger(bytes.size()), NSUTF8StringEncoding);
    // The string was allocated here, so it is autoreleased to match the other getters, whose
    // results the caller does not own.
    return s ? rt::owned(s).autorelease() : nullptr;
}

// Unlike nextContents, this copies the contents whoever put them there. The caller owns the
// result, which is empty and not null when there are no contents.
QMimeData *NSPasteboard::copyContents() const {
    auto *copy = new QMimeData;
    if (const QMimeData *now = contents())
        for (const QString &format : now->formats())
            copy->setData(format, now->data(format));
    return copy;
}

// Replaces the contents with a copy of data, which stays with the caller; null leaves the
// pasteboard empty. The declarations are cleared, so the setters return NO until types are
// declared again, and types() relies on the MIME formats alone.
void NSPasteboard::takeContents(const QMimeData *data) {
    declared_.clear();
    auto *next = new QMimeData;
    if (data)
        for (const QString &format : data->formats())
            next->setData(format, data->data(format));
    // The copy is finished by now, so data may even be this pasteboard's own current contents,
    // which publishing can destroy.
    publish(next);
    ++changeCount_;
}
