// Round trips with python3's plistlib, both ways, in XML and binary.
#include "Support.h"

#include <cmath>
#include <ctime>

using namespace plisttest;

namespace {

// The same property list as EXPECTED in the script below.
const char *kScript = R"PY(
import datetime, plistlib, sys

EXPECTED = {
    "ascii": "hello",
    "unicode": "Grüße – 日本語 🎉",
    "markup": "<tag> & \"quotes\" 'apos' ]]>",
    "empty_string": "",
    "int_max": 2**63 - 1,
    "int_min": -2**63,
    "uint_max": 2**64 - 1,
    "zero": 0,
    "minus_one": -1,
    "byte": 255,
    "short": 65535,
    "word": 4294967295,
    "pi": 3.141592653589793,
    "tenth": 0.1,
    "tiny": 5e-324,
    "huge": 1.7976931348623157e308,
    "negative_real": -2.5,
    "integral_real": 2.0,
    "yes": True,
    "no": False,
    "date": datetime.datetime(2024, 2, 29, 12, 34, 56),
    "early_date": datetime.datetime(1901, 12, 13, 20, 45, 52),
    "late_date": datetime.datetime(2100, 1, 1, 0, 0, 0),
    "data": bytes(range(256)),
    "empty_data": b"",
    "nested": {"list": [1, "two", [3.5, {"four": []}]], "inner": {"deeper": {"deepest": "x"}}},
    "empty_array": [],
    "empty_dict": {},
}

def same(a, b, path="/"):
    if type(a) is not type(b):
        return "%s: %s against %s" % (path, type(a).__name__, type(b).__name__)
    if isinstance(a, dict):
        if sorted(a) != sorted(b):
            return "%s: keys %s against %s" % (path, sorted(a), sorted(b))
        for k in a:
            r = same(a[k], b[k], path + k + "/")
            if r:
                return r
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: lengths differ" % path
        for i, (x, y) in enumerate(zip(a, b)):
            r = same(x, y, path + str(i) + "/")
            if r:
                return r
        return None
    return None if a == b else "%s: %r against %r" % (path, a, b)

mode = sys.argv[1]
if mode == "write":
    with open(sys.argv[2], "wb") as f:
        plistlib.dump(EXPECTED, f, fmt=plistlib.FMT_XML)
    with open(sys.argv[3], "wb") as f:
        plistlib.dump(EXPECTED, f, fmt=plistlib.FMT_BINARY)
elif mode == "check":
    with open(sys.argv[2], "rb") as f:
        got = plistlib.load(f)
    problem = same(EXPECTED, got)
    if problem:
        print(problem)
        sys.exit(1)
elif mode == "dump":
    with open(sys.argv[2], "rb") as f:
        got = plistlib.load(f)
    print(repr(got))
)PY";

// Turns a UTC calendar date into seconds since 2001-01-01. For example, 2024-02-29 12:34:56 is
// 8459 days and 45296 seconds after it, which gives 730902896. Dates before 2001 come out
// negative.
double referenceSeconds(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024 and February go in as 124 and 1.
    // The day of the month counts from 1 and stays as it is.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm() reads the fields as UTC; mktime() would shift the result by the time zone of the
    // machine. Its count starts in 1970, so the distance to 2001 is taken off.
    return double(timegm(&tm)) - NSTimeIntervalSince1970;
}

