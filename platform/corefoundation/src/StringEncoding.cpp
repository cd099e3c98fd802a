/*
 * Converts text between bytes in many encodings and UTF-16 units, and maps encodings to and from
 * names and NS numbers. A static table describes each listed encoding; decode and encode handle
 * the Unicode forms, ASCII, Latin-1, Mac Roman and the backslash-escaped form in their own code
 * and hand the others to iconv, with UTF-16LE as the common form on the other side. Output is
 * appended to the caller's string, and a failed conversion may leave part of its result there. The
 * file system pair is separate from these: it accepts malformed bytes and carries them through as
 * lone low surrogates. Case mapping works one unit at a time, through a lazily loaded Unicode
 * locale with a small built-in fallback.
 */
#include <CoreFoundation/StringEncodingInternal.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <mutex>
#include <vector>
#include <wctype.h>

namespace xstr {

namespace {

// Indexed by byte minus 0x80, so the order of the entries is the mapping itself. decode reads it
// forwards and macRomanByte searches it backwards; a changed entry affects both directions.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Reverse lookup by linear search: the index of the match plus 0x80 is the byte, so 0x00C4 at
// index 0 gives 0x80. ASCII maps to itself, and -1 means the character has no byte. The int return
// type keeps -1 apart from the byte values.
int macRomanByte(char16_t c) {
    if (c < 0x80) return c;
    for (int i = 0; i < 128; ++i)
        if (kMacRomanHigh[i] == c) return 0x80 + i;
    return -1;
}

// One row per encoding. The enc value is the lookup key, and the strings are literals, so pointers
// handed out by ianaName and displayName stay valid for the life of the program.
struct EncodingInfo {
    Encoding enc;
    const char *iconvName; // null: converted here
    // May be null, as for the non-lossy ASCII row; ianaName then returns null and fromIANAName
    // never matches the row.
    const char *iana;
    const char *display;
};

// The encodings converted here come first, in the order they are listed.
constexpr EncodingInfo kEncodings[] = {
    {kMacRoman, nullptr, "macintosh", "Western (Mac OS Roman)"},
    {kUTF8, nullptr, "utf-8", "Unicode (UTF-8)"},
    {kASCII, nullptr, "us-ascii", "Western (ASCII)"},
    {kISOLatin1, nullptr, "iso-8859-1", "Western (ISO Latin 1)"},
    {kWindowsLatin1, "CP1252", "windows-1252", "Western (Windows Latin 1)"},
    {kUnicode, nullptr, "utf-16", "Unicode (UTF-16)"},
    {kUTF16BE, nullptr, "utf-16be", "Unicode (UTF-16BE)"},
    {kUTF16LE, nullptr, "utf-16le", "Unicode (UTF-16LE)"},
    {kUTF32, nullptr, "utf-32", "Unicode (UTF-32)"},
    {kUTF32BE, nullptr, "utf-32be", "Unicode (UTF-32BE)"},
    {kUTF32LE, nullptr, "utf-32le", "Unicode (UTF-32LE)"},
    {kNonLossyASCII, nullptr, nullptr, "Non-lossy ASCII"},
    {0x04000100, "UTF-7", "utf-7", "Unicode (UTF-7)"},
    {kMacJapanese, "SHIFT_JIS", "x-mac-japanese", "Japanese (Mac OS)"},
    {2, "BIG5", "x-mac-trad-chinese", "Traditional Chinese (Mac OS)"},
    {3, "EUC-KR", "x-mac-korean", "Korean (Mac OS)"},
    {7, "MAC-CYRILLIC", "x-mac-cyrillic", "Cyrillic (Mac OS)"},
    {25, "EUC-CN", "x-mac-chinesesimp", "Simplified Chinese (Mac OS)"},
    {29, "MAC-CENTRALEUROPE", "x-mac-centraleurroman", "Central European (Mac OS)"},
    {37, "MAC-IS", "x-mac-icelandic", "Icelandic (Mac OS)"},
    {0x98, "MACUKRAINIAN", "x-mac-ukrainian", "Ukrainian (Mac OS)"},
    {0x0202, "ISO-8859-2", "iso-8859-2", "Central European (ISO Latin 2)"},
    {0x0203, "ISO-8859-3", "iso-8859-3", "Western (ISO Latin 3)"},
    {0x0204, "ISO-8859-4", "iso-8859-4", "Central European (ISO Latin 4)"},
    {0x0205, "ISO-8859-5", "iso-8859-5", "Cyrillic (ISO 8859-5)"},
    {0x0206, "ISO-8859-6", "iso-8859-6", "Arabic (ISO 8859-6)"},
    {0x0207, "ISO-8859-7", "iso-8859-7", "Greek (ISO 8859-7)"},
    {0x0208, "ISO-8859-8", "iso-8859-8", "Hebrew (ISO 8859-8)"},
    {0x0209, "ISO-8859-9", "iso-8859-9", "Turkish (ISO Latin 5)"},
    {0x020A, "ISO-8859-10", "iso-8859-10", "Nordic (ISO Latin 6)"},
    {0x020B, "ISO-8859-11", "iso-8859-11", "Thai (ISO 8859-11)"},
    {0x020D, "ISO-8859-13", "iso-8859-13", "Baltic (ISO Latin 7)"},
    {0x020E, "ISO-8859-14", "iso-8859-14", "Celtic (ISO Latin 8)"},
    {0x020F, "ISO-8859-15", "iso-8859-15", "Western (ISO Latin 9)"},
    {0x0210, "ISO-8859-16", "iso-8859-16", "Romanian (ISO Latin 10)"},
    {0x0400, "CP437", "cp437", "Latin-US (DOS)"},
    {0x0405, "CP737", "cp737", "Greek (DOS)"},
    {0x0406, "CP775", "cp775", "Baltic (DOS)"},
    {0x0410, "CP850", "cp850", "Western (DOS Latin 1)"},
    {0x0412, "CP852", "cp852", "Central European (DOS Latin 2)"},
    {0x0413, "CP855", "cp855", "Cyrillic (DOS)"},
    {0x0414, "CP857", "cp857", "Turkish (DOS)"},
    {0x0415, "CP860", "cp860", "Portuguese (DOS)"},
    {0x0416, "CP861", "cp861", "Icelandic (DOS)"},
    {0x0417, "CP862", "cp862", "Hebrew (DOS)"},
    {0x0418, "CP863", "cp863", "Canadian French (DOS)"},
    {0x0419, "CP864", "cp864", "Arabic (DOS)"},
    {0x041A, "CP865", "cp865", "Nordic (DOS)"},
    {0x041B, "CP866", "cp866", "Russian (DOS)"},
    {0x041C, "CP869", "cp869", "Greek (DOS Greek 2)"},
    {0x041D, "CP874", "cp874", "Thai (Windows, DOS)"},
    {0x0420, "CP932", "cp932", "Japanese (Windows, DOS)"},
    {0x0421, "CP936", "gbk", "Simplified Chinese (Windows, DOS)"},
    {0x0422, "CP949", "cp949", "Korean (Windows, DOS)"},
    {0x0423, "CP950", "cp950", "Traditional Chinese (Windows, DOS)"},
    {0x0501, "CP1250", "windows-1250", "Central European (Windows Latin 2)"},
    {0x0502, "CP1251", "windows-1251", "Cyrillic (Windows)"},
    {0x0503, "CP1253", "windows-1253", "Greek (Windows)"},
    {0x0504, "CP1254", "windows-1254", "Turkish (Windows Latin 5)"},
    {0x0505, "CP1255", "windows-1255", "Hebrew (Windows)"},
    {0x0506, "CP1256", "windows-1256", "Arabic (Windows)"},
    {0x0507, "CP1257", "windows-1257", "Baltic (Windows)"},
    {0x0508, "CP1258", "windows-1258", "Vietnamese (Windows)"},
    {0x0631, "GBK", "x-gbk", "Chinese (GBK)"},
    {0x0632, "GB18030", "gb18030", "Chinese (GB 18030)"},
    {0x0820, "ISO-2022-JP", "iso-2022-jp", "Japanese (ISO 2022-JP)"},
    {0x0821, "ISO-2022-JP-2", "iso-2022-jp-2", "Japanese (ISO 2022-JP-2)"},
    {0x0830, "ISO-2022-CN", "iso-2022-cn", "Chinese (ISO 2022-CN)"},
    {0x0831, "ISO-2022-CN-EXT", "iso-2022-cn-ext", "Chinese (ISO 2022-CN-EXT)"},
    {0x0840, "ISO-2022-KR", "iso-2022-kr", "Korean (ISO 2022-KR)"},
    {0x0920, "EUC-JP", "euc-jp", "Japanese (EUC)"},
    {0x0930, "EUC-CN", "gb2312", "Simplified Chinese (GB 2312)"},
    {0x0931, "EUC-TW", "x-euc-tw", "Traditional Chinese (EUC)"},
    {0x0940, "EUC-KR", "euc-kr", "Korean (EUC)"},
    {0x0A01, "SHIFT_JIS", "shift_jis", "Japanese (Shift JIS)"},
    {0x0A02, "KOI8-R", "koi8-r", "Cyrillic (KOI8-R)"},
    {0x0A03, "BIG5", "big5", "Traditional Chinese (Big 5)"},
    {0x0A06, "BIG5-HKSCS", "big5-hkscs", "Traditional Chinese (Big 5 HKSCS)"},
    {0x0A08, "KOI8-U", "koi8-u", "Ukrainian (KOI8-U)"},
    {0x0C02, "IBM037", "ibm037", "Western (EBCDIC Latin 1)"},
};

// Linear search; null for an encoding that is not in the table. A row found here does not mean
// that the host's iconv supports it, which is what availableEncodings checks.
const EncodingInfo *info(Encoding enc) {
    for (const auto &e : kEncodings)
        if (e.enc == enc) return &e;
    return nullptr;
}

// Probes the host by opening a converter from UTF-16LE to the named encoding and closing it at
// once. iconv_open reports failure as the value -1 cast to iconv_t, not as null.
bool iconvOpens(const char *name) {
    iconv_t cd = iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// Looks at the first byte in memory of a 16-bit 1: it is 1 only when the low byte is stored first.
bool hostIsLittleEndian() {
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1;
}

// Writes the bytes explicitly, so the result does not depend on the host: 0x20AC becomes 20 AC
// when big is set and AC 20 otherwise.
void putUnit16(std::string &out, char16_t u, bool big) {
    if (big) {
        out.push_back(char(u >> 8));
        out.push_back(char(u & 0xff));
    } else {
        out.push_back(char(u & 0xff));
        out.push_back(char(u >> 8));
    }
}

void putUnit32(std::string &out, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian.
        int shift = big ? 24 - 8 * i : 8 * i;
        out.push_back(char((v >> shift) & 0xff));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
// upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00. There is no range check,
// so callers must pass at most 0x10FFFF.
void appendCodePoint(std::u16string &out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3ff)));
    } else {
        out.push_back(char16_t(cp));
    }
}

