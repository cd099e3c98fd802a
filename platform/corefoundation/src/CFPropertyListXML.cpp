// The XML form of property lists: reader and writer.
#include "CFPropertyListInternal.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>

namespace xplist {

// ---- dates ----

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. Month lengths then follow one formula whatever the year.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are shifted first to get a floor. That
    // keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March as 0. April is month index 1, and (153 * 1 + 2) / 5
    // gives 31, the length of March. The added -3 wraps as unsigned, but the sum comes out right.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For 2001-01-01 the year becomes 2000, era 5, yoe 0 and doy 306, so the result is 730485 +
    // 306 - 719468 = 11323, the value of kReferenceDays.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same eras and years starting in March. Change the two
// together, or dates will no longer survive a write followed by a read.
void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take the leap days out before dividing by 365. The last one matters only on
    // the final day of an era: for doe 146096 it gives 145999 / 365 = 399, where 146000 would give
    // year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month index 0 is March, so indexes 10 and 11 are January and February, and the next line
    // moves those two back into the following civil year.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

constexpr int64_t kReferenceDays = 11323; // 2001-01-01 in days since 1970-01-01

} // namespace

// Appends to out and leaves it untouched on failure. NaN, infinities and huge values are refused
// first, because casting them to an integer would be undefined or would lead to a year that cannot
// be printed.
bool formatDate(double t, std::string &out) {
    if (!std::isfinite(t) || std::fabs(t) > 1e14) return false;
    // Fractions of a second are dropped by rounding down, also before 2001, so -0.5 is printed as
    // the last second of 2000.
    int64_t seconds = static_cast<int64_t>(std::floor(t));
    // Floor division, so that rest stays within 0 to 86399. For -1 second, days is -((1 + 86399) /
    // 86400) = -1 and rest is 86399, which prints as 23:59:59 on 2000-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days + kReferenceDays, y, m, d);
    // The XML form has exactly four year digits, and parseDate reads exactly four, so other years
    // cannot be represented.
    if (y < 0 || y > 9999) return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    out += buf;
    return true;
}

// Each smaller unit is looked for only after the larger one was found, and units left out keep
// their defaults: 2001Z is midnight on 1 January. The result is stored only on success.
bool parseDate(std::string_view s, double &t) {
    // YYYY[-MM[-DD[THH[:MM[:SS[.fff]]]]]]Z
    size_t i = 0;
    // Reads exactly count digits and moves i only when all of them are there. A unit with too few
    // digits therefore fails instead of being read short.
    auto digits = [&](size_t count, unsigned &value) {
        if (i + count > s.size()) return false;
        value = 0;
        for (size_t k = 0; k < count; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return false;
            value = value * 10 + unsigned(c - '0');
        }
        i += count;
        return true;
    };
    unsigned year, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    if (!digits(4, year)) return false;
    if (i < s.size() && s[i] == '-') {
        ++i;
        if (!digits(2, month)) return false;
        if (i < s.size() && s[i] == '-') {
            ++i;
            if (!digits(2, day)) return false;
            if (i < s.size() && s[i] == 'T') {
                ++i;
                if (!digits(2, hour)) return false;
                if (i < s.size() && s[i] == ':') {
                    ++i;
                    if (!digits(2, minute)) return false;
                    if (i < s.size() && s[i] == ':') {
                        ++i;
                        if (!digits(2, second)) return false;
                        if (i < s.size() && s[i] == '.') {
                            size_t start = ++i;
                            double scale = 0.1;
                            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                                fraction += (s[i] - '0') * scale;
                                scale /= 10;
                                ++i;
                            }
                            // A decimal point needs at least one digit after it.
                            if (i == start) return false;
                        }
                    }
                }
            }
        }
    }
    // The size test comes first and guards the read of s[i]. It also refuses anything after the Z.
    if (i + 1 != s.size() || s[i] != 'Z') return false;
    static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes monthDays. February passes with 29 here, and the
    // leap-year test below settles it. Second 60 is accepted and runs into the next minute, so
    // 23:59:60 equals 00:00:00 of the following day.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 60)
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    int64_t days = daysFromCivil(year, month, day) - kReferenceDays;
    t = double(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
    return true;
}

