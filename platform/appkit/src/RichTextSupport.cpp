/*
 * Maps code page and font character-set numbers to CoreFoundation encodings, decodes bytes in such
 * an encoding, and reads files up to a size limit. An unknown number gives the invalid id, which
 * decodeBytes accepts and reads as Windows Latin 1, so callers may pass a lookup's result straight
 * on. Both file readers only differ in how they open: each gets a descriptor, hands it to
 * readOpened for the checks and the reading, and closes it afterwards. The functions share no
 * state, and the error pointer may be null throughout.
 */
#include "RichTextSupport.h"

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFStringEncodingExt.h>
#include <Foundation/NSString.h>

#include <QFile>

#include <QStringList>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace richtext {

uint32_t encodingOfCodePage(int codePage) {
    switch (codePage) {
    case 437:
        return kCFStringEncodingDOSLatinUS;
    case 737:
        return kCFStringEncodingDOSGreek;
    case 775:
        return kCFStringEncodingDOSBalticRim;
    case 850:
        return kCFStringEncodingDOSLatin1;
    case 851:
        return kCFStringEncodingDOSGreek1;
    case 852:
        return kCFStringEncodingDOSLatin2;
    case 855:
        return kCFStringEncodingDOSCyrillic;
    case 857:
        return kCFStringEncodingDOSTurkish;
    case 860:
        return kCFStringEncodingDOSPortuguese;
    case 861:
        return kCFStringEncodingDOSIcelandic;
    case 862:
        return kCFStringEncodingDOSHebrew;
    case 863:
        return kCFStringEncodingDOSCanadianFrench;
    case 864:
        return kCFStringEncodingDOSArabic;
    case 865:
        return kCFStringEncodingDOSNordic;
    case 866:
        return kCFStringEncodingDOSRussian;
    case 869:
        return kCFStringEncodingDOSGreek2;
    case 874:
        return kCFStringEncodingDOSThai;
    case 932:
        return kCFStringEncodingDOSJapanese;
    case 936:
        return kCFStringEncodingDOSChineseSimplif;
    case 949:
        return kCFStringEncodingDOSKorean;
    case 950:
        return kCFStringEncodingDOSChineseTrad;
    case 1250:
        return kCFStringEncodingWindowsLatin2;
    case 1251:
        return kCFStringEncodingWindowsCyrillic;
    case 1252:
        return kCFStringEncodingWindowsLatin1;
    case 1253:
        return kCFStringEncodingWindowsGreek;
    case 1254:
        return kCFStringEncodingWindowsLatin5;
    case 1255:
        return kCFStringEncodingWindowsHebrew;
    case 1256:
        return kCFStringEncodingWindowsArabic;
    case 1257:
        return kCFStringEncodingWindowsBalticRim;
    case 1258:
        return kCFStringEncodingWindowsVietnamese;
    case 10000:
        return kCFStringEncodingMacRoman;
    case 10001:
        return kCFStringEncodingMacJapanese;
    case 10006:
        return kCFStringEncodingMacGreek;
    case 10007:
        return kCFStringEncodingMacCyrillic;
    case 10029:
        return kCFStringEncodingMacCentralEurRoman;
    case 20127:
        return kCFStringEncodingASCII;
    case 28591:
        return kCFStringEncodingISOLatin1;
    case 28592:
        return kCFStringEncodingISOLatin2;
    case 28605:
        return kCFStringEncodingISOLatin9;
    case 65001:
        return kCFStringEncodingUTF8;
    default:
        return kCFStringEncodingInvalidId;
    }
}

// Most character sets go through the code page table, so both lookups agree: 128 becomes code page
// 932 and then DOSJapanese.
uint32_t encodingOfCharset(int charset) {
    switch (charset) {
    case 0:
        return kCFStringEncodingWindowsLatin1;
    // The symbol set is named directly because the code page table has no entry for it.
    case 2:
        return kCFStringEncodingMacSymbol;
    case 77:
        return kCFStringEncodingMacRoman;
    case 128:
        return encodingOfCodePage(932);
    case 129:
        return encodingOfCodePage(949);
    case 134:
        return encodingOfCodePage(936);
    case 136:
        return encodingOfCodePage(950);
    case 161:
        return encodingOfCodePage(1253);
    case 162:
        return encodingOfCodePage(1254);
    case 163:
        return encodingOfCodePage(1258);
    case 177:
        return encodingOfCodePage(1255);
    case 178:
        return encodingOfCodePage(1256);
    case 186:
        return encodingOfCodePage(1257);
    case 204:
        return encodingOfCodePage(1251);
    case 222:
        return encodingOfCodePage(874);
    case 238:
        return encodingOfCodePage(1250);
    default:
        return kCFStringEncodingInvalidId;
    }
}