// Walks the units as code points; a lone surrogate is reported as such
// (value in the surrogate range).
template <class F> void forEachCodePoint(std::u16string_view units, F &&f) {
    // The callback gets the code point and the number of units it took, 2 for a pair and 1
    // otherwise. Since pairs are joined first, a value in the surrogate range that reaches a
    // callback is always unpaired.
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (isHigh(u) && i + 1 < units.size() && isLow(units[i + 1])) {
            f(0x10000 + ((uint32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00), 2);
            ++i;
        } else {
            f(uint32_t(u), 1);
        }
    }
}

// Fails before writing anything if the length is odd. Surrogates are not checked for pairing, so
// unpaired ones pass into the output as they are.
bool decodeUTF16(const uint8_t *p, size_t n, bool big, std::u16string &out) {
    if (n % 2) return false;
    out.reserve(out.size() + n / 2);
    for (size_t i = 0; i < n; i += 2)
        out.push_back(big ? char16_t((p[i] << 8) | p[i + 1]) : char16_t(p[i] | (p[i + 1] << 8)));
    return true;
}

bool decodeUTF32(const uint8_t *p, size_t n, bool big, std::u16string &out) {
    if (n % 4) return false;
    for (size_t i = 0; i < n; i += 4) {
        // The bytes are widened to uint32_t before the shift because a byte of 0x80 or more
        // shifted left by 24 does not fit in a signed int.
        uint32_t v = big ? (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3]
                         : (uint32_t(p[i + 3]) << 24) | (uint32_t(p[i + 2]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i];
        // Surrogate values are not characters in UTF-32. Letting them in would also allow two
        // separate values to merge into one pair in the UTF-16 output.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        appendCodePoint(out, v);
    }
    return true;
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads three escapes: a doubled backslash, a backslash with u and four hex digits, and a
// backslash with three octal digits. Anything else after a backslash, a truncated escape or a byte
// of 0x80 or more fails. encode writes only the first two forms; octal is accepted on input alone.
bool decodeNonLossy(const uint8_t *p, size_t n, std::u16string &out) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= 0x80) return false;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= n) return false;
        uint8_t k = p[i + 1];
        if (k == '\\') {
            out.push_back('\\');
            ++i;
        } else if (k == 'u') {
            // The whole escape is six bytes counted from the backslash at i, so it must end at or
            // before n.
            if (i + 6 > n) return false;
            uint32_t v = 0;
            for (size_t j = i + 2; j < i + 6; ++j) {
                int h = hexValue(p[j]);
                if (h < 0) return false;
                v = v * 16 + h;
            }
            out.push_back(char16_t(v));
            // Five here and one from the loop header step over the six bytes of the escape. The
            // octal branch adds three for its four bytes in the same way.
            i += 5;
        } else if (k >= '0' && k <= '7') {
            if (i + 4 > n) return false;
            uint32_t v = 0;
            for (size_t j = i + 1; j < i + 4; ++j) {
                if (p[j] < '0' || p[j] > '7') return false;
                v = v * 8 + (p[j] - '0');
            }
            // Three octal digits can reach 511, but the escape stands for one byte. 351 is 3*64 +
            // 5*8 + 1 = 233, or 0xE9, and is accepted; 400 is 256 and is refused.
            if (v > 0xff) return false;
            out.push_back(char16_t(v));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Converts to UTF-16LE in a scratch buffer and appends to out only after the whole input has
// succeeded, so out is unchanged on failure. The byte order is named explicitly to fix the layout
// that decodeUTF16 is told to expect.
bool iconvDecode(const char *name, const uint8_t *p, size_t n, std::u16string &out) {
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buf(n * 4 + 16, '\0');
    // iconv takes a non-const input pointer for historical reasons of its interface; it advances
    // the pointer and does not write to the input bytes.
    char *in = reinterpret_cast<char *>(const_cast<uint8_t *>(p));
    size_t inLeft = n;
    char *o = buf.data();
    size_t outLeft = buf.size();
    bool ok = true;
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            // Growing the string can move its storage, so the write position is kept as an offset
            // and o is rebuilt from it. iconv has already advanced in and inLeft past what it
            // converted, so the next call resumes there.
            size_t used = o - buf.data();
            buf.resize(buf.size() * 2);
            o = buf.data() + used;
            outLeft = buf.size() - used;
            continue;
        }
        ok = false; // EILSEQ or EINVAL: not valid in the encoding
        break;
    }
    // Decoders that hold a character back for a combining mark that may
    // follow (Vietnamese) give it up here.
    while (ok && iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) {
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        size_t used = o - buf.data();
        buf.resize(buf.size() * 2);
        o = buf.data() + used;
        outLeft = buf.size() - used;
    }
    iconv_close(cd);
    if (!ok) return false;
    return decodeUTF16(reinterpret_cast<const uint8_t *>(buf.data()), o - buf.data(), false, out);
}

