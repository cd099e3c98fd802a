// Malformed and hostile input: null and an error string that says what and
// where, never a crash or a hang.
#include "Support.h"

using namespace plisttest;

namespace {

// Writes the low size bytes of v, highest first: be(0x0102, 2) gives the bytes 01 02. Higher bytes
// are dropped without notice, and size must not exceed 8, as the shift would then reach the width
// of the type.
std::string be(uint64_t v, unsigned size) {
    std::string out;
    // The decrement happens inside the condition, so the unsigned index runs from size - 1 down to
    // 0 without wrapping in the body.
    for (unsigned i = size; i-- > 0;)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A binary property list of the given encoded objects; the trailer's fields
// can be overridden to make it lie.
struct Binary {
    // Already encoded bytes; an object's position here is the number by which references name it.
    std::vector<std::string> objects{};
    // Widths in bytes. refSize only goes into the trailer, so the objects must contain references
    // already written with that width.
    unsigned offsetSize = 1, refSize = 1;
    uint64_t top = 0;
    // A negative value means that the true one is written; any other is stored as it stands.
    int64_t count = -1, table = -1;
    // Pairs of object number and false offset. The number must be below the count of objects, as
    // it indexes the table directly.
    std::vector<std::pair<size_t, uint64_t>> offsetOverrides{};

    // Writes header, objects, offset table and a 32-byte trailer. A single one-byte object sits at
    // offset 8, the table at 9 and the trailer at 10, which makes 42 bytes.
    std::string build() const {
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const std::string &o : objects) {
            offsets.push_back(out.size());
            out += o;
        }
        // Applied once the real offsets are known, so a false entry changes the table but not
        // where the objects lie.
        for (auto [index, value] : offsetOverrides)
            offsets[index] = value;
        uint64_t tableAt = out.size();
        for (uint64_t off : offsets)
            out += be(off, offsetSize);
        out += std::string(6, '\0');
        out += char(offsetSize);
        out += char(refSize);
        out += be(count < 0 ? objects.size() : uint64_t(count), 8);
        out += be(top, 8);
        out += be(table < 0 ? tableAt : uint64_t(table), 8);
        return out;
    }
};

struct Case {
    const char *name;
    std::string bytes;
    const char *expected; // a part of the error text
    // Last and with a default, so that only the rows that need mutable containers have to give it.
    CFOptionFlags mutability = kCFPropertyListImmutable;
};

// Requires both a null result and the expected words somewhere in the error, so a case refused for
// some other reason still fails.
void expectRefused(const Case &c) {
    SCOPED_TRACE(c.name);
    // A reader that would hang on the input is caught by the test's time limit.
    Parsed p = parse(c.bytes, c.mutability);
    EXPECT_FALSE(p.plist);
    EXPECT_NE(p.error.find(c.expected), std::string::npos) << "error: " << p.error;
}

// Repeats open and close depth times around the inside: nested("(", ")", 2, "x") gives "((x))".
std::string nested(const std::string &open, const std::string &close, int depth, const std::string &inside = "") {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inside;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

TEST(HostileInput, XML) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The numbers lie just past the limits: 18446744073709551616 is 2^64, and -9223372036854775809
    // is one below the smallest signed 64-bit value. The date fails because 2023 has no 29
    // February.
    Case cases[] = {
        {"truncated", head + "<dict>\n<key>a</key>", "Unexpected end"},
        {"deep nesting", head + nested("<array>", "</array>", 100000) + "</plist>", "nested too deeply"},
        {"mismatched closing tag", head + "<string>a</strin></plist>", "Closing tag does not match <string>"},
        {"unknown tag", head + "\n\n<foo/></plist>", "unknown tag <foo> on line 5"},
        {"unknown entity", head + "<string>&bogus;</string></plist>", "Unknown entity &bogus;"},
        {"surrogate reference", head + "<string>&#xD800;</string></plist>", "Invalid character reference"},
        {"invalid UTF-8", head + "<string>\xff\xfe</string></plist>", "Invalid UTF-8"},
        {"integer out of range", head + "<integer>18446744073709551616</integer></plist>", "Invalid <integer>"},
        {"negative integer out of range", head + "<integer>-9223372036854775809</integer></plist>",
         "Invalid <integer>"},
        {"not a real", head + "<real>1.5x</real></plist>", "Invalid <real> \"1.5x\""},
        {"bad base64", head + "<data>AA@A</data></plist>", "Invalid base64"},
        {"bad date", head + "<date>2023-02-29T00:00:00Z</date></plist>", "Invalid <date>"},
        {"junk after the end", head + "<true/></plist>junk", "Unexpected content after the end"},
        {"key outside a dictionary", head + "<key>a</key></plist>", "<key> outside a <dict>"},
        {"missing value", head + "<dict><key>a</key></dict></plist>", "Missing value"},
        {"non-key in a dictionary", head + "<dict><string>a</string></dict></plist>", "where a <key> was expected"},
        {"unterminated comment", head + "<!-- never closed", "Unterminated comment"},
        {"empty plist", head + "</plist>", "empty"},
        {"text in a boolean", head + "<true>yes</true></plist>", "must be empty"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-none\"?><plist><true/></plist>", "encoding"},
        {"empty input", "", "empty"},
    };
    for (const Case &c : cases)
        expectRefused(c);
}

TEST(HostileInput, Binary) {
    // A valid list to damage.
    rt::AutoreleasePool pool;
    NSDictionary *sample = NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects({num(1), str("two"), NSNumber::numberWithDouble(3.5)}), str("list"), str("value"),
        str("key"), nullptr);
    rt::Owned<CFDataRef> good(CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(sample),
                                                       kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    std::string valid = bytesOf(good.get());

    Binary offsetOutside{{"\x08"}};
    // The file is 42 bytes long, so offset 240 lies well beyond it and still fits the one-byte
    // table entry.
    offsetOutside.offsetOverrides = {{0, 0xF0}};
    Binary topOutside{{"\x08"}};
    topOutside.top = 5;
    Binary selfCycle{{std::string("\xA1\x00", 2)}};
    // Object 0 refers to 1 and 1 back to 0, so comparing an object with its direct parent wouldn't
    // find the cycle.
    Binary twoCycle{{std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)}};
    // An array whose count follows as an eight-byte integer, 2^63 - 1, with no references behind
    // it. The count must be checked against the file's size before it is used.
    Binary hugeCount{{"\xAF\x13" + be(0x7FFFFFFFFFFFFFFFull, 8)}};
    Binary deep;
    // Object numbers go up to 600 and offsets to 1808, so neither fits in one byte.
    deep.refSize = 2;
    deep.offsetSize = 2;
    for (int i = 0; i < 600; ++i)
        deep.objects.push_back("\xA1" + be(uint64_t(i + 1), 2));
    deep.objects.push_back("\xA0");
    Binary badUTF16{{"\x61" + std::string("\xD8\x00", 2)}};
    // The dictionary's key and value both refer to object 1, an integer, which is valid as a value
    // but not as a key.
    Binary numberKey{{std::string("\xD1\x01\x01", 3), std::string("\x10\x05", 2)}};
    Binary tableTooLong{{"\x08"}};
    // With one-byte offsets the table would run from 9 to 1009, far past the trailer at 10.
    tableTooLong.count = 1000;
    Binary tableOutside{{"\x08"}};
    tableOutside.table = 100000;
    Binary uid{{std::string("\x80\x01", 2)}};
    // A 16-byte integer with the high half first: 5 there means 5 times 2^64, so reading only the
    // low half would wrongly give 0.
    Binary wideInteger{{"\x14" + be(5, 8) + be(0, 8)}};
    Binary refOutside{{std::string("\xA1\x07", 2)}};
    Binary nullObject{{std::string("\x00", 1)}};
    // Announces 64 characters and supplies two. The letters are joined on separately because a and
    // b are hexadecimal digits and would otherwise extend the escape before them.
    Binary stringPastEnd{{"\x5F\x10\x40" + std::string("ab")}};
    // Every level holds two references to the next: 2^40 paths.
    Binary exponential;
    for (int i = 0; i < 40; ++i)
        exponential.objects.push_back("\xA2" + std::string(1, char(i + 1)) + std::string(1, char(i + 1)));
    exponential.objects.push_back("\xA0");