namespace {

// ---- base64 ----

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// White space may stand anywhere, since the writer breaks and indents its lines. After the first
// equals sign only more of them or white space may follow. Bits left over that do not fill a byte
// are dropped: QQ== gives 16 and 16, 12 bits in all, of which the top eight are 0x41 and the last
// four are discarded.
bool decodeBase64(std::string_view s, std::vector<uint8_t> &out) {
    out.reserve(s.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (unsigned char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int v = base64Value(c);
        if (v < 0 || padding) return false;
        // The accumulator is never cleared. At most 12 of its low bits are still of use, used bits
        // drop off the top, and the cast to uint8_t masks the rest.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return true;
}

// ---- numbers ----

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Integers from -2^63 to 2^64 - 1, decimal or 0x hexadecimal.
bool parseInteger(std::string_view s, bool &negative, uint64_t &magnitude) {
    s = trim(s);
    negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        // The sign comes off before the 0x prefix is looked for, so -0x10 is read as magnitude 16
        // with negative set. A second sign fails, as from_chars takes none for unsigned types.
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // The whole text must be used up, so 12a fails, as does 0x alone, which is too short for the
    // prefix test and stops at the x. Values above 2^64 - 1 fail through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // A negative number may reach 2^63, one more than the largest positive int64_t. Callers have
    // to treat that magnitude specially when they negate it.
    return !negative || magnitude <= uint64_t(INT64_MAX) + 1;
}

bool parseReal(std::string_view s, double &value) {
    s = trim(s);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equalsIgnoringCase(body, "nan")) {
        value = std::nan("");
        return true;
    }
    if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // The sign is already gone. Without this test from_chars would accept a second minus itself,
    // and --1 would be read as 1.
    if (body.empty() || body[0] == '-' || body[0] == '+') return false;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // This comes before the range check because from_chars also reports the end of the number when
    // its value is out of range. Trailing characters are thus refused in both cases.
    if (end != body.data() + body.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinite, too small zero, as strtod gives them.
        static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
        // strtod_l needs a terminated string, which a view into the source does not give. The C
        // locale keeps the point as decimal separator whatever locale the process has set.
        std::string copy(body);
        value = strtod_l(copy.c_str(), nullptr, c);
    } else if (ec != std::errc()) {
        return false;
    }
    if (negative) value = -value;
    return true;
}

// Source text for a message: at most 40 characters, printable ASCII only.
std::string quoted(std::string_view s) {
    // The limit counts bytes, so a character outside ASCII shows as several question marks.
    s = trim(s).substr(0, 40);
    std::string out = "\"";
    for (unsigned char c : s)
        out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    return out + "\"";
}

// ---- reader ----

class XMLReader {
  public:
    // The text is not copied. The cursor, tag names and some results of content point into it, so
    // it must outlive the reader.
    XMLReader(const char *text, size_t length, CFOptionFlags mutability)
        : begin_(text), p_(text), end_(text + length), make_(mutability) {}

    // Reads the whole text once from the cursor onward, so a reader serves for one parse. The
    // caller owns the result; on null, error holds the reason.
    NSObject *document();
    std::string error;

  private:
    const char *begin_, *p_, *end_;
    Builder make_;
    // Raised by dictionary and array and lowered only when they succeed. A failure ends the whole
    // parse, so nobody needs the right depth afterwards.
    int depth_ = 0;
    // Stacks shared by all open containers. Each container remembers the sizes at its start and
    // owns only what lies above them. Those marks are indexes, because nested containers may make
    // the vectors grow and move.
    std::vector<NSObject *> keys_, values_;
    // Holds text that differs from the source. A view returned by content may point here, so it is
    // valid only until the next call of content.
    std::string scratch_;
    std::u16string units_;

    // The result of openTag. The name is a view into the source, empty marks a self-closing tag,
    // and at is the position that messages turn into a line number.
    struct Tag {
        std::string_view name;
        bool empty = false;
        const char *at = nullptr;
    };

    // Counts line ends from the start of the text each time. That cost arises only when a failure
    // is recorded, so the cursor need not track lines.
    size_t lineOf(const char *at) const { return 1 + size_t(std::count(begin_, std::min(at, end_), '\n')); }
    // Keeps only the first message, so the innermost and most exact reason survives while outer
    // methods fail in turn. It returns null so that callers can report and return in one
    // statement.
    NSObject *fail(const char *at, const std::string &what) {
        if (error.empty()) error = what + " on line " + std::to_string(lineOf(at));
        return nullptr;
    }
    bool failed(const char *at, const std::string &what) {
        fail(at, what);
        return false;
    }
    bool startsWith(std::string_view s) const {
        return size_t(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    void skipSpace() {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    // The caller must have stepped over the opening marker first, so that its characters cannot
    // count as part of the terminator. When nothing is found the cursor stays put.
    bool skipPast(std::string_view terminator, const char *what) {
        const char *at = p_;
        std::string_view rest(p_, size_t(end_ - p_));
        size_t found = rest.find(terminator);
        if (found == std::string_view::npos) return failed(at, std::string("Unterminated ") + what);
        p_ += found + terminator.size();
        return true;
    }
    // White space, comments and processing instructions.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                p_ += 4;
                if (!skipPast("-->", "comment")) return false;
            } else if (startsWith("<?")) {
                p_ += 2;
                if (!skipPast("?>", "processing instruction")) return false;
            } else {
                return true;
            }
        }
    }
    bool skipDoctype();
    bool openTag(Tag &tag);
    bool closeTag(std::string_view name);
    bool content(std::string_view element, std::string_view &text, bool &simple);
    NSObject *value(const Tag &tag);
    NSObject *dictionary(const Tag &tag);
    NSObject *array(const Tag &tag);
    NSObject *string(const Tag &tag);
    NSObject *key();
    NSObject *scalar(const Tag &tag);
    bool toUnits(std::string_view utf8, const char *at);
};

bool XMLReader::skipDoctype() {
    const char *at = p_;
    p_ += 9; // <!DOCTYPE
    // Brackets enclose declarations inside the DOCTYPE, each ending in its own angle bracket. Only
    // one outside brackets and quotes ends the DOCTYPE.
    int brackets = 0;
    char quote = 0;
    for (; p_ < end_; ++p_) {
        char c = *p_;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            ++p_;
            return true;
        }
    }
    return failed(at, "Unterminated DOCTYPE");
}

// At "<": the element's name, its attributes skipped.
bool XMLReader::openTag(Tag &tag) {
    tag.at = p_;
    if (p_ >= end_) return failed(p_, "Unexpected end of the property list");
    if (*p_ != '<')
        return failed(p_, "Unexpected character " + quoted(std::string_view(p_, 1)) + " where an element was expected");
    ++p_;
    const char *name = p_;
    // Names are plain ASCII letters, which covers every element that value knows.
    while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')))
        ++p_;
    if (p_ == name) {
        if (p_ < end_ && *p_ == '/') return failed(tag.at, "Unexpected closing tag");
        return failed(tag.at, "Malformed tag");
    }
    tag.name = std::string_view(name, size_t(p_ - name));
    // Attribute values are skipped as quoted text, so an angle bracket or slash inside them does
    // not end the tag.
    char quote = 0;
    for (; p_ < end_; ++p_) {
        char c = *p_;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // The slash has to stand directly before the closing bracket. With white space between
            // the two, the tag counts as an opening one and needs a closing tag.
            tag.empty = p_ - 1 >= name + tag.name.size() && p_[-1] == '/';
            ++p_;
            return true;
        } else if (c == '<') {
            break;
        } else if (p_ == name + tag.name.size() && !isSpace(c) && c != '/') {
            // A name must be followed by white space, a slash or the closing bracket. Without
            // this, dict2 would be read as dict.
            break;
        }
    }
    return failed(tag.at, "Malformed tag <" + std::string(tag.name) + ">");
}