// Converts through a scratch buffer and appends to out only on success. With a lossByte of 0 the
// first unconvertible character fails the call; otherwise that byte is written in its place and
// conversion goes on.
bool iconvEncode(const char *name, std::u16string_view units, std::string &out, uint8_t lossByte) {
    iconv_t cd = iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string src;
    src.reserve(units.size() * 2);
    // The units are laid out as little-endian bytes whatever the host is, to match the UTF-16LE
    // passed to iconv_open.
    for (char16_t u : units)
        putUnit16(src, u, false);
    std::string buf(units.size() * 4 + 16, '\0');
    char *in = src.data();
    size_t inLeft = src.size();
    char *o = buf.data();
    size_t outLeft = buf.size();
    bool ok = true;
    // Doubles the buffer and rebuilds o and outLeft, since resizing may move the storage and leave
    // the old pointer dangling.
    auto grow = [&] {
        size_t used = o - buf.data();
        buf.resize(buf.size() * 2);
        o = buf.data() + used;
        outLeft = buf.size() - used;
    };
    while (ok) {
        // With no input left, the call with null input only asks for the closing shift sequence.
        // This covers empty text, and a retry after the buffer was too small for that sequence.
        size_t r = inLeft ? iconv(cd, &in, &inLeft, &o, &outLeft) : iconv(cd, nullptr, nullptr, &o, &outLeft);
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // Flush the shift state (stateful encodings).
                if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) {
                    if (errno == E2BIG) {
                        grow();
                        continue;
                    }
                    ok = false;
                }
                break;
            }
            continue;
        }
        if (errno == E2BIG) {
            grow();
            continue;
        }
        if (!lossByte) {
            ok = false;
            break;
        }
        // Stand in for one character and go on after it.
        if (outLeft < 1) grow();
        *o++ = char(lossByte);
        --outLeft;
        // iconv stops with in at the start of the character it could not convert, and each unit is
        // two bytes in src. If in is 6 bytes along, the character begins at units[3].
        size_t index = (in - src.data()) / 2;
        // A valid pair is skipped whole, as four bytes, so it costs one loss byte and its low half
        // is not met again as a lone surrogate.
        size_t skip = (isHigh(units[index]) && index + 1 < units.size() && isLow(units[index + 1])) ? 4 : 2;
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    if (!ok) return false;
    out.append(buf.data(), o - buf.data());
    return true;
}

