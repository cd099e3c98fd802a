/*
 * Turns a UTF-16 printf-style format and its argument list into UTF-16 text. The work goes in
 * passes: the format is split into literal runs and conversions, argument indexes and types are
 * settled, the arguments are read into an array, and last the pieces are printed in order. Reading
 * has to wait for the types, since va_arg walks the list once from first to last while positional
 * conversions may name arguments in any order. Numbers are printed by snprintf and widened; text
 * is decoded and padded here.
 */
#include "StringFormat.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <memory>
#include <vector>

namespace xstr {

namespace {

enum class Length { None, HH, H, L, LL, J, Z, T, BigL };

enum class ArgType { Gap, Int, Long, LongLong, IntMax, Size, PtrDiff, Double, LongDouble, Pointer, WInt };

struct Arg {
    ArgType type = ArgType::Gap;
    long long i = 0;
    double d = 0;
    long double ld = 0;
    const void *p = nullptr;
};

struct Spec {
    bool literal = true;       // a run of plain text (or verbatim copy)
    size_t begin = 0, end = 0; // the text it covers in the format
    std::string flags;
    int width = -1;
    size_t widthArg = 0; // 1-based argument index of '*', 0 = none
    int precision = -1;
    size_t precisionArg = 0;
    Length length = Length::None;
    char16_t conversion = 0;
    size_t arg = 0; // 1-based argument index of the value, 0 = none
};

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// The tests before strchr matter: a zero would match the string's terminator, and char(c) would
// cut U+0165 to 0x65, which is 'e'.
bool isFloating(char16_t c) { return c < 0x80 && c && std::strchr("eEfFgGaA", char(c)) != nullptr; }

ArgType typeFor(char16_t conv, Length len) {
    if (isFloating(conv)) return len == Length::BigL ? ArgType::LongDouble : ArgType::Double;
    switch (conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        switch (len) {
        case Length::L:
            return ArgType::Long;
        case Length::LL:
        case Length::BigL:
            return ArgType::LongLong;
        case Length::J:
            return ArgType::IntMax;
        case Length::Z:
            return ArgType::Size;
        case Length::T:
            return ArgType::PtrDiff;
        // No length, h and hh share this case because variadic calls promote char and short to
        // int; the narrowing follows at print time.
        default:
            return ArgType::Int;
        }
    case 'D':
    case 'O':
    case 'U':
        return ArgType::Long;
    case 'c':
        return len == Length::L ? ArgType::WInt : ArgType::Int;
    case 'C':
        return ArgType::Int;
    case 's':
    case 'S':
    case '@':
    case 'p':
    case 'n':
        return ArgType::Pointer;
    default:
        return ArgType::Gap;
    }
}

// A character added here also needs a case in typeFor and in format's switch. Without them it
// would take up an argument, read as a long, and print nothing.
bool isConversion(char16_t c) { return c < 0x80 && c && std::strchr("diouxXDOUeEfFgGaAcCsS@pn%", char(c)) != nullptr; }

// Reads "digits$" at i; on success moves i past it and answers the number.
size_t readPosition(std::u16string_view f, size_t &i) {
    size_t j = i, n = 0;
    while (j < f.size() && isDigit(f[j]) && n < 100000)
        n = n * 10 + (f[j++] - '0');
    // Without the '$' the digits are a flag or a width, so i stays put and they are read again:
    // "%05d" answers 0 here and then gives flag 0 and width 5.
    if (j > i && j < f.size() && f[j] == '$' && n > 0) {
        i = j + 1;
        return n;
    }
    return 0;
}

int readNumber(std::u16string_view f, size_t &i) {
    int n = 0;
    while (i < f.size() && isDigit(f[i])) {
        // Digits past the limit are consumed but not counted, which keeps n from overflowing:
        // "1234567" gives 123456.
        if (n < 100000) n = n * 10 + (f[i] - '0');
        ++i;
    }
    return n;
}

// Splits the format so that the specs cover it from start to end in order. "abc%5.2fxyz" gives
// text 0 to 3, a conversion 3 to 8 with width 5 and precision 2, and text 8 to 11; end is
// exclusive.
std::vector<Spec> parse(std::u16string_view f) {
    std::vector<Spec> specs;
    size_t literalStart = 0;
    auto flushLiteral = [&](size_t upTo) {
        if (upTo <= literalStart) return;
        Spec text;
        text.begin = literalStart;
        text.end = upTo;
        specs.push_back(std::move(text));
    };
    size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            ++i;
            continue;
        }
        Spec s;
        s.literal = false;
        s.begin = i;
        size_t j = i + 1;
        s.arg = readPosition(f, j);
        while (j < f.size() && f[j] && f[j] < 0x80 && std::strchr("-+ #0'", char(f[j])))
            s.flags.push_back(char(f[j++]));
        if (j < f.size() && f[j] == '*') {
            ++j;
            // Zero already means that there is no '*', so an unnumbered one gets SIZE_MAX until
            // assignArguments replaces it.
            s.widthArg = readPosition(f, j);
            if (!s.widthArg) s.widthArg = SIZE_MAX; // next in sequence
        } else if (j < f.size() && isDigit(f[j])) {
            s.width = readNumber(f, j);
        }
        if (j < f.size() && f[j] == '.') {
            ++j;
            if (j < f.size() && f[j] == '*') {
                ++j;
                s.precisionArg = readPosition(f, j);
                if (!s.precisionArg) s.precisionArg = SIZE_MAX;
            } else {
                // A point without digits gives precision 0, as in C, because readNumber answers 0
                // when it finds none.
                s.precision = readNumber(f, j);
            }
        }
        if (j < f.size()) {
            char16_t c = f[j];
            if (c == 'h') {
                ++j;
                s.length = (j < f.size() && f[j] == 'h') ? (++j, Length::HH) : Length::H;
            } else if (c == 'l') {
                ++j;
                s.length = (j < f.size() && f[j] == 'l') ? (++j, Length::LL) : Length::L;
            } else if (c == 'q') {
                ++j, s.length = Length::LL;
            } else if (c == 'L') {
                ++j, s.length = Length::BigL;
            } else if (c == 'j') {
                ++j, s.length = Length::J;
            } else if (c == 'z') {
                ++j, s.length = Length::Z;
            } else if (c == 't') {
                ++j, s.length = Length::T;
            }
        }
        // literalStart is left alone here, so the rejected text joins the literal run around it:
        // "a%yb" comes out as one run of four units.
        if (j >= f.size() || !isConversion(f[j])) {
            // Not a conversion: the text stays as it is.
            i = j < f.size() ? j + 1 : j;
            continue;
        }
        flushLiteral(i);
        s.conversion = f[j];
        s.end = j + 1;
        // Width, precision and '*' before a percent sign are dropped, so "%*%" takes no argument
        // and prints a single %.
        if (s.conversion == '%') {
            s.arg = 0;
            s.widthArg = s.precisionArg = 0;
            s.width = s.precision = -1;
        }
        specs.push_back(s);
        i = literalStart = j + 1;
    }
    flushLiteral(f.size());
    return specs;
}