// At "</": the closing tag of the element.
bool XMLReader::closeTag(std::string_view name) {
    const char *at = p_;
    p_ += 2;
    if (size_t(end_ - p_) < name.size() || std::memcmp(p_, name.data(), name.size()) != 0)
        return failed(at, "Closing tag does not match <" + std::string(name) + ">");
    p_ += name.size();
    skipSpace();
    // Only the beginning of the name was compared above, so this test is what refuses a closing
    // strings tag for a string element.
    if (p_ >= end_ || *p_ != '>') return failed(at, "Closing tag does not match <" + std::string(name) + ">");
    ++p_;
    return true;
}

// The character data of an element up to its closing tag, entities and
// CDATA sections resolved. simple: the text is the source as it stands.
bool XMLReader::content(std::string_view element, std::string_view &text, bool &simple) {
    // Starts right behind the opening tag and, on success, leaves the cursor behind the closing
    // one. Text free of markup is returned as a view into the source without a copy; otherwise it
    // is gathered in scratch_.
    const char *start = p_;
    simple = true;
    scratch_.clear();
    for (;;) {
        const char *lt = static_cast<const char *>(std::memchr(p_, '<', size_t(end_ - p_)));
        if (!lt) return failed(start, "Unterminated <" + std::string(element) + ">");
        const char *amp = static_cast<const char *>(std::memchr(p_, '&', size_t(lt - p_)));
        if (simple && !amp && lt + 1 < end_ && lt[1] == '/') {
            text = std::string_view(p_, size_t(lt - p_));
            p_ = lt;
            return closeTag(element);
        }
        // From here on the text can differ from the source. Clearing simple keeps the loop on the
        // copying path until the closing tag and tells key not to use the text as a source
        // spelling.
        if (simple) {
            simple = false;
            scratch_.assign(start, p_);
        }
        // Copy up to the markup, resolving entities.
        while (p_ < lt) {
            const char *next = static_cast<const char *>(std::memchr(p_, '&', size_t(lt - p_)));
            if (!next) {
                scratch_.append(p_, lt);
                p_ = lt;
                break;
            }
            scratch_.append(p_, next);
            const char *semi = static_cast<const char *>(std::memchr(next, ';', size_t(lt - next)));
            // The semicolon must come before the next tag and at most 12 characters after the
            // ampersand. That leaves room for the longest usual reference, #x10FFFF, and keeps a
            // stray ampersand from swallowing the text after it.
            if (!semi || semi - next > 12) return failed(next, "Malformed entity reference");
            std::string_view name(next + 1, size_t(semi - next - 1));
            if (name == "lt")
                scratch_ += '<';
            else if (name == "gt")
                scratch_ += '>';
            else if (name == "amp")
                scratch_ += '&';
            else if (name == "quot")
                scratch_ += '"';
            else if (name == "apos")
                scratch_ += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                uint32_t cp = 0;
                bool hex = name[1] == 'x' || name[1] == 'X';
                std::string_view num = name.substr(hex ? 2 : 1);
                auto [e, ec] = std::from_chars(num.data(), num.data() + num.size(), cp, hex ? 16 : 10);
                // Every character of the number must be a digit of its base. Zero, surrogates and
                // values above 0x10FFFF are refused, since they are no characters a string could
                // take over.
                if (num.empty() || ec != std::errc() || e != num.data() + num.size() || cp == 0 || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF))
                    return failed(next, "Invalid character reference &" + std::string(name) + ";");
                std::u16string one;
                if (cp >= 0x10000) {
                    // Values beyond 0xFFFF become a surrogate pair before encoding. For 0x1F600
                    // the remainder is 0xF600, which gives 0xD83D and 0xDE00.
                    one.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                    one.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                } else {
                    one.push_back(char16_t(cp));
                }
                scratch_ += xstr::encodeUTF8Lenient(one);
            } else {
                return failed(next, "Unknown entity &" + std::string(name) + ";");
            }
            // Scanning goes on behind the semicolon, so resolved characters are not looked at
            // again: an escaped ampersand followed by lt; stays the literal text of an entity.
            p_ = semi + 1;
        }
        if (lt + 1 < end_ && lt[1] == '/') {
            text = scratch_;
            p_ = lt;
            return closeTag(element);
        }
        // A CDATA section is copied as it stands, with ampersands and angle brackets left alone.
        // The loop then goes on, because more text may follow it.
        if (size_t(end_ - lt) >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0) {
            p_ = lt + 9;
            std::string_view rest(p_, size_t(end_ - p_));
            size_t found = rest.find("]]>");
            if (found == std::string_view::npos) return failed(lt, "Unterminated CDATA section");
            scratch_.append(p_, found);
            p_ += found + 3;
        } else if (size_t(end_ - lt) >= 4 && std::memcmp(lt, "<!--", 4) == 0) {
            // A comment is dropped and the text on both sides is joined.
            p_ = lt + 4;
            if (!skipPast("-->", "comment")) return false;
        } else {
            return failed(lt, "Unexpected element inside <" + std::string(element) + ">");
        }
    }
}