// Tries a few locale names once and keeps the first that loads, for character classification only;
// the process locale is not changed. The static is initialised once even with several threads.
// Null means none could be loaded, and callers must then use the fallback functions.
locale_t unicodeLocale() {
    static locale_t loc = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
            if (l) return l;
        }
        return static_cast<locale_t>(0);
    }();
    return loc;
}

} // namespace

// Strict decoder: any malformed sequence makes it return false, with the characters decoded before
// it already appended to out. Callers that try another encoding afterwards must clear out first,
// as decodeCString does. A leading byte order mark is kept as U+FEFF; only decode strips it.
bool decodeUTF8(std::string_view bytes, std::u16string &out) {
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    size_t n = bytes.size();
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n;) {
        uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp, min;
        // The lead byte gives the length and the first bits. C0 and C1 are left out because they
        // could only start overlong forms of ASCII, and F5 upwards would exceed 0x10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1f, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0f, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            uint8_t t = p[i + k];
            if ((t & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, shifted to 0xC0,
            // and 0x29 joins it to make 0xE9.
            cp = (cp << 6) | (t & 0x3f);
        }
        // min is the smallest value that needs this length, so overlong forms fail: E0 80 80
        // yields 0, below 0x800. Surrogates encoded as three bytes are refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        appendCodePoint(out, cp);
        i += len;
    }
    return true;
}