// Gives each '*' and value its argument index and the type read there.
std::vector<ArgType> assignArguments(std::vector<Spec> &specs) {
    std::vector<ArgType> types(1, ArgType::Gap);
    size_t next = 1;
    // The slot is a reference into the spec, so the index chosen here is the one format later uses
    // to look up the value. Numbered slots do not advance next: in "%2$d %d" the second conversion
    // reads argument 1.
    auto place = [&](size_t &slot, ArgType type) {
        if (slot == SIZE_MAX || slot == 0) slot = next++;
        if (slot >= types.size()) types.resize(slot + 1, ArgType::Gap);
        // The first use decides the type of a shared argument. With "%1$d %1$s" it is read as an
        // int, and the %s then finds a null pointer and prints (null).
        if (types[slot] == ArgType::Gap) types[slot] = type;
    };
    for (auto &s : specs) {
        if (s.literal || s.conversion == '%') continue;
        // C passes the width first, then the precision, then the value: "%*.*f" takes arguments 1,
        // 2 and 3 as int, int and double.
        if (s.widthArg) place(s.widthArg, ArgType::Int);
        if (s.precisionArg) place(s.precisionArg, ArgType::Int);
        place(s.arg, typeFor(s.conversion, s.length));
    }
    return types;
}

std::vector<Arg> fetch(const std::vector<ArgType> &types, va_list ap) {
    std::vector<Arg> args(types.size());
    for (size_t k = 1; k < types.size(); ++k) {
        Arg &a = args[k];
        a.type = types[k];
        switch (a.type) {
        case ArgType::Int:
            a.i = va_arg(ap, int);
            break;
        case ArgType::WInt:
            a.i = static_cast<long long>(va_arg(ap, wint_t));
            break;
        // An argument that no conversion names still has to be stepped over to reach the later
        // ones, as argument 1 in a lone "%2$d". It is taken to be passed like a long.
        case ArgType::Gap:
        case ArgType::Long:
            a.i = va_arg(ap, long);
            break;
        case ArgType::LongLong:
            a.i = va_arg(ap, long long);
            break;
        case ArgType::IntMax:
            a.i = static_cast<long long>(va_arg(ap, intmax_t));
            break;
        case ArgType::Size:
            a.i = static_cast<long long>(va_arg(ap, size_t));
            break;
        case ArgType::PtrDiff:
            a.i = static_cast<long long>(va_arg(ap, ptrdiff_t));
            break;
        case ArgType::Double:
            a.d = va_arg(ap, double);
            break;
        case ArgType::LongDouble:
            a.ld = va_arg(ap, long double);
            break;
        case ArgType::Pointer:
            a.p = va_arg(ap, const void *);
            break;
        }
    }
    return args;
}

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// printf of one number in the C locale.
template <class T> std::string cFormat(const std::string &spec, T value) {
    locale_t old = cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(0);
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    std::string out;
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, n);
    } else if (n > 0) {
        // snprintf answers the full length even when it cut the text, so the second call gets that
        // size plus the final zero, which is trimmed off afterwards.
        out.resize(size_t(n) + 1);
        std::snprintf(out.data(), out.size(), spec.c_str(), value);
        out.resize(size_t(n));
    }
    if (old) uselocale(old);
    return out;
}