// Must hold the same keys, values and number types as EXPECTED in the script. An entry changed on
// one side only fails both plistlib tests.
NSDictionary *expected() {
    std::vector<uint8_t> all(256);
    // The same 256 bytes as bytes(range(256)) in the script, each value once and in order.
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    // Built from the inside out: this is the [3.5, {"four": []}] at the end of the script's nested
    // list.
    NSArray *inner = NSArray::arrayWithObjects(
        {NSNumber::numberWithDouble(3.5), NSDictionary::dictionaryWithObject(NSArray::array(), str("four"))});
    NSDictionary *nested = NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects({num(1), str("two"), inner}), str("list"),
        NSDictionary::dictionaryWithObject(NSDictionary::dictionaryWithObject(str("x"), str("deepest")), str("deeper")),
        str("inner"), nullptr);
    // Each object comes before its key, and the first null ends the list, so a null value in the
    // middle would silently cut off the rest. uint_max uses the unsigned constructor because 2**64
    // - 1 doesn't fit an int64_t.
    return NSDictionary::dictionaryWithObjectsAndKeys(
        str("hello"), str("ascii"), str("Grüße – 日本語 🎉"), str("unicode"), str("<tag> & \"quotes\" 'apos' ]]>"),
        str("markup"), str(""), str("empty_string"), num(INT64_MAX), str("int_max"), num(INT64_MIN), str("int_min"),
        NSNumber::numberWithUnsignedLongLong(UINT64_MAX), str("uint_max"), num(0), str("zero"), num(-1),
        str("minus_one"), num(255), str("byte"), num(65535), str("short"), num(4294967295LL), str("word"),
        NSNumber::numberWithDouble(3.141592653589793), str("pi"), NSNumber::numberWithDouble(0.1), str("tenth"),
        NSNumber::numberWithDouble(5e-324), str("tiny"), NSNumber::numberWithDouble(1.7976931348623157e308),
        str("huge"), NSNumber::numberWithDouble(-2.5), str("negative_real"), NSNumber::numberWithDouble(2.0),
        str("integral_real"), NSNumber::numberWithBool(YES), str("yes"), NSNumber::numberWithBool(NO), str("no"),
        NSDate::dateWithTimeIntervalSinceReferenceDate(referenceSeconds(2024, 2, 29, 12, 34, 56)), str("date"),
        NSDate::dateWithTimeIntervalSinceReferenceDate(referenceSeconds(1901, 12, 13, 20, 45, 52)), str("early_date"),
        NSDate::dateWithTimeIntervalSinceReferenceDate(referenceSeconds(2100, 1, 1, 0, 0, 0)), str("late_date"),
        NSData::make(all).autorelease(), str("data"), NSData::data(), str("empty_data"), nested, str("nested"),
        NSArray::array(), str("empty_array"), NSDictionary::dictionary(), str("empty_dict"), nullptr);
}

class RoundTrip : public ::testing::Test {
  protected:
    rt::AutoreleasePool pool;
    // A directory for the files exchanged with Python; each test gets its own through the fixture.
    TempDir dir;
};

TEST_F(RoundTrip, ReadsWhatPlistlibWrites) {
    // The operator / binds tighter than +, so each path is joined before the text around it is
    // added. The single quotes keep a path with spaces as one argument. A failure stops the test,
    // since there would be no files to read.
    ASSERT_EQ(runPython(dir, kScript, "write '" + dir / "py.xml" + "' '" + dir / "py.bin" + "'"), 0);
    for (const char *name : {"py.xml", "py.bin"}) {
        SCOPED_TRACE(name);
        Parsed p = parse(readBytes(dir / name));
        ASSERT_TRUE(p.plist) << p.error;
        // Receives the place of the first difference, so that a failure names the value and not
        // just the file.
        std::string where;
        EXPECT_TRUE(sameValue(expected(), p.plist.get(), where)) << where;
    }
}

TEST_F(RoundTrip, PlistlibReadsWhatWeWrite) {
    NSDictionary *plist = expected();
    for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format);
        rt::Owned<CFDataRef> data(
            CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(plist), format, 0, nullptr));
        ASSERT_TRUE(data);
        // Both rounds use this name; the second overwrites the first, which is done with by then.
        std::string file = dir / "ours.plist";
        writeBytes(file, bytesOf(data.get()));
        // The script exits with 1 and prints the first difference. It compares types before
        // values, because in Python True == 1 and 2 == 2.0 hold and a Boolean written as an
        // integer would pass unnoticed.
        EXPECT_EQ(runPython(dir, kScript, "check '" + file + "'"), 0);
        // And back through our own reader.
        Parsed p = parse(bytesOf(data.get()));
        ASSERT_TRUE(p.plist) << p.error;
        std::string where;
        EXPECT_TRUE(sameValue(plist, p.plist.get(), where)) << where;
    }
}