bool XMLReader::toUnits(std::string_view utf8, const char *at) {
    // string and key move units_ away, which leaves it in an unspecified state, so it has to be
    // cleared before each use.
    units_.clear();
    if (!xstr::decodeUTF8(utf8, units_)) return failed(at, "Invalid UTF-8 in a string");
    return true;
}

NSObject *XMLReader::string(const Tag &tag) {
    if (tag.empty) return make_.string(std::u16string());
    std::string_view text;
    bool simple;
    if (!content(tag.name, text, simple) || !toUnits(text, tag.at)) return nullptr;
    return make_.string(std::move(units_));
}

// A key element's string, at "<key".
NSObject *XMLReader::key() {
    Tag tag;
    if (!openTag(tag)) return nullptr;
    if (tag.name != "key") return fail(tag.at, "Found <" + std::string(tag.name) + "> where a <key> was expected");
    if (tag.empty) {
        // An empty key is looked up under the empty text, so the self-closing form and an open and
        // close pair share one object.
        NSObject *known = make_.findKey("");
        return known ? known : make_.addKey("", std::u16string());
    }
    std::string_view text;
    bool simple;
    if (!content("key", text, simple)) return nullptr;
    // The key map goes by source text, so only an unchanged text may be looked up. A hit saves
    // both the decoding and a new string.
    if (simple)
        if (NSObject *known = make_.findKey(text)) return known;
    if (!toUnits(text, tag.at)) return nullptr;
    // A key with entities, CDATA or comments bypasses the map, because its text is the resolved
    // form and not the source.
    if (!simple) return make_.key(std::move(units_));
    return make_.addKey(text, std::move(units_));
}

