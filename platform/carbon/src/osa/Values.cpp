// Values: display, coercions, comparisons, arithmetic and descriptors.
#include "Value.h"

#include <Carbon/Files.h>
#include <Carbon/OSA.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace osa {

// Gives script values their behaviour: building, showing as text, coercing, comparing, combining,
// and travelling in and out of Apple event descriptors. Operators look at the left operand's kind
// and bring the right one to it through the coercions. Errors are raised by throwing Thrown, while
// toDesc returns a result code instead. Lists are shared by reference and can be nested, so walks
// such as display, deepCopy and equal count their depth against kMaxNesting. Text and list values
// are also held to size limits when they are built.
void fail(int number, std::string message) { throw Thrown{number, std::move(message)}; }

// Formats the whole value, then cuts: more than 120 bytes go down to 117, and the three-byte
// ellipsis brings the result back to 120 at most. A multi-byte character at the cut is removed
// entirely, continuation bytes first and then its lead byte, so no partial character is left
// before the ellipsis.
std::string brief(const Value &v) {
    std::string d = display(v);
    if (d.size() > 120) {
        d.resize(117);
        while (!d.empty() && ((unsigned char)d.back() & 0xC0) == 0x80)
            d.pop_back();
        if (!d.empty() && (unsigned char)d.back() >= 0xC0) d.pop_back();
        d += "\xE2\x80\xA6";
    }
    return d;
}

Value Value::number(double x) {
    // Whole values in the 32-bit range become integers: 7.0 gives 7, while 2.5 and 2147483648.0
    // stay real. NaN fails the first test and the infinities fail the range, so the cast gets only
    // values it can hold.
    if (x == std::floor(x) && x >= -2147483648.0 && x <= 2147483647.0) return integer(int32_t(x));
    return real(x);
}
Value Value::text(std::string t) {
    // The limit is applied to text values only; file, app and className take a string of any
    // length.
    if (t.size() > kMaxTextBytes) fail(memFullErr, "Out of memory: the text is too long.");
    Value v;
    v.kind = Text;
    v.s = std::make_shared<const std::string>(std::move(t));
    return v;
}
Value Value::file(std::string path, bool alias) {
    Value v;
    v.kind = File;
    v.alias = alias;
    v.s = std::make_shared<const std::string>(std::move(path));
    return v;
}
Value Value::app(std::string name, bool byId) {
    Value v;
    v.kind = App;
    v.byId = byId;
    v.s = std::make_shared<const std::string>(std::move(name));
    return v;
}
Value Value::className(std::string name) {
    Value v;
    v.kind = Class;
    v.s = std::make_shared<const std::string>(std::move(name));
    return v;
}
Value Value::makeList() { return makeList(List()); }
Value Value::makeList(List items) {
    if (items.size() > kMaxListItems) fail(memFullErr, "Out of memory: the list is too long.");
    Value v;
    v.kind = ListK;
    // Copies of the Value share this list, so a change made through one shows in the others;
    // deepCopy gives an independent one.
    v.list = std::make_shared<List>(std::move(items));
    return v;
}
Value Value::makeRecord(Record fields) {
    Value v;
    v.kind = RecordK;
    v.record = std::make_shared<Record>(std::move(fields));
    return v;
}

// ---- text ----