TEST_F(RoundTrip, XMLKeepsCarriageReturnsAndSpecialReals) {
    // plistlib turns a raw carriage return into a line feed; the writer
    // escapes it so that it survives.
    NSDictionary *plist = NSDictionary::dictionaryWithObjectsAndKeys(
        str("a\r\nb\rc"), str("text"), NSNumber::numberWithDouble(HUGE_VAL), str("inf"),
        NSNumber::numberWithDouble(-HUGE_VAL), str("ninf"), nullptr);
    // A conforming XML parser turns "\r\n" and a lone "\r" into "\n" before it hands out text, but
    // leaves a character reference alone. Without the escape, "a\r\nb\rc" would come back as
    // "a\nb\nc".
    rt::Owned<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(plist)));
    ASSERT_TRUE(xml);
    std::string file = dir / "cr.plist";
    writeBytes(file, bytesOf(xml.get()));
    std::string out;
    ASSERT_EQ(runPython(dir, kScript, "dump '" + file + "'", &out), 0) << out;
    // repr() prints a carriage return as a backslash and an r, so the search text doubles its
    // backslashes to match those two characters.
    EXPECT_NE(out.find("'a\\r\\nb\\rc'"), std::string::npos) << out;
    // Python prints infinity as a bare inf, so these two lines also show that the values arrived
    // as floats and not as strings, which would have quotes.
    EXPECT_NE(out.find("'inf': inf"), std::string::npos) << out;
    EXPECT_NE(out.find("'ninf': -inf"), std::string::npos) << out;

    // The same bytes through our own reader, which has to resolve the escapes in the same way.
    Parsed back = parse(bytesOf(xml.get()));
    ASSERT_TRUE(back.plist);
    NSDictionary *d = XCast<NSDictionary>(back.plist.get());
    EXPECT_TRUE(static_cast<NSString *>(d->objectForKey(str("text")))->isEqualToString(str("a\r\nb\rc")));
    EXPECT_EQ(static_cast<NSNumber *>(d->objectForKey(str("ninf")))->doubleValue(), -HUGE_VAL);

    // NaN survives our own round trips in both forms.
    for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        // Here the number is the whole list, without a container around it. NaN is unequal to
        // itself, so the result is tested with isnan() and not by comparison.
        NSNumber *nan = NSNumber::numberWithDouble(std::nan(""));
        rt::Owned<CFDataRef> data(
            CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(nan), format, 0, nullptr));
        Parsed p = parse(bytesOf(data.get()));
        ASSERT_TRUE(XCast<NSNumber>(p.plist.get())) << p.error;
        EXPECT_TRUE(std::isnan(static_cast<NSNumber *>(p.plist.get())->doubleValue()));
    }
}

TEST_F(RoundTrip, XMLOutputHasThePlatformsLayout) {
    // The keys are given in the order b, a, c, d, but the expected text has them sorted, so the
    // output doesn't depend on the order in a hash table. The data passes its length because its
    // first byte is zero and would end a C string.
    NSDictionary *plist = NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects({num(-7), NSNumber::numberWithDouble(0.1), NSNumber::numberWithBool(YES)}), str("b"),
        NSDate::dateWithTimeIntervalSinceReferenceDate(0), str("a"), NSData::dataWithBytes("\x00\x01\x02", 3), str("c"),
        NSArray::array(), str("d"), nullptr);
    rt::Owned<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(plist)));
    ASSERT_TRUE(xml);
    // Compares the whole text, so each tab and line feed counts. The top dictionary isn't indented
    // under plist, the base64 line AAEC (bytes 0, 1, 2) stands level with its data tag, and the
    // empty array is a single tag.
    EXPECT_EQ(bytesOf(xml.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n"
                                  "<dict>\n"
                                  "\t<key>a</key>\n"
                                  "\t<date>2001-01-01T00:00:00Z</date>\n"
                                  "\t<key>b</key>\n"
                                  "\t<array>\n"
                                  "\t\t<integer>-7</integer>\n"
                                  "\t\t<real>0.1</real>\n"
                                  "\t\t<true/>\n"
                                  "\t</array>\n"
                                  "\t<key>c</key>\n"
                                  "\t<data>\n"
                                  "\tAAEC\n"
                                  "\t</data>\n"
                                  "\t<key>d</key>\n"
                                  "\t<array/>\n"
                                  "</dict>\n"
                                  "</plist>\n");
}