NSObject *XMLReader::dictionary(const Tag &tag) {
    if (tag.empty) return make_.dictionary(nullptr, nullptr, 0);
    // Self-closing containers returned above and do not count, so only containers with a separate
    // closing tag use up depth.
    if (++depth_ > kMaxDepth) return fail(tag.at, "Containers nested too deeply");
    size_t keyBase = keys_.size(), valueBase = values_.size();
    for (;;) {
        if (!skipMisc()) break;
        if (startsWith("</")) {
            if (!closeTag("dict")) break;
            // Each pass adds one key and one value, so at the closing tag both ranges have the
            // same length.
            NSObject *made =
                make_.dictionary(keys_.data() + keyBase, values_.data() + valueBase, keys_.size() - keyBase);
            // The Builder has taken over the references, so the stacks are only shortened. Calling
            // releaseFrom here would release the objects twice.
            keys_.resize(keyBase);
            values_.resize(valueBase);
            --depth_;
            return made;
        }
        NSObject *k = key();
        if (!k) break;
        keys_.push_back(k);
        if (!skipMisc()) break;
        if (startsWith("</")) {
            fail(p_, "Missing value for a key in <dict>");
            break;
        }
        Tag valueTag;
        if (!openTag(valueTag)) break;
        // Two keys in a row mean that a value was left out. Caught here, this gives a clearer
        // message than the one value has for a stray key.
        if (valueTag.name == "key") {
            fail(valueTag.at, "Missing value for a key in <dict>");
            break;
        }
        NSObject *v = value(valueTag);
        if (!v) break;
        values_.push_back(v);
    }
    // Every failure in the loop arrives here. There may be one more key than values, so each stack
    // is released from its own mark; outer containers release their own parts as they fail.
    releaseFrom(keys_, keyBase);
    releaseFrom(values_, valueBase);
    return nullptr;
}

NSObject *XMLReader::array(const Tag &tag) {
    if (tag.empty) return make_.array(nullptr, 0);
    if (++depth_ > kMaxDepth) return fail(tag.at, "Containers nested too deeply");
    size_t base = values_.size();
    for (;;) {
        if (!skipMisc()) break;
        if (startsWith("</")) {
            if (!closeTag("array")) break;
            NSObject *made = make_.array(values_.data() + base, values_.size() - base);
            // As in dictionary, the references now belong to the Builder, so the range is dropped
            // without releasing it.
            values_.resize(base);
            --depth_;
            return made;
        }
        Tag itemTag;
        if (!openTag(itemTag)) break;
        NSObject *v = value(itemTag);
        if (!v) break;
        values_.push_back(v);
    }
    releaseFrom(values_, base);
    return nullptr;
}