// Rebuilds a printf format from the parsed parts: flag '-', width 8, precision 2 and 'f' give
// "%-8.2f". A negative width or precision is left out.
std::string numberSpec(const Spec &s, int width, int precision, const char *length, char conv) {
    std::string spec = "%" + s.flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    spec += length;
    spec.push_back(conv);
    return spec;
}

// Integers are printed with "ll", so the cut that a shorter length asks for has to happen here:
// %hhd of 300 prints 44.
long long narrowSigned(long long v, Length len, char16_t conv) {
    if (conv == 'D') return long(v);
    switch (len) {
    case Length::HH:
        return static_cast<signed char>(v);
    case Length::H:
        return static_cast<short>(v);
    case Length::None:
        return static_cast<int>(v);
    default:
        return v;
    }
}

// Without this cut a sign-extended int would show too many digits: %x of -1 is narrowed to
// 0xffffffff and prints eight f's, not sixteen.
unsigned long long narrowUnsigned(long long v, Length len, char16_t conv) {
    if (conv == 'O' || conv == 'U') return static_cast<unsigned long>(v);
    switch (len) {
    case Length::HH:
        return static_cast<unsigned char>(v);
    case Length::H:
        return static_cast<unsigned short>(v);
    case Length::None:
        return static_cast<unsigned int>(v);
    default:
        return static_cast<unsigned long long>(v);
    }
}

// The first count units of text, one fewer when the cut would split a
// surrogate pair.
std::u16string_view keepUnits(std::u16string_view text, size_t count) {
    if (count >= text.size()) return text;
    // U+1F600 is the pair D83D DE00; keeping one unit would leave half of it, so a count of 1
    // drops to 0.
    if (count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF && text[count] >= 0xDC00 &&
        text[count] <= 0xDFFF)
        --count;
    return text.substr(0, count);
}

// Width and precision count UTF-16 units, so a surrogate pair counts as two. Text longer than the
// width is not cut by it, and the padding is spaces even with the 0 flag.
void appendPadded(std::u16string &out, std::u16string_view text, const Spec &s, int width, int precision) {
    if (precision >= 0) text = keepUnits(text, size_t(precision));
    size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
    bool left = s.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out.append(text);
    if (left) out.append(pad, u' ');
}

std::u16string asciiUnits(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// A C string argument read up to max bytes (-1: to its zero).
std::u16string cStringArgument(const char *p, int max) {
    if (!p) return u"(null)";
    size_t n = max >= 0 ? strnlen(p, size_t(max)) : std::strlen(p);
    std::u16string out;
    // A precision may cut a UTF-8 sequence: drop the cut part.
    for (size_t drop = 0; drop < 4 && drop <= n; ++drop) {
        out.clear();
        if (decodeUTF8(std::string_view(p, n - drop), out)) return out;
        // Without a precision nothing was cut, so a failure means the bytes are not UTF-8 and
        // decodeCString takes them whole.
        if (max < 0) break;
    }
    return decodeCString(std::string_view(p, n));
}

std::u16string codePointUnits(uint32_t cp) {
    std::u16string out;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        // Ten bits go into each half: 0x1F600 less 0x10000 is 0xF600, which gives D800 + 3D and
        // DC00 + 200, the pair D83D DE00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3ff)));
    } else if (cp <= 0xFFFF) {
        out.push_back(char16_t(cp));
    } else {
        out.push_back(u'\uFFFD');
    }
    return out;
}

} // namespace