// Takes the UTF-16 units straight from the string object. They are copied with an explicit length,
// so zero units inside the text survive and the result outlives s.
static QString fromCF(CFStringRef s) {
    const std::u16string &units = reinterpret_cast<const NSString *>(s)->units();
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

// Appends to out only on success. decodeBytes relies on this when it tries one byte and then two
// at the same place.
static bool tryDecode(const char *bytes, qsizetype n, uint32_t encoding, QString &out) {
    rt::Owned<CFStringRef> s(
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes), n, encoding, false));
    if (!s) return false;
    out += fromCF(s.get());
    return true;
}

// Tries the cheap ASCII path, then the whole run at once, then byte by byte, so one bad byte does
// not spoil the rest. UTF-16 skips the ASCII path because its bytes can all lie below 0x80 and
// still not be single characters: 0x00 0x41 is one "A".
QString decodeBytes(const QByteArray &bytes, uint32_t encoding) {
    if (bytes.isEmpty()) return {};
    if (encoding == kCFStringEncodingInvalidId) encoding = kCFStringEncodingWindowsLatin1;
    // ASCII reads the same in every code page the reader knows.
    if (encoding != kCFStringEncodingUTF16 && encoding != kCFStringEncodingUTF16BE &&
        encoding != kCFStringEncodingUTF16LE &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    if (tryDecode(bytes.constData(), bytes.size(), encoding, out)) return out;
    // Byte by byte, pairing a lead byte with its trail byte where the pair
    // reads (double-byte code pages).
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // In code page 932 the pair 0x82 0xA0 is one character: the lead byte does not read alone,
        // so both are tried together. A byte that reads neither way gives one U+FFFD, and the loop
        // moves on by one.
        if (tryDecode(bytes.constData() + i, 1, encoding, out)) continue;
        if (i + 1 < bytes.size() && tryDecode(bytes.constData() + i, 2, encoding, out)) {
            // Skips the trail byte; the loop's own step skips the lead byte.
            ++i;
            continue;
        }
        out += QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Leaves fd open for the caller to close. Type and size are taken from the descriptor, not the
// path, so they describe the very file that is read.
static bool readOpened(int fd, qsizetype limit, QByteArray &out, QString *error) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = QStringLiteral("not a regular file");
        return false;
    }
    // Refuses before reserving memory. A file of exactly limit bytes is accepted.
    if (st.st_size > limit) {
        if (error) *error = QStringLiteral("file too large");
        return false;
    }
    out.clear();
    out.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = QString::fromUtf8(strerror(errno));
            return false;
        }
        if (n == 0) break;
        // The size is checked again because a file can grow after fstat. With a limit of 100000,
        // reads of 65536 and then 40000 bytes would make 105536, so the second is refused. On this
        // failure out still holds the first part.
        if (out.size() + n > limit) {
            if (error) *error = QStringLiteral("file too large");
            return false;
        }
        out.append(buf, n);
    }
    return true;
}

bool readRegularFile(const QString &path, qsizetype limit, QByteArray &out, QString *error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait; this way it opens and
    // readOpened turns it down. O_NOCTTY keeps a terminal from becoming the controlling one. Links
    // are followed here, unlike in readFileInside.
    int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = QString::fromUtf8(strerror(errno));
        return false;
    }
    bool ok = readOpened(fd, limit, out, error);
    close(fd);
    return ok;
}

// Subfolders are allowed, so "img/a.png" passes. A zero character is refused because the C string
// given to the system would end there.
bool isPlainRelativeName(const QString &name) {
    if (name.isEmpty() || name.size() > 1024 || name.startsWith(u'/') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(u'/');
    // Splitting turns a doubled or trailing slash into an empty part, so "a//b" and "a/" fail
    // along with "../x".
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    return true;
}

bool readFileInside(const QString &folder, const QString &name, qsizetype limit, QByteArray &out, QString *error) {
    if (!isPlainRelativeName(name)) {
        if (error) *error = QStringLiteral("attachment name leaves the package: ") + name;
        return false;
    }
    // The folder itself may be reached through a link; only the components below it may not be
    // links.
    int dir = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (error) *error = QString::fromUtf8(strerror(errno));
        return false;
    }
    const QStringList parts = name.split(u'/');
    // Walks one component at a time, each opened relative to the descriptor before it, so a folder
    // renamed during the walk cannot redirect it. For "img/a.png", img must open as a directory,
    // then a.png opens inside it without blocking.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (last ? O_NONBLOCK : O_DIRECTORY);
        int next = openat(dir, QFile::encodeName(parts[i]).constData(), flags);
        // Saved before close(dir), which may change errno. The parent is closed whether or not the
        // open worked, so one descriptor at most is held between steps.
        const int err = errno;
        close(dir);
        if (next < 0) {
            if (error)
                *error =
                    err == ELOOP ? QStringLiteral("attachment is a link: ") + name : QString::fromUtf8(strerror(err));
            return false;
        }
        dir = next;
    }
    // After the last step dir is the descriptor of the file itself, no longer of a folder.
    bool ok = readOpened(dir, limit, out, error);
    close(dir);
    return ok;
}

} // namespace richtext