NSObject *XMLReader::scalar(const Tag &tag) {
    std::string_view text;
    bool simple;
    // A self-closing element is read as empty text. That is valid for data, which becomes empty,
    // while the integer, real and date parsers refuse it.
    if (tag.empty)
        text = {};
    else if (!content(tag.name, text, simple))
        return nullptr;
    if (tag.name == "integer") {
        bool negative;
        uint64_t magnitude;
        if (!parseInteger(text, negative, magnitude)) return fail(tag.at, "Invalid <integer> " + quoted(text));
        // Magnitude 2^63 does not fit into int64_t and could not be negated after the cast, so it
        // is mapped to INT64_MIN directly.
        if (negative) return make_.integer(magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude));
        // Values without a minus go through the unsigned maker, so the range up to 2^64 - 1 is
        // kept.
        return make_.unsignedInteger(magnitude);
    }
    if (tag.name == "real") {
        double v;
        if (!parseReal(text, v)) return fail(tag.at, "Invalid <real> " + quoted(text));
        return make_.real(v);
    }
    if (tag.name == "date") {
        double t;
        // parseDate takes no surrounding white space, unlike the two number parsers, so it is
        // trimmed here.
        if (!parseDate(trim(text), t)) return fail(tag.at, "Invalid <date> " + quoted(text));
        return make_.date(t);
    }
    // data
    std::vector<uint8_t> bytes;
    if (!decodeBase64(text, bytes)) return fail(tag.at, "Invalid base64 in <data>");
    return make_.data(std::move(bytes));
}

// Called right behind an opening tag, it uses up everything to the end of that element. It and the
// container methods call each other, and depth_ bounds that recursion.
NSObject *XMLReader::value(const Tag &tag) {
    const std::string_view n = tag.name;
    if (n == "dict") return dictionary(tag);
    if (n == "array") return array(tag);
    if (n == "string") return string(tag);
    if (n == "integer" || n == "real" || n == "date" || n == "data") return scalar(tag);
    if (n == "true" || n == "false") {
        if (!tag.empty) {
            skipSpace();
            // A closing tag that does not match has already left its own message, which fail then
            // keeps. The text given here appears only when something else stands inside the
            // element.
            if (!startsWith("</") || !closeTag(n)) return fail(tag.at, "<" + std::string(n) + "> must be empty");
        }
        return make_.boolean(n == "true");
    }
    if (n == "key") return fail(tag.at, "Found <key> outside a <dict>");
    if (n == "plist") return fail(tag.at, "Found <plist> inside the property list");
    return fail(tag.at, "Encountered unknown tag <" + std::string(n) + ">");
}