std::u16string format(std::u16string_view f, va_list args) {
    std::vector<Spec> specs = parse(f);
    std::vector<ArgType> types = assignArguments(specs);
    va_list ap;
    va_copy(ap, args);
    std::vector<Arg> values = fetch(types, ap);
    va_end(ap);

    std::unique_ptr<rt::AutoreleasePool> pool; // for the descriptions of %@
    std::u16string out;
    out.reserve(f.size() + 16);
    for (const Spec &s : specs) {
        if (s.literal) {
            out.append(f.substr(s.begin, s.end - s.begin));
            continue;
        }
        if (s.conversion == '%') {
            out.push_back(u'%');
            continue;
        }
        // A negative '*' width means left alignment, so the flags may change and need a copy: -8
        // becomes flag '-' with width 8. A negative '*' precision counts as not given.
        Spec adjusted = s;
        int width = s.width, precision = s.precision;
        if (s.widthArg) {
            long long w = values[s.widthArg].i;
            if (w < 0) {
                adjusted.flags.push_back('-');
                w = -w;
            }
            width = int(w > 100000 ? 100000 : w);
        }
        if (s.precisionArg) {
            long long p = values[s.precisionArg].i;
            precision = p < 0 ? -1 : int(p > 100000 ? 100000 : p);
        }
        const Arg &a = values[s.arg];
        if (isFloating(s.conversion)) {
            char conv = char(s.conversion);
            if (s.length == Length::BigL)
                out += asciiUnits(cFormat(numberSpec(adjusted, width, precision, "L", conv), a.ld));
            else
                out += asciiUnits(cFormat(numberSpec(adjusted, width, precision, "", conv), a.d));
            continue;
        }
        switch (s.conversion) {
        case 'd':
        case 'i':
        case 'D':
            out += asciiUnits(
                cFormat(numberSpec(adjusted, width, precision, "ll", 'd'), narrowSigned(a.i, s.length, s.conversion)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'O':
        case 'U': {
            char conv = s.conversion == 'O' ? 'o' : s.conversion == 'U' ? 'u' : char(s.conversion);
            out += asciiUnits(cFormat(numberSpec(adjusted, width, precision, "ll", conv),
                                      narrowUnsigned(a.i, s.length, s.conversion)));
            break;
        }
        case 'c':
            if (s.length == Length::L) {
                appendPadded(out, codePointUnits(uint32_t(a.i)), adjusted, width, -1);
            } else {
                char byte = char(a.i);
                appendPadded(out, byte ? decodeCString(std::string_view(&byte, 1)) : std::u16string(1, u'\0'), adjusted,
                             width, -1);
            }
            break;
        case 'C':
            appendPadded(out, std::u16string(1, char16_t(a.i)), adjusted, width, -1);
            break;
        case 's':
            if (s.length == Length::L) {
                const auto *w = static_cast<const wchar_t *>(a.p);
                std::u16string text;
                if (!w) text = u"(null)";
                for (; w && *w; ++w)
                    text += codePointUnits(uint32_t(*w));
                appendPadded(out, text, adjusted, width, precision);
            } else {
                // For %s the precision counts bytes and is used up while reading, so it is not
                // applied again to the decoded units.
                appendPadded(out, cStringArgument(static_cast<const char *>(a.p), precision), adjusted, width, -1);
            }
            break;
        case 'S': {
            const auto *u = static_cast<const char16_t *>(a.p);
            if (!u) {
                appendPadded(out, u"(null)", adjusted, width, precision);
            } else {
                size_t n = 0;
                // One unit beyond the precision is taken in so that keepUnits can see whether the
                // cut falls inside a surrogate pair: with precision 3, n stops at 4 at the latest.
                while (u[n] && (precision < 0 || n <= size_t(precision)))
                    ++n;
                appendPadded(out, std::u16string_view(u, n), adjusted, width, precision);
            }
            break;
        }
        case '@': {
            const auto *object = static_cast<const NSObject *>(a.p);
            const NSString *text = nullptr;
            if (object) {
                // One pool serves the whole call and goes away on return, when the text has
                // already been copied to out. A format without %@ objects does not make one.
                if (!pool) pool = std::make_unique<rt::AutoreleasePool>();
                text = object->description();
            }
            appendPadded(out, text ? std::u16string_view(text->units()) : std::u16string_view(u"(null)"), adjusted,
                         width, precision);
            break;
        }
        case 'p': {
            // The prefix is added by hand because printf's # flag omits it for zero; a null
            // pointer prints as 0x0.
            std::string hex =
                "0x" + cFormat(std::string("%llx"), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.p)));
            appendPadded(out, asciiUnits(hex), adjusted, width, -1);
            break;
        }
        case 'n':
            break; // never writes through the argument
        default:
            break;
        }
    }
    return out;
}

} // namespace xstr