std::u32string decodeUTF8(const std::string &s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        // The lead byte gives the length of the sequence: 110xxxxx two bytes, 1110xxxx three,
        // 11110xxx four. A stray byte counts as one, and so does a lead byte whose sequence would
        // run past the end; both come out as U+FFFD.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + len > s.size()) len = 1;
        // The mask keeps the lead byte's payload bits: 0xFF >> 3 = 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 the lead gives 3, and 3 << 6 | 0x29 makes 0xE9.
        char32_t c = len == 1 ? (b < 0x80 ? b : 0xFFFD) : char32_t(b & (0xFF >> (len + 1)));
        for (size_t k = 1; k < len; ++k)
            c = (c << 6) | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

// Trailing bytes carry six bits each and the lead byte takes the rest: U+20AC has 2 in its top
// bits, giving E2, followed by 82 and AC.
std::string encodeUTF8(const std::u32string &s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ASCII is lowered by hand; a single byte above 0x7F sends the whole string through Qt's case
// folding. Folding serves comparison and can differ from plain lower case, so use the result as a
// key and not for showing.
std::string lowerUTF8(const std::string &s) {
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
        std::string out = s;
        for (char &c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toCaseFolded().toStdString();
}

namespace {

// A finite real always gets a decimal point, which tells it from an integer in displayed text: 2
// comes out as 2.0.
std::string realText(double r) {
    if (std::isnan(r)) return "NaN";
    if (std::isinf(r)) return r > 0 ? "1.0E+308" : "-1.0E+308";
    char buf[64];
    double a = std::fabs(r);
    // Magnitudes from 0.0001 up to, but not including, 10000 are written plainly, the others with
    // an exponent: 0.0001 stays as it is and 12345.5 becomes 1.23455E+4. Zero needs its own test
    // because it lies below the lower limit.
    if (a != 0 && (a >= 1e4 || a < 1e-4)) {
        snprintf(buf, sizeof buf, "%.15E", r);
        // Trim the mantissa's trailing zeros, keep one decimal.
        std::string t = buf;
        size_t e = t.find('E');
        std::string mant = t.substr(0, e), exp = t.substr(e + 1);
        while (mant.size() > 1 && mant.back() == '0' && mant[mant.size() - 2] != '.')
            mant.pop_back();
        // Going through a number drops the exponent's padding, so +04 becomes +4.
        int ex = atoi(exp.c_str());
        return mant + "E" + (ex < 0 ? "-" : "+") + std::to_string(std::abs(ex));
    }
    snprintf(buf, sizeof buf, "%.15g", r);
    std::string t = buf;
    if (t.find('.') == std::string::npos) t += ".0";
    return t;
}

// Escapes only the quote and the backslash; line breaks go out as they are.
std::string quote(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Appends to one string shared by the whole recursion, so the size check sees everything written
// so far. The depth check ends the walk through a list that contains itself.
void displayInto(std::string &out, const Value &v, int depth) {
    if (out.size() > kMaxTextBytes) fail(memFullErr, "Out of memory.");
    switch (v.kind) {
    case Value::Nothing:
        out += "(no value)";
        return;
    case Value::Missing:
        out += "missing value";
        return;
    case Value::Bool:
        out += v.b ? "true" : "false";
        return;
    case Value::Int:
        out += std::to_string(v.i);
        return;
    case Value::Real:
        out += realText(v.r);
        return;
    case Value::Text:
        out += quote(v.str());
        return;
    case Value::File:
        out += (v.alias ? "alias " : "file ") + quote(v.str());
        return;
    case Value::App:
        out += (v.byId ? "application id " : "application ") + quote(v.str());
        return;
    case Value::Class:
        out += v.str();
        return;
    case Value::ListK: {
        if (depth > kMaxNesting) fail(errOSAStackOverflow, "Stack overflow.");
        out += '{';
        bool first = true;
        for (const Value &item : *v.list) {
            if (!first) out += ", ";
            first = false;
            displayInto(out, item, depth + 1);
        }
        out += '}';
        return;
    }
    case Value::RecordK: {
        if (depth > kMaxNesting) fail(errOSAStackOverflow, "Stack overflow.");
        out += '{';
        bool first = true;
        for (const Field &f : *v.record) {
            if (!first) out += ", ";
            first = false;
            // Letters, digits, underscores, spaces and non-ASCII bytes leave a label bare; another
            // character, or an empty label, puts it between bars, as in |a-b|. The cast matters
            // because isalnum is undefined for negative char values.
            bool plain = !f.label.empty() && std::all_of(f.label.begin(), f.label.end(), [](char c) {
                return isalnum((unsigned char)c) || c == '_' || c == ' ' || (unsigned char)c >= 0x80;
            });
            out += plain ? f.label : "|" + f.label + "|";
            out += ':';
            displayInto(out, f.value, depth + 1);
        }
        out += '}';
        return;
    }
    }
}

// Does not return, which lets functions with a result end in this call. The value goes through
// brief, so a huge list still gives a short message.
[[noreturn]] void cantMake(const Value &v, const std::string &cls) {
    fail(errOSACantCoerce, "Can\xE2\x80\x99t make " + brief(v) + " into type " + cls + ".");
}

// Admits only digits, signs, points and exponent letters, so strtod does not get to accept forms
// such as inf, nan or 0x10. The characters can still be in a wrong order, as in 1-2; the end
// pointer catches that, because all the text must be used up. Empty text, more than 64 characters
// and results too large for a double are refused.
bool parseNumber(const std::string &text, double &out) {
    std::string t = text;
    while (!t.empty() && isspace((unsigned char)t.back()))
        t.pop_back();
    size_t b = 0;
    while (b < t.size() && isspace((unsigned char)t[b]))
        ++b;
    t = t.substr(b);
    if (t.empty() || t.size() > 64) return false;
    for (char c : t)
        if (!(isdigit((unsigned char)c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char *end = nullptr;
    out = strtod(t.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// QString::compare promises only the sign of its result, so it is brought to -1, 0 or 1 here.
int compareText(const std::string &a, const std::string &b) {
    int c = QString::fromUtf8(a.data(), qsizetype(a.size()))
                .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// where picks the test: negative for the start, positive for the end, zero for anywhere.
bool textContains(const std::string &a, const std::string &b, int where) {
    QString qa = QString::fromUtf8(a.data(), qsizetype(a.size()));
    QString qb = QString::fromUtf8(b.data(), qsizetype(b.size()));
    if (where < 0) return qa.startsWith(qb, Qt::CaseInsensitive);
    if (where > 0) return qa.endsWith(qb, Qt::CaseInsensitive);
    return qa.contains(qb, Qt::CaseInsensitive);
}

} // namespace

std::string display(const Value &v) {
    std::string out;
    displayInto(out, v, 0);
    return out;
}

std::string classOf(const Value &v) {
    switch (v.kind) {
    case Value::Nothing:
        return "nothing";
    case Value::Missing:
        return "missing value";
    case Value::Bool:
        return "boolean";
    case Value::Int:
        return "integer";
    case Value::Real:
        return "real";
    case Value::Text:
        return "text";
    case Value::ListK:
        return "list";
    case Value::RecordK:
        return "record";
    case Value::File:
        return v.alias ? "alias" : "file";
    case Value::App:
        return "application";
    case Value::Class:
        return "class";
    }
    return "item";
}

std::string toText(const Value &v, const Value &delimiters) {
    switch (v.kind) {
    case Value::Text:
        return v.str();
    case Value::Int:
        return std::to_string(v.i);
    case Value::Real:
        return realText(v.r);
    case Value::Bool:
        return v.b ? "true" : "false";
    case Value::Missing:
        return "missing value";
    case Value::File:
        return v.str();
    case Value::Class:
        return v.str();
    case Value::ListK: {
        // The separator is the delimiters text itself or the first item of a delimiters list, if
        // that is text; otherwise it is empty. {1, 2} gives 12 without a separator and 1-2 with a
        // hyphen.
        std::string sep;
        if (delimiters.kind == Value::Text)
            sep = delimiters.str();
        else if (delimiters.kind == Value::ListK && !delimiters.list->empty() &&
                 delimiters.list->front().kind == Value::Text)
            sep = delimiters.list->front().str();
        std::string out;
        bool first = true;
        for (const Value &item : *v.list) {
            if (!first) out += sep;
            first = false;
            // Nested lists and records are refused before the recursive call, so that call goes
            // just one level deep, and the message names the whole outer list.
            if (item.kind == Value::ListK || item.kind == Value::RecordK) cantMake(v, "text");
            out += toText(item, delimiters);
            if (out.size() > kMaxTextBytes) fail(memFullErr, "Out of memory: the text is too long.");
        }
        return out;
    }
    // Records, applications and the empty value have no text form.
    default:
        cantMake(v, "text");
    }
}

Value toNumber(const Value &v) {
    if (v.isNumber()) return v;
    if (v.kind == Value::Text) {
        double d;
        if (!parseNumber(v.str(), d)) cantMake(v, "number");
        // The spelling decides the kind: 3 becomes an integer, 3.0 and 1e3 stay real. Whole
        // numbers beyond 32 bits, such as 3000000000, turn real inside Value::number.
        bool integral = v.str().find_first_of(".eE") == std::string::npos;
        return integral ? Value::number(d) : Value::real(d);
    }
    // A list of one item stands for that item; toBool follows the same rule.
    if (v.kind == Value::ListK && v.list->size() == 1) return toNumber(v.list->front());
    cantMake(v, "number");
}

int32_t toInteger(const Value &v) {
    Value n;
    try {
        n = toNumber(v);
    } catch (const Thrown &) {
        // Replaces the inner error, which would speak of the type number, with one that names
        // integer and the value as it was given.
        cantMake(v, "integer");
    }
    if (n.kind == Value::Int) return n.i;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The range test is negated so that NaN is refused too, and it must precede the cast, which is
    // undefined for values that do not fit.
    double r = std::nearbyint(n.r);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) cantMake(v, "integer");
    return int32_t(r);
}

double toReal(const Value &v) {
    try {
        return toNumber(v).asDouble();
    } catch (const Thrown &) {
        cantMake(v, "real");
    }
}

// Numbers are not accepted, so 1 does not become true. Text has to be exactly true or false, in
// upper or lower case.
bool toBool(const Value &v) {
    if (v.kind == Value::Bool) return v.b;
    if (v.kind == Value::Text) {
        std::string t = lowerUTF8(v.str());
        if (t == "true") return true;
        if (t == "false") return false;
    }
    if (v.kind == Value::ListK && v.list->size() == 1) return toBool(v.list->front());
    cantMake(v, "boolean");
}

// Takes any kind: a record gives its values without their labels, and a single value becomes a
// list of itself. The vector is new, but lists nested in it are still shared with v.
List toList(const Value &v) {
    if (v.kind == Value::ListK) return *v.list;
    if (v.kind == Value::RecordK) {
        List out;
        for (const Field &f : *v.record)
            out.push_back(f.value);
        return out;
    }
    return List{v};
}

// Class names are compared exactly, so cls has to arrive in lower case. A value that already is a
// list or record comes back as it is, sharing its contents with v.
Value coerce(const Value &v, const std::string &cls, const Value &delimiters) {
    if (cls == "text" || cls == "string" || cls == "unicode text") return Value::text(toText(v, delimiters));
    if (cls == "integer") return Value::integer(toInteger(v));
    if (cls == "real") return Value::real(toReal(v));
    if (cls == "number") return toNumber(v);
    if (cls == "list") return v.kind == Value::ListK ? v : Value::makeList(toList(v));
    if (cls == "boolean") return Value::boolean(toBool(v));
    if (cls == "record") {
        if (v.kind == Value::RecordK) return v;
        cantMake(v, "record");
    }
    if (cls == "posix file" || cls == "alias") {
        if (v.kind != Value::Text && v.kind != Value::File) cantMake(v, cls == "alias" ? "alias" : "file");
        std::string path = v.str();
        // An alias has to name something that exists at the time of the coercion; a posix file is
        // made from any path.
        if (cls == "alias") {
            FSRef ref;
            if (FSPathMakeRef((const UInt8 *)path.c_str(), &ref, nullptr) != noErr)
                fail(fnfErr, "File " + path + " wasn\xE2\x80\x99t found.");
        }
        return Value::file(path, cls == "alias");
    }
    cantMake(v, cls);
}

// Only lists and records are rebuilt. The strings of the other kinds may stay shared because they
// are const. A list that can be reached in two ways becomes two separate lists in the copy.
Value deepCopy(const Value &v, int depth) {
    if (depth > kMaxNesting) fail(errOSAStackOverflow, "Stack overflow.");
    if (v.kind == Value::ListK) {
        List items;
        items.reserve(v.list->size());
        for (const Value &item : *v.list)
            items.push_back(deepCopy(item, depth + 1));
        return Value::makeList(std::move(items));
    }
    if (v.kind == Value::RecordK) {
        Record fields;
        for (const Field &f : *v.record)
            fields.push_back({f.label, deepCopy(f.value, depth + 1)});
        return Value::makeRecord(std::move(fields));
    }
    return v;
}

bool equal(const Value &a, const Value &b, int depth) {
    if (depth > kMaxNesting) fail(errOSAStackOverflow, "Stack overflow.");
    // Comes before the comparison of kinds, so that integer 1 equals real 1.0.
    if (a.isNumber() && b.isNumber()) return a.asDouble() == b.asDouble();
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Value::Nothing:
    case Value::Missing:
        return true;
    case Value::Bool:
        return a.b == b.b;
    case Value::Text:
        return compareText(a.str(), b.str()) == 0;
    case Value::File:
    case Value::Class:
        return a.str() == b.str();
    // Only the name or identifier counts, without regard to case; byId plays no part.
    case Value::App:
        return lowerUTF8(a.str()) == lowerUTF8(b.str());
    case Value::ListK:
        // The same shared list is equal without a walk, which also settles a list containing
        // itself when it is compared with itself.
        if (a.list == b.list) return true;
        if (a.list->size() != b.list->size()) return false;
        for (size_t k = 0; k < a.list->size(); ++k)
            if (!equal((*a.list)[k], (*b.list)[k], depth + 1)) return false;
        return true;
    case Value::RecordK:
        if (a.record->size() != b.record->size()) return false;
        // Fields are matched by label and not by position: {x:1, y:2} equals {y:2, x:1}. The size
        // test above is what rules out extra fields in b.
        for (const Field &f : *a.record) {
            auto it =
                std::find_if(b.record->begin(), b.record->end(), [&](const Field &g) { return g.label == f.label; });
            if (it == b.record->end() || !equal(f.value, it->value, depth + 1)) return false;
        }
        return true;
    default:
        return false;
    }
}

// The left operand decides how both are read: 2 against "10" compares numbers and gives -1, while
// "2" against 10 compares text and gives 1. Values other than numbers and text cannot stand on the
// left.
int compare(const Value &a, const Value &b) {
    if (a.isNumber()) {
        double x = a.asDouble(), y = toReal(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.kind == Value::Text) {
        if (b.kind == Value::ListK || b.kind == Value::RecordK)
            fail(errOSACantCompare, "Can\xE2\x80\x99t compare " + brief(a) + " with " + brief(b) + ".");
        return compareText(a.str(), toText(b, Value()));
    }
    fail(errOSACantCompare, "Can\xE2\x80\x99t compare " + brief(a) + " with " + brief(b) + ".");
}

Value arithmetic(Op op, const Value &a0, const Value &b0) {
    Value a = toNumber(a0), b = toNumber(b0);
    // Two integers are worked out in 64 bits, where sums, products and even -2147483648 div -1
    // cannot overflow. Value::number then picks the kind, so 2147483647 + 1 becomes a real.
    // Division cuts toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
    if (a.kind == Value::Int && b.kind == Value::Int) {
        int64_t x = a.i, y = b.i;
        switch (op) {
        case OpAdd:
            return Value::number(double(x + y));
        case OpSub:
            return Value::number(double(x - y));
        case OpMul:
            return Value::number(double(x * y));
        case OpIntDiv:
            if (y == 0) fail(errOSADivideByZero, "Can\xE2\x80\x99t divide " + display(a) + " by zero.");
            return Value::number(double(x / y));
        case OpMod:
            if (y == 0) fail(errOSADivideByZero, "Can\xE2\x80\x99t divide " + display(a) + " by zero.");
            return Value::number(double(x % y));
        // Division and powers of integers carry on in floating point below, so 6 / 2 gives the
        // real 3.0.
        default:
            break;
        }
    }
    double x = a.asDouble(), y = b.asDouble(), r = 0;
    switch (op) {
    case OpAdd:
        r = x + y;
        break;
    case OpSub:
        r = x - y;
        break;
    case OpMul:
        r = x * y;
        break;
    case OpDiv:
        if (y == 0) fail(errOSADivideByZero, "Can\xE2\x80\x99t divide " + display(a) + " by zero.");
        r = x / y;
        break;
    case OpIntDiv:
        if (y == 0) fail(errOSADivideByZero, "Can\xE2\x80\x99t divide " + display(a) + " by zero.");
        // The quotient becomes an integer again if it fits: 7.5 div 2 gives 3. It returns from
        // here, past the common check at the end, and therefore needs its own test for overflow.
        r = std::trunc(x / y);
        if (!std::isfinite(r)) fail(errOSANumericOverflow, "The result of a numeric operation was too large.");
        return Value::number(r);
    case OpMod:
        if (y == 0) fail(errOSADivideByZero, "Can\xE2\x80\x99t divide " + display(a) + " by zero.");
        r = std::fmod(x, y);
        break;
    case OpPow:
        r = std::pow(x, y);
        break;
    default:
        fail(errOSAGeneralError, "Unknown operator.");
    }
    // Catches NaN as well as infinity, for example from a negative number raised to a fractional
    // power.
    if (!std::isfinite(r)) fail(errOSANumericOverflow, "The result of a numeric operation was too large.");
    return Value::real(r);
}

// The left operand shapes the result: text joins, two records merge, everything else makes a list.
// So "a" & 1 gives "a1", but 1 & "a" gives {1, "a"}. The result is built from copies, leaving the
// operands' own lists and records unchanged.
Value concat(const Value &a, const Value &b, const Value &delimiters) {
    if (a.kind == Value::Text) {
        std::string t = a.str();
        // cantMake does not return; the empty string after the comma only gives the expression its
        // type.
        std::string u = b.kind == Value::RecordK ? (cantMake(b, "text"), std::string()) : toText(b, delimiters);
        if (t.size() + u.size() > kMaxTextBytes) fail(memFullErr, "Out of memory: the text is too long.");
        return Value::text(t + u);
    }
    if (a.kind == Value::RecordK && b.kind == Value::RecordK) {
        Record r = *a.record;
        // For a label found on both sides the left value stays: {a:1} & {a:2, b:3} gives {a:1,
        // b:3}.
        for (const Field &f : *b.record)
            if (std::none_of(r.begin(), r.end(), [&](const Field &g) { return g.label == f.label; })) r.push_back(f);
        return Value::makeRecord(std::move(r));
    }
    List l = toList(a);
    List m = toList(b);
    if (l.size() + m.size() > kMaxListItems) fail(memFullErr, "Out of memory: the list is too long.");
    l.insert(l.end(), m.begin(), m.end());
    return Value::makeList(std::move(l));
}

namespace {
// Tests whether m stands in l as an unbroken run starting at the given index. The length test
// comes first to keep l[at + k] in range.
bool listAt(const List &l, const List &m, size_t at) {
    if (at + m.size() > l.size()) return false;
    for (size_t k = 0; k < m.size(); ++k)
        if (!equal(l[at + k], m[k])) return false;
    return true;
}
} // namespace

bool contains(const Value &a, const Value &b, const Value &delimiters) {
    if (a.kind == Value::Text) return textContains(a.str(), toText(b, delimiters), 0);
    if (a.kind == Value::ListK) {
        // toList wraps a single item, so {1, 2, 3} contains 2. Several items must follow each
        // other, so {1, 3} is not found there. A list sought as an item has to be wrapped once
        // more: {{1, 2}, 3} contains {{1, 2}} but not {1, 2}.
        List m = toList(b);
        if (m.empty()) return true;
        for (size_t k = 0; k + m.size() <= a.list->size(); ++k)
            if (listAt(*a.list, m, k)) return true;
        return false;
    }
    if (a.kind == Value::RecordK && b.kind == Value::RecordK) {
        // Every field of b must be in a with an equal value; further fields of a do not matter.
        for (const Field &f : *b.record) {
            auto it =
                std::find_if(a.record->begin(), a.record->end(), [&](const Field &g) { return g.label == f.label; });
            if (it == a.record->end() || !equal(it->value, f.value)) return false;
        }
        return true;
    }
    fail(errOSACantCompare, "Can\xE2\x80\x99t make " + brief(a) + " into a container to search.");
}

bool startsWith(const Value &a, const Value &b, const Value &delimiters) {
    if (a.kind == Value::Text) return textContains(a.str(), toText(b, delimiters), -1);
    if (a.kind == Value::ListK) return listAt(*a.list, toList(b), 0);
    fail(errOSACantCompare, "Can\xE2\x80\x99t compare " + brief(a) + " with " + brief(b) + ".");
}

bool endsWith(const Value &a, const Value &b, const Value &delimiters) {
    if (a.kind == Value::Text) return textContains(a.str(), toText(b, delimiters), 1);
    if (a.kind == Value::ListK) {
        List m = toList(b);
        // The size test must stay in front, because the subtraction is unsigned and would wrap for
        // an m longer than the list.
        return m.size() <= a.list->size() && listAt(*a.list, m, a.list->size() - m.size());
    }
    fail(errOSACantCompare, "Can\xE2\x80\x99t compare " + brief(a) + " with " + brief(b) + ".");
}

// ---- descriptors ----

namespace {

// UTF-8 goes out byte for byte, typeChar in the system encoding, and any other type as UTF-16
// units. The error is returned and not thrown, as toDesc expects.
OSErr textDesc(const std::string &utf8, DescType type, AEDesc *out) {
    if (type == typeUTF8Text) return AECreateDesc(typeUTF8Text, utf8.data(), Size(utf8.size()), out);
    rt::Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, (const UInt8 *)utf8.data(), CFIndex(utf8.size()),
                                                     kCFStringEncodingUTF8, false));
    if (!s.get()) return errOSACantCoerce;
    const CFIndex length = CFStringGetLength(s.get());
    if (type == typeChar) {
        CFIndex used = 0;
        // With a loss byte of 0 the conversion stops at the first character the encoding lacks. A
        // count below length therefore means that the text would be cut short, and it is refused.
        CFIndex converted =
            CFStringGetBytes(s.get(), CFRangeMake(0, length), CFStringGetSystemEncoding(), 0, false, nullptr, 0, &used);
        if (converted != length) return errOSACantCoerce;
        // The spare element keeps the buffer from being empty for empty text; only the used bytes
        // are sent.
        std::vector<UInt8> bytes(size_t(used) + 1);
        CFStringGetBytes(s.get(), CFRangeMake(0, length), CFStringGetSystemEncoding(), 0, false, bytes.data(), used,
                         &used);
        return AECreateDesc(typeChar, bytes.data(), Size(used), out);
    }
    std::vector<UniChar> units(size_t(length) + 1);
    CFStringGetCharacters(s.get(), CFRangeMake(0, length), units.data());
    // length counts UTF-16 units of two bytes each, so three units make 6 bytes.
    return AECreateDesc(typeUnicodeText, units.data(), Size(length * 2), out);
}

std::string bytesOf(const AEDesc *d) {
    std::string bytes(size_t(AEGetDescDataSize(d)), '\0');
    if (!bytes.empty()) AEGetDescData(d, bytes.data(), Size(bytes.size()));
    return bytes;
}

// Goes by way of a CFString, which refuses bytes that are not valid in the encoding, and comes
// back as UTF-8 in two passes, counting before converting.
std::string decodeText(const std::string &bytes, CFStringEncoding encoding) {
    rt::Owned<CFStringRef> s(
        CFStringCreateWithBytes(nullptr, (const UInt8 *)bytes.data(), CFIndex(bytes.size()), encoding, false));
    if (!s.get()) fail(errOSACantCoerce, "Can\xE2\x80\x99t make some data into the expected type.");
    CFIndex length = CFStringGetLength(s.get());
    CFIndex used = 0;
    CFStringGetBytes(s.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    std::string out(size_t(used), '\0');
    CFStringGetBytes(s.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, (UInt8 *)out.data(), used,
                     &used);
    return out;
}

// 'furl' data: a file URL's text.
std::string pathFromFileURL(const std::string &url) {
    rt::Owned<CFURLRef> u(
        CFURLCreateWithBytes(nullptr, (const UInt8 *)url.data(), CFIndex(url.size()), kCFStringEncodingUTF8, nullptr));
    if (!u.get()) fail(errOSACantCoerce, "Can\xE2\x80\x99t make some data into a file.");
    char path[4096];
    if (!CFURLGetFileSystemRepresentation(u.get(), true, (UInt8 *)path, sizeof path))
        fail(errOSACantCoerce, "Can\xE2\x80\x99t make some data into a file.");
    return path;
}

} // namespace

// Requests for text, a number or a boolean are met by coercion in the first half; the switch then
// builds the natural form by kind. out becomes a null descriptor before anything can fail, so a
// caller can dispose it whatever is returned. Thrown errors from the coercions turn into
// errOSACantCoerce.
OSErr toDesc(const Value &v, DescType want, AEDesc *out, int depth) {
    *out = kXAEDescNull;
    if (depth > kMaxNesting) return errOSACantCoerce;
    try {
        // A list is refused as text here even though toText could join its items.
        if (want == typeChar || want == typeUnicodeText || want == typeUTF8Text)
            return v.kind == Value::ListK || v.kind == Value::RecordK || v.kind == Value::App ||
                           v.kind == Value::Nothing
                       ? OSErr(errOSACantCoerce)
                       : textDesc(toText(v, Value()), want, out);
        if (want == typeSInt32) {
            SInt32 n = toInteger(v);
            return AECreateDesc(typeSInt32, &n, sizeof n, out);
        }
        if (want == typeIEEE64BitFloatingPoint) {
            double d = toReal(v);
            return AECreateDesc(typeIEEE64BitFloatingPoint, &d, sizeof d, out);
        }
        if (want == typeBoolean) {
            Boolean b = toBool(v);
            return AECreateDesc(typeBoolean, &b, 1, out);
        }
        // Calls itself once with the value wrapped. The second call finds a list and passes this
        // line, so depth need not grow.
        if (want == typeAEList && v.kind != Value::ListK) return toDesc(Value::makeList(toList(v)), want, out, depth);
        if (want != typeWildCard && want != typeAEList && want != typeAERecord && want != typeFSRef &&
            want != typeFileURL && want != typeNull)
            return errOSACantCoerce;
    } catch (const Thrown &) {
        return errOSACantCoerce;
    }
    switch (v.kind) {
    case Value::Nothing:
    case Value::Missing:
        return want == typeWildCard || want == typeNull ? AECreateDesc(typeNull, nullptr, 0, out)
                                                        : OSErr(errOSACantCoerce);
    case Value::Bool: {
        Boolean b = v.b;
        return AECreateDesc(typeBoolean, &b, 1, out);
    }
    case Value::Int: {
        SInt32 n = v.i;
        return AECreateDesc(typeSInt32, &n, sizeof n, out);
    }
    case Value::Real:
        return AECreateDesc(typeIEEE64BitFloatingPoint, &v.r, sizeof v.r, out);
    case Value::Text:
    case Value::Class:
        return textDesc(v.str(), typeUnicodeText, out);
    case Value::App:
        return textDesc(v.str(), typeUnicodeText, out);
    case Value::File: {
        FSRef ref;
        // A file that exists goes out as an FSRef. An FSRef cannot name a missing file, so that
        // one becomes a file URL, or gives fnfErr if typeFSRef was asked for. A request for
        // typeFileURL skips the lookup.
        if (want != typeFileURL && FSPathMakeRef((const UInt8 *)v.str().c_str(), &ref, nullptr) == noErr)
            return AECreateDesc(typeFSRef, &ref, sizeof ref, out);
        if (want == typeFSRef) return fnfErr;
        rt::Owned<CFURLRef> u(CFURLCreateFromFileSystemRepresentation(nullptr, (const UInt8 *)v.str().data(),
                                                                      CFIndex(v.str().size()), false));
        if (!u.get()) return errOSACantCoerce;
        // CFURLGetString hands out a reference the caller does not own, so it is retained before
        // the holder takes it over.
        rt::Owned<CFStringRef> text(CFURLGetString(u.get()) ? (CFStringRef)CFRetain(CFURLGetString(u.get())) : nullptr);
        char buf[8192];
        if (!text.get() || !CFStringGetCString(text.get(), buf, sizeof buf, kCFStringEncodingUTF8))
            return errOSACantCoerce;
        return AECreateDesc(typeFileURL, buf, Size(strlen(buf)), out);
    }
    case Value::ListK: {
        OSErr err = AECreateList(nullptr, 0, false, out);
        if (err) return err;
        for (const Value &item : *v.list) {
            AEDesc d;
            err = toDesc(item, typeWildCard, &d, depth + 1);
            if (!err) err = AEPutDesc(out, 0, &d);
            // AEPutDesc copies the data into the list, so the item is disposed on success as well
            // as on failure. After an error the half-built list goes too.
            AEDisposeDesc(&d);
            if (err) {
                AEDisposeDesc(out);
                return err;
            }
        }
        return noErr;
    }
    case Value::RecordK: {
        OSErr err = AECreateList(nullptr, 0, true, out);
        if (err) return err;
        // Labels made up by scripts have no keyword, so these fields are gathered in one flat list
        // of label, value, label, value, stored under keyAEUserRecordFields. Only name has its own
        // key: {name:"x", size:3} gives pName "x" and the list {"size", 3}. The list is created
        // when the first such field turns up.
        AEDesc user = kXAEDescNull;
        for (const Field &f : *v.record) {
            AEDesc d;
            err = toDesc(f.value, typeWildCard, &d, depth + 1);
            if (!err && f.label == "name") {
                err = AEPutParamDesc(out, pName, &d);
            } else if (!err) {
                if (!user.dataHandle) err = AECreateList(nullptr, 0, false, &user);
                AEDesc label;
                if (!err) err = textDesc(f.label, typeUnicodeText, &label);
                if (!err) err = AEPutDesc(&user, 0, &label);
                AEDisposeDesc(&label);
                if (!err) err = AEPutDesc(&user, 0, &d);
            }
            AEDisposeDesc(&d);
            if (err) break;
        }
        if (!err && user.dataHandle) err = AEPutParamDesc(out, keyAEUserRecordFields, &user);
        AEDisposeDesc(&user);
        if (err) AEDisposeDesc(out);
        return err;
    }
    }
    return errOSACantCoerce;
}

Value fromDesc(const AEDesc *d, int depth) {
    if (depth > kMaxNesting) fail(errOSAStackOverflow, "Stack overflow.");
    // Lists and records are read item by item further down, so their raw bytes are not fetched.
    const std::string bytes =
        d->descriptorType == typeAEList || d->descriptorType == typeAERecord ? std::string() : bytesOf(d);
    // Has to run before the bytes are read as a fixed-size value: it demands exactly that size, so
    // a short descriptor cannot lead to a read past the end.
    auto number = [&](size_t size) {
        if (bytes.size() != size) fail(errOSACorruptData, "Can\xE2\x80\x99t make some data into the expected type.");
    };
    switch (d->descriptorType) {
    case typeNull:
        return Value::missing();
    case typeTrue:
        return Value::boolean(true);
    case typeFalse:
        return Value::boolean(false);
    case typeBoolean:
        number(1);
        return Value::boolean(bytes[0] != 0);
    case typeSInt16: {
        number(2);
        SInt16 n;
        memcpy(&n, bytes.data(), 2);
        return Value::integer(n);
    }
    case typeSInt32: {
        number(4);
        SInt32 n;
        memcpy(&n, bytes.data(), 4);
        return Value::integer(n);
    }
    case typeIEEE64BitFloatingPoint: {
        number(8);
        double r;
        memcpy(&r, bytes.data(), 8);
        // Infinity and NaN are refused on the way in, just as arithmetic refuses to produce them.
        if (!std::isfinite(r)) fail(errOSACorruptData, "Can\xE2\x80\x99t make some data into the expected type.");
        return Value::real(r);
    }
    case typeChar:
        return Value::text(decodeText(bytes, CFStringGetSystemEncoding()));
    case typeUTF8Text:
        return Value::text(decodeText(bytes, kCFStringEncodingUTF8));
    case typeUnicodeText:
        // Read as little-endian, which matches the units textDesc sends straight from memory on a
        // little-endian machine.
        return Value::text(decodeText(bytes, kCFStringEncodingUTF16LE));
    case typeFSRef: {
        number(sizeof(FSRef));
        FSRef ref;
        memcpy(&ref, bytes.data(), sizeof ref);
        char path[4096];
        if (FSRefMakePath(&ref, (UInt8 *)path, sizeof path) != noErr) fail(fnfErr, "The file wasn\xE2\x80\x99t found.");
        return Value::file(path);
    }
    case typeFileURL:
        return Value::file(pathFromFileURL(bytes));
    case typeAEList: {
        long count = 0;
        if (AECountItems(d, &count) != noErr) fail(errOSACorruptData, "Can\xE2\x80\x99t read a list.");
        List items;
        // Descriptor lists count from 1, so count itself is a valid index.
        for (long k = 1; k <= count; ++k) {
            AEDesc item;
            if (AEGetNthDesc(d, k, typeWildCard, nullptr, &item) != noErr)
                fail(errOSACorruptData, "Can\xE2\x80\x99t read a list.");
            // A nested item can throw, and its descriptor has to be disposed before the error
            // travels on.
            try {
                items.push_back(fromDesc(&item, depth + 1));
            } catch (...) {
                AEDisposeDesc(&item);
                throw;
            }
            AEDisposeDesc(&item);
        }
        return Value::makeList(std::move(items));
    }
    case typeAERecord: {
        long count = 0;
        if (AECountItems(d, &count) != noErr) fail(errOSACorruptData, "Can\xE2\x80\x99t read a record.");
        Record fields;
        for (long k = 1; k <= count; ++k) {
            AEDesc item;
            AEKeyword key = 0;
            if (AEGetNthDesc(d, k, typeWildCard, &key, &item) != noErr)
                fail(errOSACorruptData, "Can\xE2\x80\x99t read a record.");
            // Does the work of the catch in the list case through a destructor, which covers the
            // nested call and the label conversion alike, and the normal end of each round.
            struct Dispose {
                AEDesc *d;
                ~Dispose() { AEDisposeDesc(d); }
            } dispose{&item};
            Value v = fromDesc(&item, depth + 1);
            // Undoes the flat list written by toDesc, taking labels and values in pairs. The
            // condition j + 1 < size drops a last label without a value, so five items give two
            // fields, and it holds for an empty list, where size - 1 would wrap.
            if (key == keyAEUserRecordFields && v.kind == Value::ListK) {
                for (size_t j = 0; j + 1 < v.list->size(); j += 2)
                    fields.push_back({lowerUTF8(toText((*v.list)[j], Value())), (*v.list)[j + 1]});
            } else if (key == pName) {
                fields.push_back({"name", v});
            } else {
                // Other keywords are spelled out as four characters, highest byte first:
                // 0x61626364 would give the label «class abcd».
                char code[5] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key), 0};
                // The literal is split because the c of class is a hex digit and would be read as
                // part of the escape before it.
                fields.push_back({std::string("\xC2\xAB"
                                              "class ") +
                                      code + "\xC2\xBB",
                                  v});
            }
        }
        return Value::makeRecord(std::move(fields));
    }
    default:
        fail(errOSACantCoerce, "Can\xE2\x80\x99t make some data into the expected type.");
    }
}

} // namespace osa