NSObject *XMLReader::document() {
    if (size_t(end_ - p_) >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    if (!skipMisc()) return nullptr;
    if (startsWith("<!DOCTYPE")) {
        if (!skipDoctype() || !skipMisc()) return nullptr;
    }
    Tag tag;
    if (!openTag(tag)) return nullptr;
    NSObject *result = nullptr;
    // The plist element is optional: any other element is read as the value itself. Inside plist
    // exactly one value is accepted.
    if (tag.name == "plist") {
        if (tag.empty) return fail(tag.at, "The <plist> element is empty");
        if (!skipMisc()) return nullptr;
        Tag inner;
        if (startsWith("</")) return fail(p_, "The <plist> element is empty");
        if (!openTag(inner) || !(result = value(inner))) return nullptr;
        if (!skipMisc() || !startsWith("</") || !closeTag("plist")) {
            // The value is complete and owned at this point, so it has to be released before null
            // is returned.
            XRelease(result);
            return fail(p_, "Expected </plist> after the property list's value");
        }
    } else if (!(result = value(tag))) {
        return nullptr;
    }
    // Only white space, comments and processing instructions may follow the value.
    if (!skipMisc() || p_ != end_) {
        XRelease(result);
        return fail(p_, "Unexpected content after the end of the property list");
    }
    return result;
}

// The encoding named by the XML declaration, lower case; empty when none.
std::string declaredEncoding(std::string_view text) {
    // The byte-order mark is taken off here as well, because this runs on the raw text before the
    // reader skips it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return {};
    size_t close = text.find("?>");
    // Limits the search to the declaration, so that the word encoding further on in the content is
    // not mistaken for it.
    std::string_view decl = text.substr(0, close);
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos) return {};
    size_t q2 = decl.find(decl[q], q + 1);
    if (q2 == std::string_view::npos) return {};
    std::string name(decl.substr(q + 1, q2 - q - 1));
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// ---- writer ----

class XMLWriter {
  public:
    // Appends to the caller's string, which may hold a partial document when value fails; writeXML
    // clears it then.
    explicit XMLWriter(std::string &out) : out_(out) {}
    bool value(const NSObject *o, int depth);

  private:
    std::string &out_;
    void indent(int depth) { out_.append(size_t(depth), '\t'); }
    void escaped(const std::u16string &units);
};

void XMLWriter::escaped(const std::u16string &units) {
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c < 0x80) {
            switch (c) {
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '&':
                out_ += "&amp;";
                break;
            case '\r':
                out_ += "&#13;";
                break; // kept through line-end normalisation
            default:
                out_ += char(c);
            }
            continue;
        }
        // A high surrogate followed by a low one is joined into one character, and the increment
        // of i uses up the second unit: 0xD83D and 0xDE00 give 0x1F600. A surrogate without its
        // partner becomes U+FFFD, so the output stays valid UTF-8.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // Two, three or four bytes, depending on the value, with six bits in each byte after the
        // first. U+00E9 becomes 0xC3 0xA9.
        if (c < 0x800) {
            out_ += char(0xC0 | (c >> 6));
            out_ += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out_ += char(0xE0 | (c >> 12));
            out_ += char(0x80 | ((c >> 6) & 0x3F));
            out_ += char(0x80 | (c & 0x3F));
        } else {
            out_ += char(0xF0 | (c >> 18));
            out_ += char(0x80 | ((c >> 12) & 0x3F));
            out_ += char(0x80 | ((c >> 6) & 0x3F));
            out_ += char(0x80 | (c & 0x3F));
        }
    }
}