namespace {
// Picks one to four bytes by the size of the value; 0x20AC becomes E2 82 AC. It does not check for
// surrogates, so the callers filter or replace them first.
void appendUTF8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    }
}
} // namespace

// Cannot fail: an unpaired surrogate becomes U+FFFD, where encode to UTF-8 would use the loss byte
// or report failure.
std::string encodeUTF8Lenient(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    forEachCodePoint(units,
                     [&](uint32_t cp, size_t) { appendUTF8(out, (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp); });
    return out;
}

// Decodes UTF-8 without ever failing. Each byte that does not start a valid sequence becomes one
// lone low surrogate in the range 0xDC80 to 0xDCFF, which encodeFileSystem turns back into the
// same byte. Strict decoding refuses surrogates, so these values cannot be confused with decoded
// text.
void decodeFileSystem(std::string_view bytes, std::u16string &out) {
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const size_t n = bytes.size();
    // The ASCII run at the start (most paths are nothing else) in one go.
    size_t ascii = 0;
    while (ascii < n && p[ascii] < 0x80)
        ++ascii;
    // out may already hold text, so the ASCII run is written from its old end and not from index
    // 0.
    const size_t start = out.size();
    out.resize(start + ascii);
    for (size_t k = 0; k < ascii; ++k)
        out[start + k] = p[k];
    out.reserve(out.size() + (n - ascii));
    for (size_t i = ascii; i < n;) {
        uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1f, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0f, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07, min = 0x10000;
        // An invalid lead byte leaves len at 0, and a sequence cut off by the end of the input
        // fails here before its bytes are read.
        bool valid = len != 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            uint8_t t = p[i + k];
            valid = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3f);
        }
        valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            appendCodePoint(out, cp);
            i += len;
        } else {
            // A byte that begins no valid sequence stands for itself.
            out.push_back(char16_t(0xDC00 | c));
            // Only one byte is consumed, so decoding starts afresh at the next one. A truncated E2
            // 82 at the end gives 0xDCE2 and then 0xDC82.
            ++i;
        }
    }
}

