// Cross-checks of the XML and binary forms against libplist, a second and
// independent reader and writer: each side reads what the other wrote.
#include "Support.h"

#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace plisttest;

namespace {

// One value of the table; both sides build their own tree from it.
struct Value {
    // The enumerators are indexes into kinds[] in difference(), so their order and that table must
    // change together.
    enum Kind { String, Integer, Real, Boolean, Data, Date, Array, Dict } kind = String;
    std::string bytes;   // String (UTF-8), Data
    // Integers are compared with libplist as uint64_t, so -1 is held against 18446744073709551615.
    // For a Boolean, 0 is false and 1 is true.
    int64_t integer = 0; // Integer, Boolean
    double real = 0;     // Real; Date: seconds since 2001-01-01
    // Runs parallel to items: keys[i] names items[i]. It stays empty for anything but a Dict.
    std::vector<std::string> keys;
    std::vector<Value> items; // Array, Dict (with keys)
};

Value of(Value::Kind kind, std::string bytes = {}, int64_t integer = 0, double real = 0) {
    Value v;
    v.kind = kind;
    v.bytes = std::move(bytes);
    v.integer = integer;
    v.real = real;
    return v;
}
Value S(std::string s) { return of(Value::String, std::move(s)); }
Value I(int64_t v) { return of(Value::Integer, {}, v); }
Value R(double v) { return of(Value::Real, {}, 0, v); }
Value B(bool v) { return of(Value::Boolean, {}, v); }
Value D(std::string bytes) { return of(Value::Data, std::move(bytes)); }
Value T(double sinceReference) { return of(Value::Date, {}, 0, sinceReference); }
Value A(std::vector<Value> items) {
    Value v = of(Value::Array);
    v.items = std::move(items);
    return v;
}
// The entries come in by value, so the values can be moved out while the caller's list stays
// whole. wholeTable() depends on this, as it passes a copy of the static rows.
Value M(std::vector<std::pair<std::string, Value>> entries) {
    Value v = of(Value::Dict);
    for (auto &[key, value] : entries) {
        v.keys.push_back(key);
        v.items.push_back(std::move(value));
    }
    return v;
}

std::string allBytes() {
    std::string s;
    // The counter is an int because a one-byte counter would wrap before 256 and the loop would
    // not end. The result starts with a zero byte, so it must travel with its length and not as a
    // C string.
    for (int i = 0; i < 256; ++i)
        s += char(i);
    return s;
}

Value wideArray() {
    // More than 255 objects: the binary form needs two-byte references.
    std::vector<Value> items;
    // Multiples of 3 give strings, the rest integers: 0 is "item 0", 1 is 1000003, 2 is 2000006, 3
    // is "item 3". All 300 differ, so a writer that merges equal values still has more than 255
    // objects to number.
    for (int i = 0; i < 300; ++i)
        items.push_back(i % 3 ? I(int64_t(i) * 1000003) : S("item " + std::to_string(i)));
    return A(std::move(items));
}

// The rows of the list both sides write; the names are its keys.
const std::vector<std::pair<std::string, Value>> &table() {
    // Built on the first call and shared after that. The integers sit on both sides of the one-,
    // two- and four-byte limits: 255 and 256, 65535 and 65536, 4294967295 and 4294967296. Row
    // names must be unique, since they become dictionary keys and the tests compare the key count
    // with the number of rows.
    static const std::vector<std::pair<std::string, Value>> rows = {
        {"ascii", S("hello")},
        {"unicode", S("Grüße – 日本語 🎉")},
        {"markup", S("<tag> & \"quotes\" 'apos' ]]>")},
        {"empty_string", S("")},
        {"long_string", S(std::string(300, 'x') + "é")},
        {"zero", I(0)},
        {"minus_one", I(-1)},
        {"byte_max", I(255)},
        {"short_min", I(256)},
        {"short_max", I(65535)},
        {"word_min", I(65536)},
        {"word_max", I(4294967295LL)},
        {"long_min", I(4294967296LL)},
        {"negative", I(-123456789012LL)},
        {"int_max", I(INT64_MAX)},
        {"int_min", I(INT64_MIN)},
        {"real_zero", R(0.0)},
        {"negative_zero", R(-0.0)},
        {"tenth", R(0.1)},
        {"integral_real", R(2.0)},
        {"negative_real", R(-2.5)},
        {"float_exact", R(0.5)},
        {"tiny", R(5e-324)},
        {"huge", R(1.7976931348623157e308)},
        {"large_exponent", R(-1e300)},
        {"infinity", R(std::numeric_limits<double>::infinity())},
        {"minus_infinity", R(-std::numeric_limits<double>::infinity())},
        {"yes", B(true)},
        {"no", B(false)},
        {"data", D(allBytes())},
        {"short_data", D(std::string("\0\1\2\xff", 4))},
        {"empty_data", D("")},
        {"epoch_1970", T(-978307200)},
        {"date_1988", T(-393454555)},
        {"before_reference", T(-1)},
        {"reference", T(0)},
        {"leap_day", T(730902896)},
        {"quarter_second", T(730902896.25)},
        {"date_2037", T(1167609599)},
        {"empty_array", A({})},
        {"empty_dict", M({})},
        {"mixed", A({S("é"), I(-7), R(1.5), B(true), B(false), D("ab"), T(1), A({}), M({})})},
        {"nested", M({{"list", A({I(1), S("two"), A({R(3.5), M({{"four", A({})}})})})},
                      {"ключ", M({{"deeper", M({{"deepest", S("x")}})}})}})},
        {"wide", wideArray()},
    };
    return rows;
}

// Dates as XML writes them: whole seconds.
double wholeSeconds(double t) { return std::floor(t); }

// ---- our side ----

NSObject *ours(const Value &v, bool xml) {
    // Nothing here releases the objects it makes, so the caller needs an autorelease pool in
    // place; the fixture's pool_ is that pool.
    switch (v.kind) {
    case Value::String:
        // The text goes over as a C string, so a String row can't hold a zero byte. Such bytes
        // belong in a Data row, which passes its length.
        return str(v.bytes.c_str());
    case Value::Integer:
        return num(v.integer);
    case Value::Real:
        return NSNumber::numberWithDouble(v.real);
    case Value::Boolean:
        return NSNumber::numberWithBool(v.integer ? YES : NO);
    case Value::Data:
        return NSData::dataWithBytes(v.bytes.data(), v.bytes.size());
    case Value::Date:
        // XML drops the fraction, so 730902896.25 is expected back as 730902896, while the binary
        // form has to keep the quarter second.
        return NSDate::dateWithTimeIntervalSinceReferenceDate(xml ? wholeSeconds(v.real) : v.real);
    case Value::Array:
    case Value::Dict: {
        // Children are built before their container. For a Dict both vectors grow in step, so
        // keys.size() is the count of either.
        std::vector<id> objects, keys;
        for (size_t i = 0; i < v.items.size(); ++i) {
            objects.push_back(ours(v.items[i], xml));
            if (v.kind == Value::Dict) keys.push_back(str(v.keys[i].c_str()));
        }
        if (v.kind == Value::Array) return NSArray::arrayWithObjects(objects.data(), objects.size());
        return NSDictionary::dictionaryWithObjects(objects.data(), keys.data(), keys.size());
    }
    }
    return nullptr;
}

// ---- libplist's side ----

struct PlistFree {
    // plist_free() frees a node together with its children, so only a root may be put into a
    // Plist.
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// The caller owns the returned root. Each child passes to its container when it is added and must
// not be freed on its own.
plist_t theirs(const Value &v) {
    switch (v.kind) {
    case Value::String:
        return plist_new_string(v.bytes.c_str());
    case Value::Integer:
        // The cast keeps the 64 bits as they are: -1 goes in as 18446744073709551615, INT64_MIN as
        // 9223372036854775808.
        return plist_new_uint(uint64_t(v.integer));
    case Value::Real:
        return plist_new_real(v.real);
    case Value::Boolean:
        return plist_new_bool(uint8_t(v.integer));
    case Value::Data:
        return plist_new_data(v.bytes.data(), v.bytes.size());
    case Value::Date: {
        // Rounding down keeps the microseconds from going negative: 730902896.25 splits into
        // 730902896 s and 250000 us, and -1.25 would split into -2 s and 750000 us. The seconds
        // have to fit an int32_t, which limits the dates the table can hold.
        double sec = std::floor(v.real);
        return plist_new_date(int32_t(sec), int32_t(std::lround((v.real - sec) * 1e6)));
    }
    case Value::Array: {
        plist_t a = plist_new_array();
        for (const Value &item : v.items)
            plist_array_append_item(a, theirs(item));
        return a;
    }
    case Value::Dict: {
        plist_t d = plist_new_dict();
        for (size_t i = 0; i < v.items.size(); ++i)
            plist_dict_set_item(d, v.keys[i].c_str(), theirs(v.items[i]));
        return d;
    }
    }
    return nullptr;
}

// Takes over a buffer that libplist allocated: copies it, then frees it. A null buffer gives an
// empty string, and the explicit length lets data with zero bytes through whole.
std::string takeString(char *s, size_t length) {
    std::string out = s ? std::string(s, length) : std::string();
    std::free(s);
    return out;
}

// Plain == would take 0.0 and -0.0 for equal; their bit patterns differ in the sign bit. NaN has
// many bit patterns, so there it is enough that both sides are NaN.
bool sameReal(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Empty when the node libplist read holds the value; else where and how it
// differs.
std::string difference(plist_t node, const Value &v, bool xml, const std::string &path) {
    static const plist_type kinds[] = {PLIST_STRING, PLIST_UINT, PLIST_REAL,  PLIST_BOOLEAN,
                                       PLIST_DATA,   PLIST_DATE, PLIST_ARRAY, PLIST_DICT};
    // A key that libplist did not find arrives here as a null node. The type is checked before a
    // getter runs, so that a default such as 0 below can't pass for a value that was read.
    if (!node) return path + ": missing";
    if (plist_get_node_type(node) != kinds[v.kind])
        return path + ": node type " + std::to_string(int(plist_get_node_type(node)));
    switch (v.kind) {
    case Value::String: {
        char *s = nullptr;
        plist_get_string_val(node, &s);
        std::string got = takeString(s, s ? std::strlen(s) : 0);
        return got == v.bytes ? "" : path + ": string \"" + got + "\"";
    }
    case Value::Integer: {
        uint64_t got = 0;
        plist_get_uint_val(node, &got);
        // Compared unsigned, but reported signed so that a negative row is readable in the
        // message.
        return got == uint64_t(v.integer) ? "" : path + ": integer " + std::to_string(int64_t(got));
    }
    case Value::Real: {
        double got = 0;
        plist_get_real_val(node, &got);
        return sameReal(got, v.real) ? "" : path + ": real " + std::to_string(got);
    }
    case Value::Boolean: {
        uint8_t got = 0;
        plist_get_bool_val(node, &got);
        return bool(got) == bool(v.integer) ? "" : path + ": Boolean " + std::to_string(got);
    }
    case Value::Data: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::string got = takeString(bytes, length);
        return got == v.bytes ? "" : path + ": " + std::to_string(got.size()) + " different bytes";
    }
    case Value::Date: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        double want = xml ? wholeSeconds(v.real) : v.real;
        // The table's fractions are all after 2001, where libplist's split
        // into seconds and microseconds is plain.
        bool same = sec == int32_t(std::floor(want)) && usec == std::lround((want - std::floor(want)) * 1e6);
        return same ? "" : path + ": date " + std::to_string(sec) + " s " + std::to_string(usec) + " us";
    }
    case Value::Array: {
        // An array of another length is reported first, so the loop below asks for no index that
        // libplist doesn't have.
        if (plist_array_get_size(node) != v.items.size())
            return path + ": " + std::to_string(plist_array_get_size(node)) + " items";
        for (uint32_t i = 0; i < v.items.size(); ++i) {
            // The path grows with the depth: the 3.5 in the row "nested" is at "nested/list/2/0".
            // The first difference ends the search.
            std::string d = difference(plist_array_get_item(node, i), v.items[i], xml, path + "/" + std::to_string(i));
            if (!d.empty()) return d;
        }
        return "";
    }
    case Value::Dict: {
        // The lookups below go by the wanted keys and would not notice an extra one; the count
        // does.
        if (plist_dict_get_size(node) != v.items.size())
            return path + ": " + std::to_string(plist_dict_get_size(node)) + " keys";
        for (size_t i = 0; i < v.items.size(); ++i) {
            std::string d =
                difference(plist_dict_get_item(node, v.keys[i].c_str()), v.items[i], xml, path + "/" + v.keys[i]);
            if (!d.empty()) return d;
        }
        return "";
    }
    }
    return path + ": unknown kind";
}

Value wholeTable() { return M(std::vector<std::pair<std::string, Value>>(table().begin(), table().end())); }

// The name becomes the last part of the test name, so it may hold only letters, digits and
// underscores, and must differ between forms.
struct Form {
    const char *name;
    CFPropertyListFormat format;
};
// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const Form &form, std::ostream *os) { *os << form.name; }

class LibplistCrossCheck : public testing::TestWithParam<Form> {
  protected:
    bool xml() const { return GetParam().format == kCFPropertyListXMLFormat_v1_0; }
    // Holds the autoreleased objects of both tests until the fixture is destroyed.
    rt::AutoreleasePool pool_;
};

TEST_P(LibplistCrossCheck, LibplistReadsWhatWeWrite) {
    NSObject *list = ours(wholeTable(), xml());
    rt::Owned<CFDataRef> data(
        CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(list), GetParam().format, 0, nullptr));
    ASSERT_TRUE(data);
    std::string bytes = bytesOf(data.get());
    plist_t read = nullptr;
    if (xml())
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &read);
    else
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &read);
    // Takes ownership at once, so that a failing ASSERT, which returns early, still frees the
    // tree. If libplist rejects the input, read is still null and root is empty.
    Plist root(read);
    ASSERT_TRUE(root) << "libplist rejected our output";
    ASSERT_EQ(plist_get_node_type(root.get()), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(root.get()), table().size());
    // Each row is checked separately, so one bad value doesn't hide the others, and the message
    // starts with the row's name.
    for (const auto &[name, value] : table())
        EXPECT_EQ(difference(plist_dict_get_item(root.get(), name.c_str()), value, xml(), name), "");
}