    std::string badVersion = valid;
    // The last digit of the header, which turns "bplist00" into "bplist01" and leaves the rest
    // valid.
    badVersion[7] = '1';
    Case cases[] = {
        {"truncated", valid.substr(0, valid.size() / 2), "binary property list"},
        {"only the header", "bplist00", "too short"},
        {"other version", badVersion, "unsupported version"},
        {"offset outside the file", offsetOutside.build(), "offset table entry 0 points outside the file"},
        {"top object outside", topOutside.build(), "top object 5"},
        {"reference outside", refOutside.build(), "reference to object 7"},
        {"self reference", selfCycle.build(), "reference cycle"},
        {"two-object cycle", twoCycle.build(), "reference cycle"},
        {"huge count", hugeCount.build(), "runs past the end"},
        {"deep nesting", deep.build(), "nested too deeply"},
        {"invalid UTF-16", badUTF16.build(), "invalid UTF-16"},
        {"number as key", numberKey.build(), "key that is not a string"},
        {"offset table past the trailer", tableTooLong.build(), "runs past the trailer"},
        {"offset table outside", tableOutside.build(), "offset table lies outside"},
        {"UID", uid.build(), "UID"},
        {"integer wider than 64 bits", wideInteger.build(), "beyond 64 bits"},
        {"null", nullObject.build(), "null"},
        {"string past the end", stringPastEnd.build(), "runs past the end"},
        {"shared references in mutable containers", exponential.build(), "expand beyond",
         kCFPropertyListMutableContainers},
    };
    for (const Case &c : cases)
        expectRefused(c);