// The reverse of decodeFileSystem: a lone 0xDC80 to 0xDCFF is written as its low byte, so 0xDCFF
// becomes FF. Low halves of real pairs do not reach that test because the walk has joined them.
// Other lone surrogates become U+FFFD.
std::string encodeFileSystem(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    forEachCodePoint(units, [&](uint32_t cp, size_t) {
        if (cp >= 0xDC80 && cp <= 0xDCFF)
            out.push_back(char(cp & 0xFF));
        else
            appendUTF8(out, (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
    });
    return out;
}

bool decode(const void *bytes, size_t length, Encoding enc, std::u16string &out) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    // A null pointer is accepted only together with a length of 0, which the cases below then
    // treat as empty input.
    if (!p && length) return false;
    switch (enc) {
    case kUTF8:
        // A UTF-8 byte order mark is dropped, so it does not appear as a character in the text.
        if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3, length -= 3;
        return decodeUTF8(std::string_view(reinterpret_cast<const char *>(p), length), out);
    case kASCII:
        for (size_t i = 0; i < length; ++i) {
            if (p[i] >= 0x80) return false;
            out.push_back(p[i]);
        }
        return true;
    case kISOLatin1:
        for (size_t i = 0; i < length; ++i)
            out.push_back(p[i]);
        return true;
    case kMacRoman:
        // Each byte value has a mapping, so Mac Roman decoding cannot fail; decodeCString relies
        // on this.
        for (size_t i = 0; i < length; ++i)
            out.push_back(p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHigh[p[i] - 0x80]);
        return true;
    case kNonLossyASCII:
        return decodeNonLossy(p, length, out);
    case kUnicode: {
        bool big = !hostIsLittleEndian();
        // A mark at the start overrides the host's byte order and is removed. The variants with a
        // fixed order below do not look for one, so there it stays in the text as U+FEFF.
        if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
            big = p[0] == 0xFE;
            p += 2, length -= 2;
        }
        return decodeUTF16(p, length, big, out);
    }
    case kUTF16BE:
        return decodeUTF16(p, length, true, out);
    case kUTF16LE:
        return decodeUTF16(p, length, false, out);
    case kUTF32: {
        bool big = !hostIsLittleEndian();
        if (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
            big = true, p += 4, length -= 4;
        else if (length >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
            big = false, p += 4, length -= 4;
        return decodeUTF32(p, length, big, out);
    }
    case kUTF32BE:
        return decodeUTF32(p, length, true, out);
    case kUTF32LE:
        return decodeUTF32(p, length, false, out);
    default:
        break;
    }
    const EncodingInfo *e = info(enc);
    if (!e || !e->iconvName) return false;
    return iconvDecode(e->iconvName, p, length, out);
}

// Appends the encoded text. A character the target lacks becomes lossByte, or makes the call
// return false if lossByte is 0. The bom flag matters only for kUnicode and kUTF32, whose byte
// order is the host's; the variants with a named order never write a mark.
bool encode(std::u16string_view units, Encoding enc, std::string &out, uint8_t lossByte, bool bom) {
    bool ok = true;
    // Called once per code point, so a surrogate pair costs one loss byte. With no loss byte it
    // only records the failure and the walk continues, which leaves out with the other characters
    // in it when false is returned.
    auto lose = [&] {
        if (lossByte)
            out.push_back(char(lossByte));
        else
            ok = false;
    };
    switch (enc) {
    case kUTF8:
        forEachCodePoint(units, [&](uint32_t cp, size_t) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                lose();
            else
                appendUTF8(out, cp);
        });
        return ok;
    case kASCII:
    case kISOLatin1: {
        // Both encodings equal the start of Unicode, so one comparison decides: below 0x80 for
        // ASCII, below 0x100 for Latin-1, and the value itself is the byte.
        const char16_t limit = enc == kASCII ? 0x80 : 0x100;
        forEachCodePoint(units, [&](uint32_t cp, size_t) {
            if (cp < limit)
                out.push_back(char(cp));
            else
                lose();
        });
        return ok;
    }
    case kMacRoman:
        forEachCodePoint(units, [&](uint32_t cp, size_t) {
            // The range test must come before the cast: 0x10041 cut down to 16 bits would be 0x41
            // and come out as the letter A.
            int b = cp < 0x10000 ? macRomanByte(char16_t(cp)) : -1;
            if (b >= 0)
                out.push_back(char(b));
            else
                lose();
        });
        return ok;
    case kNonLossyASCII:
        // Works on units, not code points, so a surrogate pair becomes two escapes and a lone
        // surrogate survives. That is why this case cannot fail.
        for (char16_t u : units) {
            if (u == '\\') {
                out += "\\\\";
            } else if (u < 0x80) {
                out.push_back(char(u));
            } else {
                static const char hex[] = "0123456789abcdef";
                out += "\\u";
                // Takes the four hex digits from the top down, so 0x00E9 is written as 00e9,
                // always at the full width that decodeNonLossy requires.
                for (int s = 12; s >= 0; s -= 4)
                    out.push_back(hex[(u >> s) & 0xf]);
            }
        }
        return true;
    case kUnicode:
    case kUTF16BE:
    case kUTF16LE: {
        bool big = enc == kUTF16BE || (enc == kUnicode && !hostIsLittleEndian());
        if (bom && enc == kUnicode) putUnit16(out, 0xFEFF, big);
        // Units are copied without a pairing check, so nothing is lost here and lossByte is not
        // used.
        for (char16_t u : units)
            putUnit16(out, u, big);
        return true;
    }
    case kUTF32:
    case kUTF32BE:
    case kUTF32LE: {
        bool big = enc == kUTF32BE || (enc == kUTF32 && !hostIsLittleEndian());
        if (bom && enc == kUTF32) putUnit32(out, 0xFEFF, big);
        forEachCodePoint(units, [&](uint32_t cp, size_t) {
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                // The loss byte is widened to a full four-byte value; a single byte would put all
                // the following values out of step.
                if (lossByte)
                    putUnit32(out, lossByte, big);
                else
                    ok = false;
            } else {
                putUnit32(out, cp, big);
            }
        });
        return ok;
    }
    default:
        break;
    }
    const EncodingInfo *e = info(enc);
    if (!e || !e->iconvName) return false;
    return iconvEncode(e->iconvName, units, out, lossByte);
}

