// Pasteboards: declared types, data, strings and property lists on the
// clipboard and on private pasteboards, and the flavour table shared with the
// Scrap Manager.
#include <AppKit/AppKit.h>
#include <Carbon/Scrap.h>
#include <CoreFoundation/CFPropertyList.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks NSPasteboard from three sides: through its own methods, through Qt's clipboard and
// through the Scrap Manager. Tests on the general pasteboard write on one side and read on
// another, which shows that all of them share one clipboard. Named pasteboards serve where the
// rules for declaring and reading are tested without it. Types must be declared before data is
// set, and a new owner of the clipboard ends what was declared earlier.
NSString *str(const char *s) { return NSString::stringWithUTF8String(s); }

// A null string becomes "<nil>", so a missing value shows up as a failed comparison and not as a
// crash.
std::string utf8(const NSString *s) { return s ? s->UTF8String() : "<nil>"; }

std::string bytes(const NSData *d) {
    // Built from the length, so zero bytes inside the data are kept.
    return d ? std::string(static_cast<const char *>(d->bytes()), d->length()) : "<nil>";
}

class Pasteboard : public ::testing::Test {
  protected:
    // The Qt clipboard needs a running application object, so this comes before any use of a
    // pasteboard.
    void SetUp() override { ASSERT_TRUE(NSApplicationLoad()); }
    rt::AutoreleasePool pool;
};

TEST_F(Pasteboard, SharedByNameAndTheGeneralOneIsTheClipboard) {
    // Compares pointers: asking twice for one name gives the same object.
    EXPECT_EQ(NSPasteboard::generalPasteboard(), NSPasteboard::pasteboardWithName(NSGeneralPboard));
    EXPECT_EQ(NSPasteboard::pasteboardWithName(NSDragPboard), NSPasteboard::pasteboardWithName(NSDragPboard));
    EXPECT_NE(NSPasteboard::pasteboardWithName(NSDragPboard), NSPasteboard::generalPasteboard());
    EXPECT_EQ(NSPasteboard::pasteboardWithName(nullptr), nullptr);

    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    const NSInteger before = pb->changeCount();
    // declareTypes returns the new change count, which must be higher than the one read before.
    EXPECT_GT(pb->declareTypes(NSArray::arrayWithObject(NSStringPboardType), nullptr), before);
    ASSERT_TRUE(pb->setString(str("caf\u00e9"), NSStringPboardType));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "caf\u00e9");

    const NSInteger declared = pb->changeCount();
    ASSERT_TRUE(pb->setString(str("again"), NSStringPboardType));
    EXPECT_EQ(pb->changeCount(), declared) << "writing what was declared is no change of owner";

    // What another program puts on the clipboard is what the pasteboard holds.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    // No pasteboard method was called in between; the count follows a change made directly on Qt's
    // clipboard.
    EXPECT_GT(pb->changeCount(), declared);
    EXPECT_EQ(utf8(pb->stringForType(NSStringPboardType)), "from elsewhere");
    EXPECT_EQ(pb->types()->count(), 1u);
    EXPECT_FALSE(pb->setString(str("stale"), NSStringPboardType)) << "types declared before are gone";
}

TEST_F(Pasteboard, WritingNeedsADeclaredType) {
    NSPasteboard *pb = NSPasteboard::pasteboardWithName(str("test declared"));
    pb->declareTypes(NSArray::arrayWithObject(NSRTFPboardType), nullptr);
    EXPECT_FALSE(pb->setString(str("x"), NSStringPboardType));
    // The type is declared here, so it is the null data that is refused.
    EXPECT_FALSE(pb->setData(nullptr, NSRTFPboardType));
    EXPECT_EQ(pb->stringForType(NSStringPboardType), nullptr);
    // A declared type without data is listed but gives nothing.
    EXPECT_TRUE(pb->types()->containsObject(NSRTFPboardType));
    EXPECT_EQ(pb->dataForType(NSRTFPboardType), nullptr);

    // Adds to the declared types, where declareTypes would replace them.
    pb->addTypes(NSArray::arrayWithObject(NSStringPboardType), nullptr);
    EXPECT_TRUE(pb->setString(str("x"), NSStringPboardType));
    // TIFF is asked for first but is not on the pasteboard, so the next type in the list is the
    // answer.
    EXPECT_EQ(utf8(pb->availableTypeFromArray(NSArray::arrayWithObjects({NSTIFFPboardType, NSStringPboardType}))),
              "NSStringPboardType");
    EXPECT_EQ(pb->availableTypeFromArray(NSArray::arrayWithObject(NSTIFFPboardType)), nullptr);
    // Declaring again empties it.
    pb->declareTypes(NSArray::arrayWithObject(NSTIFFPboardType), nullptr);
    EXPECT_EQ(pb->stringForType(NSStringPboardType), nullptr);
    EXPECT_FALSE(pb->types()->containsObject(NSStringPboardType));
}

