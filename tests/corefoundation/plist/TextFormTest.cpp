// The text form: strings files and old-style property lists, in UTF-8 and
// UTF-16.
#include "Support.h"

using namespace plisttest;

namespace {

class TextForm : public ::testing::Test {
  protected:
    // Made before each test body and destroyed after it, so autoreleased strings and lists stay
    // valid for the whole test.
    rt::AutoreleasePool pool;
};

// Builds the bytes by shifting, so the result does not depend on the byte order of the host. 'A'
// (0x0041) becomes 00 41 in big-endian and 41 00 in little-endian form. Characters beyond 16 bits
// are already two units in `units`.
std::string utf16(const std::u16string &units, bool bigEndian, bool bom) {
    std::string out;
    auto put = [&](char16_t c) {
        if (bigEndian) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        } else {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
    };
    // The mark passes through the same function as the text, so it comes out as FE FF or FF FE to
    // match the chosen order.
    if (bom) put(0xFEFF);
    for (char16_t c : units)
        put(c);
    return out;
}

// Gives null when the parse failed, the top level is no dictionary, the key is absent or its value
// is no string.
NSString *valueOf(const Parsed &p, const char *key) {
    const NSDictionary *d = XCast<NSDictionary>(p.plist.get());
    return d ? XCast<NSString>(d->objectForKey(str(key))) : nullptr;
}

// Each line tries one piece of the syntax: both comment styles, quoted and bare words, a key
// without a value, escapes and single quotes. The doubled backslashes leave the escapes for the
// parser to decode. There, octal \101 is 65, 'A', and \351 is 233, which is é in Latin-1.
const char16_t kStrings[] = u"/* Title of the alert */\n"
                            u"\"IDS_UI_PRDMSG_TITLE_INFO\" = \"Information\";\n"
                            u"// the buttons\n"
                            u"\"IDS_UI_BUTTON_YES\" = \"Oui, déjà\";\n"
                            u"IDS_UI_BUTTON_NO = Non;\n"
                            u"\"VER\";\n"
                            u"\"Escapes\" = \"tab\\there\\n\\\"q\\\" \\\\ \\U00e9\\u263A \\101\\351\";\n"
                            u"'single' = 'it';\n";

TEST_F(TextForm, StringsFilesInEveryEncoding) {
    std::u16string text(kStrings);
    // The UTF-8 form is derived from the same UTF-16 text, so all six cases hold the same table
    // and can share one set of expectations.
    std::string asUTF8 = NSString::make(text)->utf8();
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", asUTF8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + asUTF8},
        {"UTF-16LE with BOM", utf16(text, false, true)},
        {"UTF-16BE with BOM", utf16(text, true, true)},
        {"UTF-16LE without BOM", utf16(text, false, false)},
        {"UTF-16BE without BOM", utf16(text, true, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.bytes);
        // The cast fails both for a failed parse and for a result of another kind. The static_cast
        // on the next line depends on this check.
        ASSERT_TRUE(XCast<NSDictionary>(p.plist.get())) << p.error;
        // The six keys are the title, the two buttons, VER, Escapes and single. The comments add
        // no entries.
        EXPECT_EQ(static_cast<NSDictionary *>(p.plist.get())->count(), 6u);
        EXPECT_EQ(valueOf(p, "IDS_UI_PRDMSG_TITLE_INFO")->utf8(), "Information");
        EXPECT_EQ(valueOf(p, "IDS_UI_BUTTON_YES")->utf8(), "Oui, déjà");
        EXPECT_EQ(valueOf(p, "IDS_UI_BUTTON_NO")->utf8(), "Non");
        EXPECT_EQ(valueOf(p, "VER")->utf8(), "VER"); // "key"; means key = key
        // Octal escapes name bytes (above 127: Latin-1).
        EXPECT_EQ(valueOf(p, "Escapes")->utf8(), "tab\there\n\"q\" \\ é☺ Aé");
    }
    // Without a byte-order mark, text that is not all Latin.
    for (bool bigEndian : {false, true}) {
        // The ideographs have no zero byte, so only the quotes, blanks, '=', ';' and line end
        // still show the zero high byte that marks the byte order of Latin text.
        Parsed cjk = parse(utf16(u"\"名前\" = \"値\";\n", bigEndian, false));
        ASSERT_TRUE(cjk.plist) << cjk.error;
        EXPECT_EQ(valueOf(cjk, "名前")->utf8(), "値");
    }
    // Two strings side by side are no value.
    Parsed adjacent = parse("'single' = 'it''s';");
    // The doubled quote is not an escape: the value ends after 'it', and 's' then stands where a
    // ';' is due. The error must say so.
    EXPECT_FALSE(adjacent.plist);
    EXPECT_NE(adjacent.error.find("Missing ';'"), std::string::npos) << adjacent.error;
}

TEST_F(TextForm, OldStylePropertyLists) {
    // Mixes bare words, a path with slashes, nested lists and dictionaries, empty ones, and data
    // with blanks between the hex digits.
    Parsed p = parse("{\n"
                     "  name = \"Example App\";\n"
                     "  path = /Applications/Example.app;\n"
                     "  list = ( one, \"two\", (nested), {}, );\n"
                     "  empty = ();\n"
                     "  bytes = <0fbd 7777 FF>;\n"
                     "  inner = { a = b; };\n"
                     "}\n");
    ASSERT_TRUE(p.plist) << p.error;
    NSDictionary *d = XCast<NSDictionary>(p.plist.get());
    // Slashes and the dot belong to a bare word, so the path needs no quotes.
    EXPECT_EQ(static_cast<NSString *>(d->objectForKey(str("path")))->utf8(), "/Applications/Example.app");
    NSArray *list = XCast<NSArray>(d->objectForKey(str("list")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 4u); // the trailing comma adds nothing
    EXPECT_TRUE(XCast<NSArray>(list->objectAtIndex(2)));
    EXPECT_TRUE(XCast<NSDictionary>(list->objectAtIndex(3)));
    EXPECT_EQ(XCast<NSArray>(d->objectForKey(str("empty")))->count(), 0u);
    NSData *bytes = XCast<NSData>(d->objectForKey(str("bytes")));
    ASSERT_TRUE(bytes);
    // The blanks between the groups are skipped and both letter cases are accepted, giving five
    // bytes. The expected literal holds no zero byte, so its length is read correctly.
    EXPECT_EQ(std::string(static_cast<const char *>(bytes->bytes()), bytes->length()), "\x0f\xbd\x77\x77\xff");

    // Top-level values other than dictionaries.
    Parsed array = parse("(a, b)");
    ASSERT_TRUE(XCast<NSArray>(array.plist.get())) << array.error;
    // Blanks before the value and a comment after it must not count as extra content.
    Parsed string = parse("  \"just a string\"  // comment");
    ASSERT_TRUE(XCast<NSString>(string.plist.get())) << string.error;
    EXPECT_EQ(static_cast<NSString *>(string.plist.get())->utf8(), "just a string");
    // Data opens with '<' just as XML does, so the parser has to look further than the first
    // character to choose the form.
    Parsed data = parse("<00ff>");
    EXPECT_TRUE(XCast<NSData>(data.plist.get())) << data.error;

    // A strings file with nothing in it is an empty table.
    Parsed empty = parse("/* no entries */\n\n");
    ASSERT_TRUE(XCast<NSDictionary>(empty.plist.get())) << empty.error;
    EXPECT_EQ(static_cast<NSDictionary *>(empty.plist.get())->count(), 0u);
}

TEST_F(TextForm, XMLInOtherEncodingsIsStillXML) {
    std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist><string>Grüße</string></plist>";
    for (bool bigEndian : {false, true}) {
        rt::Owned<CFDataRef> data(makeData(utf16(xml, bigEndian, true)));
        // Starts at 0 so that the check below proves the call wrote the format.
        CFPropertyListFormat format = 0;
        rt::Owned<CFPropertyListRef> p(
            CFPropertyListCreateWithData(kCFAllocatorDefault, data.get(), 0, &format, nullptr));
        // XCast gives null for any other kind, so this confirms a string before the text is read.
        ASSERT_TRUE(XCast<NSString>(XBridge<NSObject>(p.get())));
        EXPECT_EQ(XBridge<NSString>(p.get())->utf8(), "Grüße");
        EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    }
    // FC and DF are ü and ß in ISO-8859-1 but do not form valid UTF-8, so the text is right only
    // if the declared encoding is obeyed. The literal is split before the "e", which would
    // otherwise be read as another hex digit of \xDF.
    Parsed latin1 = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>Gr\xFC\xDF"
                          "e</string></plist>");
    ASSERT_TRUE(XCast<NSString>(latin1.plist.get())) << latin1.error;
    EXPECT_EQ(static_cast<NSString *>(latin1.plist.get())->utf8(), "Grüße");
}

TEST_F(TextForm, RoundTripsWithPlistlibAsStringsTable) {
    // A strings file in UTF-16 as the platform's tools write them, and the
    // same table through our XML writer read back by plistlib.
    TempDir dir;
    // The emoji takes a surrogate pair in UTF-16 and four bytes in UTF-8, so the table tests that
    // conversion as well.
    std::u16string text = u"\"greeting\" = \"Grüß dich 👋\";\n\"count\" = \"3\";\n";
    Parsed p = parse(utf16(text, false, true));
    ASSERT_TRUE(p.plist) << p.error;
    rt::Owned<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(p.plist.get())));
    ASSERT_TRUE(xml);
    writeBytes(dir / "table.plist", bytesOf(xml.get()));
    std::string out;
    // The Python assert makes the script exit with an error when the table differs, and `out` then
    // shows what was read. "count" must come back as the string "3", because the text form has no
    // number type. The path is quoted here because runPython does not quote arguments.
    ASSERT_EQ(runPython(dir, R"(import plistlib,sys
d = plistlib.load(open(sys.argv[1], "rb"))
assert d == {"greeting": "Grüß dich 👋", "count": "3"}, d
print("ok"))",
                        "'" + dir / "table.plist" + "'", &out),
              0)
        << out;
}

} // namespace