TEST_F(RoundTrip, BinaryFormIsReportedAndLargeCountsRoundTrip) {
    // Containers and strings longer than 14 entries use the extended length,
    // and more than 255 objects need two-byte references.
    NSMutableArray *big = NSMutableArray::array();
    // The 70000 numbers are all different, so equal values can't be merged to fewer objects. That
    // is more than 65535, so two bytes no longer suffice for a reference either.
    for (int i = 0; i < 70000; ++i)
        big->addObject(num(i));
    // A length of 300 is over 14 and also over 255, so the extended length itself takes more than
    // one byte.
    big->addObject(str(std::string(300, 'x').c_str()));
    rt::Owned<CFDataRef> bin(CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(big),
                                                      kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    ASSERT_TRUE(bin);
    // Starts as 0, which is none of the formats, so the check below proves that the reader stored
    // the one it found.
    CFPropertyListFormat format = 0;
    rt::Owned<CFPropertyListRef> back(
        CFPropertyListCreateWithData(kCFAllocatorDefault, bin.get(), 0, &format, nullptr));
    EXPECT_EQ(format, kCFPropertyListBinaryFormat_v1_0);
    std::string where;
    EXPECT_TRUE(sameValue(big, XBridge<NSObject>(back.get()), where)) << where;

    std::string file = dir / "big.bin";
    // Our own reader could share a mistake with the writer, so plistlib reads the same bytes as
    // well.
    writeBytes(file, bytesOf(bin.get()));
    std::string out;
    ASSERT_EQ(runPython(dir, R"(import plistlib,sys
v = plistlib.load(open(sys.argv[1], "rb"))
print(len(v), v[69999], len(v[-1])))",
                        "'" + file + "'", &out),
              0);
    // The count is 70000 numbers plus the string. Index 69999 is the last number and equals its
    // index, which shows that late references still point to the right object; 300 is the length
    // of the string.
    EXPECT_EQ(out, "70001 69999 300\n");
}

} // namespace

namespace {

// Covers input that the writer tests don't produce: repeated and empty keys, hexadecimal and
// padded integers, CDATA, character references and a shortened date.
TEST(XMLReader, RepeatedAndEmptyKeysAndLenientForms) {
    rt::AutoreleasePool pool;
    Parsed p = parse("<plist><dict><key/><string>a</string><key/><string>b</string>"
                     "<key>k</key><integer>0x1F</integer><key>k</key><integer> -3 </integer>"
                     "<key>t</key><string>x<![CDATA[<&>]]>&#x263A;&lt;</string>"
                     "<key>d</key><date>2024-02Z</date></dict></plist>");
    ASSERT_TRUE(p.plist) << p.error;
    NSDictionary *d = XCast<NSDictionary>(p.plist.get());
    ASSERT_TRUE(d);
    // Six pairs shrink to four entries: the empty key and k occur twice each.
    EXPECT_EQ(d->count(), 4u); // a repeated key keeps the last value
    // An empty key element is a key like any other, namely the empty string; of "a" and "b" the
    // later one stays.
    EXPECT_EQ(static_cast<NSString *>(d->objectForKey(str("")))->utf8(), "b");
    // The spaces around -3 are ignored. The earlier 0x1F is replaced, but it still has to parse,
    // since an error there would reject the whole list.
    EXPECT_EQ(static_cast<NSNumber *>(d->objectForKey(str("k")))->longLongValue(), -3);
    // Four pieces join into one string: the plain x, the CDATA section taken literally as <&>, the
    // reference 263A as the smiling face, and the entity for <.
    EXPECT_EQ(static_cast<NSString *>(d->objectForKey(str("t")))->utf8(), "x<&>☺<");
    // The date ends after the month. Only its class is checked, so the test doesn't settle which
    // day and time are filled in.
    EXPECT_TRUE(XCast<NSDate>(d->objectForKey(str("d"))));
}

} // namespace