    // Immutable lists share objects, so the same file reads at once.
    Parsed shared = parse(exponential.build(), kCFPropertyListImmutable);
    // The counterpart of the last case: a limit that counted paths instead of objects would
    // wrongly refuse this list.
    EXPECT_TRUE(shared.plist) << shared.error;

    // Every cut of a valid file is refused cleanly.
    for (size_t n = 6; n < valid.size(); ++n) {
        Parsed p = parse(valid.substr(0, n));
        EXPECT_FALSE(p.plist) << n;
        EXPECT_FALSE(p.error.empty()) << n;
    }
}

TEST(HostileInput, Text) {
    // The little-endian byte order mark. Each ASCII character then gets a zero byte after it,
    // which makes it one UTF-16 unit.
    std::string lone = "\xFF\xFE";
    for (char c : std::string("\"a\" = \""))
        lone += std::string(1, c) + '\0';
    // The unit D800 with its low byte first. A quotation mark follows instead of a low surrogate,
    // so the pair is never completed.
    lone += std::string("\x00\xD8", 2);
    for (char c : std::string("\";"))
        lone += std::string(1, c) + '\0';
    Case cases[] = {
        {"unterminated string", "\"a\" = \"open", "Unterminated quoted string starting on line 1"},
        {"escape without digits", "\"a\" = \"\\U\";", "Bad escape"},
        {"octal escape too large", "\"a\" = \"\\400\";", "Bad octal escape"},
        {"unpaired surrogate escape", "\"a\" = \"\\UD800\";", "unpaired surrogate"},
        {"invalid UTF-16", lone, "Invalid UTF-16"},
        {"odd UTF-16", "\xFF\xFE\x41", "odd number of bytes"},
        {"invalid UTF-8", "\"a\" = \"\xC3\x28\";", "Invalid UTF-8 on line 1"},
        {"unterminated comment", "\"a\" = \"b\";\n/* open", "Unterminated comment starting on line 2"},
        {"missing semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";", "Missing ';'"},
        {"missing value", "\"a\" = ;", "Unexpected character ';'"},
        {"missing brace", "{ a = b;", "Missing '}'"},
        {"missing parenthesis", "( a, b", "Missing ')'"},
        {"bad array separator", "( a b )", "expected ',' or ')'"},
        {"odd hex digits", "<abc>", "Odd number of hexadecimal digits"},
        {"not hex", "<zz>", "hexadecimal digit"},
        {"deep nesting", nested("(", ")", 100000), "nested too deeply"},
        {"junk after the end", "(a, b) c", "after the end of the property list"},
        {"stray character", "\"a\" = \"b\";\n\n# c", "Unexpected character '#'"},
        {"where on a later line", "\"a\" = \"b\";\n\"c\" = \"d\";\n\"e\" = \"f\"\n", "line 3"},
    };
    for (const Case &c : cases)
        expectRefused(c);
}

} // namespace