// Walks the list up to its kInvalid terminator, so passing kInvalid itself gives false.
bool isAvailable(Encoding enc) {
    const Encoding *list = availableEncodings();
    for (; *list != kInvalid; ++list)
        if (*list == enc) return true;
    return false;
}

// Built on the first call, in table order, from the encodings converted here and those that the
// host's iconv can open. The list ends with kInvalid and is not changed afterwards, so the
// returned pointer stays usable and must not be freed.
const Encoding *availableEncodings() {
    static const std::vector<Encoding> list = [] {
        std::vector<Encoding> v;
        for (const auto &e : kEncodings)
            if (!e.iconvName || iconvOpens(e.iconvName)) v.push_back(e.enc);
        v.push_back(kInvalid);
        return v;
    }();
    return list.data();
}

// Gives an upper bound from the number of UTF-16 units, without looking at the text; a byte order
// mark is not counted in it. An encoding missing from the table gives 0.
size_t maximumSize(size_t length, Encoding enc) {
    switch (enc) {
    case kUTF8:
        return length * 3; // a surrogate pair (2 units) takes 4 bytes
    case kUnicode:
    case kUTF16BE:
    case kUTF16LE:
        return length * 2;
    case kUTF32:
    case kUTF32BE:
    case kUTF32LE:
        return length * 4;
    case kNonLossyASCII:
        // The longest form of one unit is a six-character escape: backslash, u and four digits.
        return length * 6;
    case kASCII:
    case kISOLatin1:
    case kMacRoman:
        return length;
    default:
        break;
    }
    const EncodingInfo *e = info(enc);
    if (!e) return 0;
    // Multi-byte and stateful encodings: room for shifts and wide forms.
    return length * 4 + 8;
}

const char *ianaName(Encoding enc) {
    const EncodingInfo *e = info(enc);
    return e ? e->iana : nullptr;
}