TEST_P(LibplistCrossCheck, WeReadWhatLibplistWrites) {
    Plist root(theirs(wholeTable()));
    char *out = nullptr;
    uint32_t length = 0;
    std::string bytes;
    if (xml()) {
        plist_to_xml(root.get(), &out, &length);
        // Checked before assign(), which must not be given a null pointer. The bytes are then
        // copied out, since the buffer goes back to libplist right after.
        ASSERT_TRUE(out);
        bytes.assign(out, length);
        plist_to_xml_free(out);
    } else {
        plist_to_bin(root.get(), &out, &length);
        ASSERT_TRUE(out);
        bytes.assign(out, length);
        plist_to_bin_free(out);
    }
    // Only the bytes are passed on, so the reader has to recognise the form by itself.
    Parsed p = parse(bytes);
    ASSERT_TRUE(p.plist) << p.error;
    NSDictionary *got = XCast<NSDictionary>(p.plist.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->count(), table().size());
    for (const auto &[name, value] : table()) {
        NSObject *want = ours(value, xml());
        NSObject *item = got->objectForKey(str(name.c_str()));
        std::string where;
        // The null test comes first because CFEqual() must not be called with null. sameValue()
        // then checks the same pair again and fills where with the place of a difference.
        EXPECT_TRUE(item && CFEqual(XToCF<CFTypeRef>(want), XToCF<CFTypeRef>(item))) << name;
        EXPECT_TRUE(sameValue(want, item, where, name + "/")) << where;
        // The class is tested here because the cast below is unchecked; an item of the wrong class
        // has already failed above.
        if (value.kind == Value::Real && XCast<NSNumber>(item)) {
            // Bit for bit; libplist 2.2 writes -0.0 in XML as "0.0".
            double real = xml() && std::signbit(value.real) && value.real == 0 ? 0.0 : value.real;
            EXPECT_TRUE(sameReal(static_cast<NSNumber *>(item)->doubleValue(), real)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LibplistCrossCheck,
                         testing::Values(Form{"XML", kCFPropertyListXMLFormat_v1_0},
                                         Form{"Binary", kCFPropertyListBinaryFormat_v1_0}),
                         [](const testing::TestParamInfo<Form> &info) { return std::string(info.param.name); });

} // namespace