TEST_F(Pasteboard, TypesTravelAsTheirMimeTypes) {
    struct Case {
        NSString *type;
        const char *mime;
    };
    // Well-known types have standard MIME names. Other names get a prefix and are percent-encoded,
    // so the space becomes %20. A scrap flavour type keeps its number as eight hex digits in lower
    // case.
    const Case cases[] = {
        {NSRTFPboardType, "text/rtf"},
        {NSTIFFPboardType, "image/tiff"},
        {NSHTMLPboardType, "text/html"},
        {NSPDFPboardType, "application/pdf"},
        {str("com.example.private type"), "application/x-nspasteboard-com.example.private%20type"},
        {str("CorePasteboardFlavorType 0x58595A57"), "application/x-scrap-flavor-58595a57"},
    };
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    for (const Case &c : cases) {
        pb->declareTypes(NSArray::arrayWithObject(c.type), nullptr);
        // Three bytes: 1, 2 and the letter z, which is no hex digit and so ends the second escape.
        ASSERT_TRUE(pb->setData(NSData::dataWithBytes("\x01\x02z", 3), c.type)) << utf8(c.type);
        const QMimeData *held = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(held->hasFormat(QString::fromLatin1(c.mime))) << held->formats().join(',').toStdString();
        EXPECT_EQ(bytes(pb->dataForType(c.type)), "\x01\x02z") << utf8(c.type);

        // Read back by type from MIME data that another program made.
        auto *other = new QMimeData;
        other->setData(QString::fromLatin1(c.mime), QByteArray("abc"));
        QGuiApplication::clipboard()->setMimeData(other);
        EXPECT_TRUE(pb->types()->containsObject(c.type)) << utf8(c.type);
        EXPECT_EQ(utf8(pb->stringForType(c.type)), "abc") << utf8(c.type);
    }
}

TEST_F(Pasteboard, FileNamesAndUrlsAreUriLists) {
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    pb->declareTypes(NSArray::arrayWithObject(NSFilenamesPboardType), nullptr);
    ASSERT_TRUE(
        pb->setPropertyList(NSArray::arrayWithObjects({str("/tmp/a b"), str("/tmp/c")}), NSFilenamesPboardType));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    // The space comes back intact, although a URL has to carry it in encoded form.
    EXPECT_EQ(urls[0].toLocalFile().toStdString(), "/tmp/a b");
    NSArray *paths = XCast<NSArray>(pb->propertyListForType(NSFilenamesPboardType));
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->count(), 2u);
    EXPECT_EQ(utf8(XCast<NSString>(paths->objectAtIndex(1))), "/tmp/c");
    // The data of the file names is their property list.
    NSData *xml = pb->dataForType(NSFilenamesPboardType);
    ASSERT_NE(xml, nullptr);
    // The Create function returns a reference that the caller must release; Owned does so at the
    // end of the scope.
    rt::Owned<CFPropertyListRef> back(
        CFPropertyListCreateWithData(nullptr, XToCF<CFDataRef>(xml), kCFPropertyListImmutable, nullptr, nullptr));
    EXPECT_TRUE(XBridge<NSObject>(back.get())->isEqual(paths));
    // Local files are also URLs; a web address is not a file name.
    EXPECT_TRUE(pb->types()->containsObject(NSURLPboardType));

    auto *web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.org/x"))});
    QGuiApplication::clipboard()->setMimeData(web);
    EXPECT_FALSE(pb->types()->containsObject(NSFilenamesPboardType));
    EXPECT_EQ(pb->propertyListForType(NSFilenamesPboardType), nullptr);
    EXPECT_EQ(utf8(pb->stringForType(NSURLPboardType)), "https://example.org/x");
    NSArray *urlList = XCast<NSArray>(pb->propertyListForType(NSURLPboardType));
    ASSERT_NE(urlList, nullptr);
    // One address still reads back as two entries, so the count is not the number of URLs.
    EXPECT_EQ(urlList->count(), 2u);

    pb->declareTypes(NSArray::arrayWithObject(NSURLPboardType), nullptr);
    // Spaces and a percent sign without digits make this no valid URL, so the type being declared
    // is not enough.
    EXPECT_FALSE(pb->setString(str("not a url with spaces%"), NSURLPboardType));
    EXPECT_TRUE(pb->setString(str("https://example.org/y"), NSURLPboardType));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().value(0).toString().toStdString(),
              "https://example.org/y");
}

