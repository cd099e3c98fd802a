// The text form of property lists: strings files ("key" = "value"; lines,
// a dictionary without its braces) and old-style property lists with
// quoted and unquoted strings, <hex data>, ( arrays ) and { dictionaries }.
#include "CFPropertyListInternal.h"

#include <Foundation/NSString.h>

#include <algorithm>
#include <cstring>

namespace xplist {
namespace {

// The slash is among these characters, so white space and comments must be skipped before a string
// is looked for. Inside a string it is ordinary: a//b is one string.
bool isUnquoted(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character of a message: itself when printable ASCII, else U+XXXX.
std::string describe(char16_t c) {
    if (c >= 0x21 && c < 0x7F) return std::string("'") + char(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// A recursive-descent reader: p_ moves forward through the text, and each method reads one
// construct starting at p_. A null result means failure, and the reason travels in error rather
// than in the return value. The text is not copied, so it must outlive the reader.
class TextReader {
  public:
    TextReader(const std::u16string &text, CFOptionFlags mutability)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), make_(mutability) {}
    NSObject *document();
    std::string error;

  private:
    const char16_t *begin_, *p_, *end_;
    Builder make_;
    int depth_ = 0;
    // Stacks shared by all nesting levels. Each container notes the sizes on entry and treats only
    // what lies above them as its own.
    std::vector<NSObject *> keys_, values_;

    // Lines count from 1. The position is limited to the end of the text.
    size_t lineOf(const char16_t *at) const { return 1 + size_t(std::count(begin_, std::min(at, end_), u'\n')); }
    NSObject *fail(const char16_t *at, const std::string &what) {
        // The first message wins, so a caller that also fails on the way out can't hide the real
        // cause.
        if (error.empty()) error = what + " on line " + std::to_string(lineOf(at));
        return nullptr;
    }
    NSObject *unexpected(const char *where) {
        // The end is handled apart because there is no character to read and describe there.
        if (p_ >= end_) return fail(p_, std::string("Unexpected end of file ") + where);
        return fail(p_, "Unexpected character " + describe(*p_) + " " + where);
    }
    bool skip();
    // Must hold before stringUnits is called, since that takes a character that isn't an unquoted
    // one to be the opening quote.
    bool stringAhead() const { return p_ < end_ && (*p_ == '"' || *p_ == '\'' || isUnquoted(*p_)); }
    bool stringUnits(std::u16string &out);
    NSObject *value();
    NSObject *dictionaryBody(const char16_t *open);
    NSObject *array();
    NSObject *data();
};

// White space and comments; false for a comment that does not end.
bool TextReader::skip() {
    while (p_ < end_) {
        char16_t c = *p_;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
            ++p_;
        } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
            while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
                ++p_;
        } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
            const char16_t *start = p_;
            p_ += 2;
            while (p_ + 1 < end_ && !(p_[0] == '*' && p_[1] == '/'))
                ++p_;
            if (p_ + 1 >= end_) {
                p_ = end_;
                fail(start, "Unterminated comment starting");
                return false;
            }
            p_ += 2;
        } else {
            break;
        }
    }
    return true;
}

// A quoted or unquoted string at p_.
bool TextReader::stringUnits(std::u16string &out) {
    out.clear();
    if (p_ < end_ && isUnquoted(*p_)) {
        const char16_t *start = p_;
        while (p_ < end_ && isUnquoted(*p_))
            ++p_;
        out.assign(start, p_);
        return true;
    }
    const char16_t *start = p_;
    // The opening quote is remembered because only the same one closes the string: an apostrophe
    // inside double quotes is ordinary.
    char16_t quote = *p_++;
    for (;;) {
        if (p_ >= end_) {
            fail(start, "Unterminated quoted string starting");
            return false;
        }
        char16_t c = *p_++;
        if (c == quote) break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (p_ >= end_) {
            fail(start, "Unterminated quoted string starting");
            return false;
        }
        const char16_t *escape = p_ - 1;
        c = *p_++;
        static const char letters[] = "abfnrtv";
        static const char16_t controls[] = u"\a\b\f\n\r\t\v";
        // Both tables have the same order, so 'n' at index 3 finds the newline at index 3. Zero is
        // excluded because strchr would match it with the terminator of letters.
        if (const char *letter = c && c < 0x80 ? std::strchr(letters, char(c)) : nullptr) {
            out.push_back(controls[letter - letters]);
            continue;
        }
        switch (c) {
        case 'U':
        case 'u': {
            unsigned v = 0, digits = 0;
            while (digits < 4 && p_ < end_ && hexValue(*p_) >= 0) {
                v = v * 16 + unsigned(hexValue(*p_++));
                ++digits;
            }
            if (!digits) {
                fail(escape, "Bad escape \\U without hexadecimal digits");
                return false;
            }
            out.push_back(char16_t(v));
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            unsigned v = unsigned(c - '0'), digits = 1;
            // Takes up to three digits: \101 gives 1, 8, then 65, "A". \777 comes to 511 and is
            // refused below.
            while (digits < 3 && p_ < end_ && *p_ >= '0' && *p_ <= '7') {
                v = v * 8 + unsigned(*p_++ - '0');
                ++digits;
            }
            if (v > 0xFF) {
                fail(escape, "Bad octal escape (above \\377)");
                return false;
            }
            // An octal escape names a byte; those above 127 are read as Latin-1.
            out.push_back(char16_t(v));
            break;
        }
        default:
            // Anything else stands for itself: \" \' \\ and the rest.
            out.push_back(c);
        }
    }
    // Checked on the finished string, because a surrogate pair written as two \U escapes is
    // complete only after the second.
    size_t bad = findUnpairedSurrogate(out);
    if (bad != std::u16string::npos) {
        fail(start, "Invalid UTF-16 (an unpaired surrogate) in the string starting");
        return false;
    }
    return true;
}

// Picks the reader by the first character after white space and comments. The caller owns the
// result and must release it if it fails later.
NSObject *TextReader::value() {
    if (!skip()) return nullptr;
    if (p_ >= end_) return unexpected("where a value was expected");
    char16_t c = *p_;
    if (c == '{') {
        const char16_t *open = p_++;
        return dictionaryBody(open);
    }
    if (c == '(') return array();
    if (c == '<') return data();
    if (stringAhead()) {
        std::u16string units;
        if (!stringUnits(units)) return nullptr;
        return make_.string(std::move(units));
    }
    return unexpected("where a value was expected");
}

// Entries up to "}" (open: the brace) or, for a strings file (open null), up
// to the end of the text.
NSObject *TextReader::dictionaryBody(const char16_t *open) {
    // Only braces count towards the depth; the body of a strings file is no nested container.
    if (open && ++depth_ > kMaxDepth) return fail(open, "Containers nested too deeply");
    // Entries below these marks belong to the enclosing containers and must not be touched here.
    size_t keyBase = keys_.size(), valueBase = values_.size();
    std::u16string units;
    for (;;) {
        if (!skip()) break;
        bool closed = open ? (p_ < end_ && *p_ == '}') : p_ >= end_;
        if (closed) {
            if (open) {
                ++p_;
                --depth_;
            }
            NSObject *made =
                make_.dictionary(keys_.data() + keyBase, values_.data() + valueBase, keys_.size() - keyBase);
            // The finished entries are cut off without being released, unlike on the failure path
            // at the end.
            keys_.resize(keyBase);
            values_.resize(valueBase);
            return made;
        }
        if (!stringAhead()) {
            if (open && p_ >= end_)
                fail(open, "Missing '}' for the dictionary starting");
            else
                unexpected("where a key was expected");
            break;
        }
        const char16_t *keyAt = p_;
        // units is emptied by each call, so one buffer serves all the keys.
        if (!stringUnits(units)) break;
        if (!skip()) break;
        NSObject *v = nullptr;
        // The value gets a copy of units because the key takes the original by move further down.
        if (p_ < end_ && *p_ == ';') {
            // "key"; stands for "key" = "key";
            v = make_.string(std::u16string(units));
        } else {
            if (p_ >= end_ || *p_ != '=') {
                unexpected("after a key (expected '=')");
                break;
            }
            ++p_;
            v = value();
            if (!v) break;
            if (!skip()) {
                // v isn't on the stack yet, so releaseFrom below wouldn't reach it.
                XRelease(v);
                break;
            }
            if (p_ >= end_ || *p_ != ';') {
                XRelease(v);
                fail(keyAt, "Missing ';' after the value of the key starting");
                break;
            }
        }
        ++p_;
        // Key and value are pushed together once the value is complete. By then nested containers
        // have taken their own entries off, so the two stacks stay in step.
        keys_.push_back(make_.key(std::move(units)));
        values_.push_back(v);
    }
    // Releases this container's entries alone; the enclosing ones do the same for theirs as the
    // null passes up.
    releaseFrom(keys_, keyBase);
    releaseFrom(values_, valueBase);
    return nullptr;
}

NSObject *TextReader::array() {
    const char16_t *open = p_++;
    if (++depth_ > kMaxDepth) return fail(open, "Containers nested too deeply");
    size_t base = values_.size();
    for (;;) {
        if (!skip()) break;
        // Tested at the start of each round, so a comma before the ")" is allowed: (a, b,) has two
        // elements. In (,) value meets the comma and fails.
        if (p_ < end_ && *p_ == ')') {
            ++p_;
            NSObject *made = make_.array(values_.data() + base, values_.size() - base);
            values_.resize(base);
            --depth_;
            return made;
        }
        if (p_ >= end_) {
            fail(open, "Missing ')' for the array starting");
            break;
        }
        NSObject *v = value();
        if (!v) break;
        values_.push_back(v);
        if (!skip()) break;
        if (p_ < end_ && *p_ == ',') {
            ++p_;
        } else if (!(p_ < end_ && *p_ == ')')) {
            if (p_ >= end_)
                fail(open, "Missing ')' for the array starting");
            else
                unexpected("in an array (expected ',' or ')')");
            break;
        }
    }
    releaseFrom(values_, base);
    return nullptr;
}

NSObject *TextReader::data() {
    const char16_t *open = p_++;
    std::vector<uint8_t> bytes;
    // The first digit of a pair waits here, and -1 means none is waiting. White space may split a
    // pair: <0a f f> gives the bytes 0A and FF.
    int high = -1;
    for (;;) {
        if (p_ >= end_) return fail(open, "Missing '>' for the data starting");
        char16_t c = *p_++;
        if (c == '>') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        int v = hexValue(c);
        if (v < 0) {
            // Steps back so that the message describes the character that was refused, not the one
            // after it.
            --p_;
            return unexpected("in data (expected a hexadecimal digit)");
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) return fail(open, "Odd number of hexadecimal digits in the data starting");
    return make_.data(std::move(bytes));
}

NSObject *TextReader::document() {
    if (!skip()) return nullptr;
    // A text with nothing but white space and comments is an empty strings file, not an error.
    if (p_ >= end_) return make_.dictionary(nullptr, nullptr, 0);
    if (stringAhead()) {
        // A string followed by "=" or ";" starts a strings file.
        const char16_t *start = p_;
        std::u16string units;
        if (!stringUnits(units) || !skip()) return nullptr;
        // The first string was read only to see what follows it. p_ goes back to its start in both
        // cases, so dictionaryBody or value reads it again.
        if (p_ < end_ && (*p_ == '=' || *p_ == ';')) {
            p_ = start;
            return dictionaryBody(nullptr);
        }
        p_ = start;
    }
    NSObject *result = value();
    if (!result) return nullptr;
    // Only white space and comments may follow the value. If skip has failed, its own message
    // stays, since fail keeps the first.
    if (!skip() || p_ < end_) {
        XRelease(result);
        return unexpected("after the end of the property list");
    }
    return result;
}

} // namespace

// Decodes the bytes to UTF-16 and reads them as one document. On failure the result is null and
// error names the text form as the source, then the reason from the decoder or the reader.
NSObject *parseText(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error) {
    std::u16string text;
    if (!decodeText(bytes, length, text, error)) {
        error = "text property list: " + error;
        return nullptr;
    }
    TextReader reader(text, mutability);
    NSObject *result = reader.document();
    if (!result) error = "text property list: " + reader.error;
    return result;
}

} // namespace xplist