bool XMLWriter::value(const NSObject *o, int depth) {
    // The top object has depth 0, so 512 nested containers may still hold a leaf or an empty
    // container. The reader accepts the same, as it does not count the self-closing form written
    // for empty ones.
    if (depth > kMaxDepth) return false;
    switch (kindOf(o)) {
    case Kind::Invalid:
        return false;
    case Kind::String:
        indent(depth);
        out_ += "<string>";
        escaped(static_cast<const NSString *>(o)->units());
        out_ += "</string>\n";
        return true;
    case Kind::Integer: {
        const NSNumber *n = static_cast<const NSNumber *>(o);
        indent(depth);
        out_ += "<integer>";
        // Unsigned numbers need their own accessor, since values above INT64_MAX would come out
        // negative as signed ones.
        out_ += n->kind() == NSNumber::Kind::Unsigned ? std::to_string(n->unsignedStorage())
                                                      : std::to_string(n->signedStorage());
        out_ += "</integer>\n";
        return true;
    }
    case Kind::Real: {
        double v = static_cast<const NSNumber *>(o)->doubleValue();
        indent(depth);
        out_ += "<real>";
        if (std::isnan(v)) {
            out_ += "nan";
        } else if (std::isinf(v)) {
            // parseReal reads both spellings back, since it strips the sign before it compares the
            // word.
            out_ += v > 0 ? "+infinity" : "-infinity";
        } else {
            char buf[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, and it ignores the locale.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
            out_.append(buf, end);
        }
        out_ += "</real>\n";
        return true;
    }
    case Kind::Boolean:
        indent(depth);
        out_ += static_cast<const NSNumber *>(o)->boolValue() ? "<true/>\n" : "<false/>\n";
        return true;
    case Kind::Date:
        indent(depth);
        out_ += "<date>";
        // Dates outside the years 0 to 9999 and non-finite ones have no XML form, so they make the
        // whole write fail.
        if (!formatDate(static_cast<const NSDate *>(o)->timeIntervalSinceReferenceDate(), out_)) return false;
        out_ += "</date>\n";
        return true;
    case Kind::Data: {
        const std::vector<uint8_t> &bytes = static_cast<const NSData *>(o)->storage();
        indent(depth);
        out_ += "<data>\n";
        size_t column = 0;
        // Each group of three bytes gives four characters, and missing bytes count as zero and
        // show as equals signs. The single byte 0x41 gives 0x410000, so 16 and 16, written as
        // QQ==.
        for (size_t i = 0; i < bytes.size(); i += 3) {
            if (column == 0) indent(depth);
            uint32_t v = uint32_t(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) v |= bytes[i + 2];
            out_ += kBase64[v >> 18];
            out_ += kBase64[(v >> 12) & 63];
            out_ += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
            out_ += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
            column += 4;
            // A line holds 19 groups, which is 57 bytes. The indentation is not counted, so deeper
            // data has longer lines.
            if (column >= 76) {
                out_ += '\n';
                column = 0;
            }
        }
        // Ends a line that was begun but not filled. After exactly 57 bytes the loop has already
        // done so.
        if (column) out_ += '\n';
        indent(depth);
        out_ += "</data>\n";
        return true;
    }
    case Kind::Array: {
        const NSArray *a = static_cast<const NSArray *>(o);
        indent(depth);
        if (!a->count()) {
            out_ += "<array/>\n";
            return true;
        }
        out_ += "<array>\n";
        for (id item : *a)
            if (!value(item, depth + 1)) return false;
        indent(depth);
        out_ += "</array>\n";
        return true;
    }
    case Kind::Dictionary: {
        const NSDictionary *d = static_cast<const NSDictionary *>(o);
        indent(depth);
        if (!d->count()) {
            out_ += "<dict/>\n";
            return true;
        }
        // The entries are gathered and sorted so that the output does not depend on the
        // dictionary's own order. The pointers refer to its entries, so it must not change before
        // they are written.
        std::vector<const NSDictionary::Entry *> entries;
        entries.reserve(d->count());
        for (const auto &e : *d) {
            if (kindOf(e.keyObject()) != Kind::String) return false;
            entries.push_back(&e);
        }
        // Orders keys by UTF-16 unit and not by character, so a key starting with a surrogate pair
        // comes before one starting with U+FF21.
        std::sort(entries.begin(), entries.end(), [](const NSDictionary::Entry *a, const NSDictionary::Entry *b) {
            return static_cast<const NSString *>(a->keyObject())->units() <
                   static_cast<const NSString *>(b->keyObject())->units();
        });
        out_ += "<dict>\n";
        for (const NSDictionary::Entry *e : entries) {
            indent(depth + 1);
            out_ += "<key>";
            escaped(static_cast<const NSString *>(e->keyObject())->units());
            out_ += "</key>\n";
            if (!value(e->valueObject(), depth + 1)) return false;
        }
        indent(depth);
        out_ += "</dict>\n";
        return true;
    }
    }
    return false;
}

} // namespace

NSObject *parseXML(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error) {
    // Declared outside the branches because the reader keeps pointers into it until the parse is
    // done.
    std::string converted;
    const char *text = reinterpret_cast<const char *>(bytes);
    // UTF-16 is recognised from the bytes and comes before any declaration. The reader handles
    // only UTF-8, so other encodings are converted first.
    if (utf16ByteOrder(bytes, length)) {
        std::u16string units;
        if (!decodeText(bytes, length, units, error)) return nullptr;
        converted = xstr::encodeUTF8Lenient(units);
        text = converted.data();
        length = converted.size();
    } else {
        std::string encoding = declaredEncoding(std::string_view(text, length));
        // These names need no conversion: ASCII is a subset of UTF-8, and a text that claims
        // UTF-16 without having its byte pattern is read as UTF-8 despite the claim.
        if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
            encoding.substr(0, 6) != "utf-16") {
            xstr::Encoding enc = xstr::fromIANAName(encoding);
            std::u16string units;
            if (enc == xstr::kInvalid || !xstr::decode(bytes, length, enc, units)) {
                error = "The XML declaration names the encoding \"" + encoding + "\", which cannot read this text";
                return nullptr;
            }
            converted = xstr::encodeUTF8Lenient(units);
            text = converted.data();
            length = converted.size();
        }
    }
    XMLReader reader(text, length, mutability);
    NSObject *result = reader.document();
    if (!result) error = "XML property list: " + reader.error;
    return result;
}

bool writeXML(const NSObject *plist, std::string &out) {
    // Replaces whatever out held, unlike formatDate, which appends.
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n";
    XMLWriter writer(out);
    if (!writer.value(plist, 0)) {
        out.clear();
        return false;
    }
    out += "</plist>\n";
    return true;
}

} // namespace xplist