TEST_F(Pasteboard, PropertyListsOfOtherTypesAreTheirXml) {
    NSPasteboard *pb = NSPasteboard::pasteboardWithName(str("test plist"));
    NSString *type = str("XRowsPboardType");
    pb->declareTypes(NSArray::arrayWithObject(type), nullptr);
    NSDictionary *rows = NSDictionary::dictionaryWithObject(NSArray::arrayWithObject(str("2")), str("rows"));
    ASSERT_TRUE(pb->setPropertyList(rows, type));
    EXPECT_TRUE(XBridge<NSObject>(pb->propertyListForType(type))->isEqual(rows));
    // The list is stored as XML text, so readers of the plain data see the markup.
    EXPECT_NE(bytes(pb->dataForType(type)).find("<plist"), std::string::npos);
    EXPECT_FALSE(pb->setPropertyList(pb, type)) << "not a property list";

    // Bytes that are no property list read as none.
    ASSERT_TRUE(pb->setData(NSData::dataWithBytes("<plist><dict><key>", 18), type));
    // The 18 bytes stop after an opening key tag. setData takes them unchecked; the fault in the
    // XML shows when they are read as a list, and the result is null.
    EXPECT_EQ(pb->propertyListForType(type), nullptr);
    EXPECT_EQ(pb->stringForType(NSStringPboardType), nullptr);
}

TEST_F(Pasteboard, TheScrapManagerReadsAndWritesTheSameTypes) {
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    pb->declareTypes(NSArray::arrayWithObjects({NSStringPboardType, NSRTFPboardType}), nullptr);
    ASSERT_TRUE(pb->setString(str("plain"), NSStringPboardType));
    ASSERT_TRUE(pb->setData(NSData::dataWithBytes("{\\rtf1}", 7), NSRTFPboardType));
    ScrapRef scrap = nullptr;
    ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
    char buffer[16] = {};
    // Holds the room in the buffer on the way in and the size of the data on the way out. It is
    // set again before the second call, because the first leaves 7 in it.
    Size n = sizeof buffer;
    ASSERT_EQ(GetScrapFlavorData(scrap, XFourCC("RTF "), &n, buffer), noErr);
    EXPECT_EQ(std::string(buffer, size_t(n)), "{\\rtf1}");
    n = sizeof buffer;
    // The string set as NSStringPboardType can be read under the "utf8" flavour.
    ASSERT_EQ(GetScrapFlavorData(scrap, XFourCC("utf8"), &n, buffer), noErr);
    EXPECT_EQ(std::string(buffer, size_t(n)), "plain");

    ASSERT_EQ(ClearCurrentScrap(), noErr);
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("XYZW"), 0, 3, "xyz"), noErr);
    // A flavour without a type of its own is named after its code in hex: X, Y, Z, W are 58, 59,
    // 5A, 57.
    NSString *flavorType = str("CorePasteboardFlavorType 0x58595A57");
    EXPECT_TRUE(pb->types()->containsObject(flavorType));
    EXPECT_EQ(bytes(pb->dataForType(flavorType)), "xyz");
    // Clearing the scrap also removed the string set through the pasteboard.
    EXPECT_EQ(pb->dataForType(NSStringPboardType), nullptr);
}

} // namespace