// Compares whole names without regard to ASCII case. The table is searched before the aliases, and
// a name found in neither gives kInvalid.
Encoding fromIANAName(std::string_view name) {
    auto same = [](std::string_view a, const char *b) {
        if (!b || a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (const auto &e : kEncodings)
        if (same(name, e.iana)) return e.enc;
    // A few common aliases.
    if (same(name, "utf8")) return kUTF8;
    if (same(name, "latin1") || same(name, "iso_8859-1") || same(name, "iso8859-1")) return kISOLatin1;
    if (same(name, "ascii") || same(name, "us_ascii")) return kASCII;
    if (same(name, "x-mac-roman") || same(name, "mac")) return kMacRoman;
    if (same(name, "cp1252")) return kWindowsLatin1;
    if (same(name, "sjis") || same(name, "x-sjis")) return 0x0A01;
    return kInvalid;
}

const char *displayName(Encoding enc) {
    const EncodingInfo *e = info(enc);
    return e ? e->display : nullptr;
}

namespace {
struct NSPair {
    unsigned long ns;
    Encoding cf;
};
// Read in both directions by fromNS and toNS. Each search stops at the first match, so a value
// repeated in either column would make the later row unreachable from that side.
constexpr NSPair kNSPairs[] = {
    {1, kASCII},         {2, 0x0B01},  {3, 0x0920},  {4, kUTF8},     {5, kISOLatin1}, {6, 33},
    {7, kNonLossyASCII}, {8, 0x0421},  {9, 0x0202},  {10, kUnicode}, {11, 0x0502},    {12, kWindowsLatin1},
    {13, 0x0503},        {14, 0x0504}, {15, 0x0501}, {21, 0x0820},   {30, kMacRoman},
};
} // namespace

// Numbers outside the table carry the encoding in their low 31 bits, marked by bit 31: 0x80000400
// gives 0x0400. A number with neither a row nor that bit gives kInvalid.
Encoding fromNS(unsigned long ns) {
    for (const auto &p : kNSPairs)
        if (p.ns == ns) return p.cf;
    if (ns & 0x80000000ul) return Encoding(ns & 0x7fffffffu);
    return kInvalid;
}

// Looks in the table first and otherwise sets bit 31, so 0x0400 becomes 0x80000400, which fromNS
// undoes. kInvalid is tested before the bit is added and is returned as it is.
unsigned long toNS(Encoding enc) {
    for (const auto &p : kNSPairs)
        if (p.cf == enc) return p.ns;
    if (enc == kInvalid) return kInvalid;
    return (unsigned long)enc | 0x80000000ul;
}

std::u16string decodeCString(std::string_view bytes) {
    std::u16string out;
    if (decodeUTF8(bytes, out)) return out;
    // The failed UTF-8 attempt may have left decoded characters behind, which would otherwise
    // appear twice. The Mac Roman pass accepts every byte, so its result needs no check.
    out.clear();
    decode(bytes.data(), bytes.size(), kMacRoman, out);
    return out;
}

namespace {
// Used when no Unicode locale can be loaded: ASCII and Latin-1.
char16_t fallbackLower(char16_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Capitals and small letters lie 32 apart in Latin-1, so 0xC9 becomes 0xE9. 0xD7 is the
    // multiplication sign inside that range and has no case; 0xF7, the division sign, is left out
    // of fallbackUpper for the same reason.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
char16_t fallbackUpper(char16_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    // The capital of this letter lies outside Latin-1, so the distance of 32 does not apply.
    if (c == 0xFF) return 0x178;
    return c;
}
} // namespace

char16_t toLower(char16_t c) {
    // ASCII is settled here without loading or consulting the locale.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Half of a surrogate pair is not a character by itself, so characters outside the 16-bit
    // range keep their case.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t l = unicodeLocale();
    if (!l) return fallbackLower(c);
    wint_t r = towlower_l(c, l);
    // A result that does not fit in one unit is dropped and the character is returned unchanged,
    // so mapping never alters the length of a string.
    return r <= 0xFFFF ? char16_t(r) : c;
}

char16_t toUpper(char16_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t l = unicodeLocale();
    if (!l) return fallbackUpper(c);
    wint_t r = towupper_l(c, l);
    return r <= 0xFFFF ? char16_t(r) : c;
}

// Going through upper case first merges small letters that share a capital: with a Unicode locale,
// both 0x03C2 and 0x03C3 go to 0x03A3 and then to 0x03C3. Lowering alone would keep them apart.
char16_t foldCase(char16_t c) { return toLower(toUpper(c)); }

} // namespace xstr
