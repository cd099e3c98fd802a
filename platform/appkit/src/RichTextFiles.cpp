// Rich-text files: RTF files, RTFD packages and plain text in; RTF files and
// RTFD packages out, atomically when asked (a new file or package is written
// beside the old one and then swapped in whole).
#include "RichText.h"
#include "RichTextSupport.h"

#include <CoreFoundation/CFString.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStringDecoder>
#include <QTextDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace richtext {
namespace {

// Returns false whether or not error is null, so a caller can report and fail in one return
// statement.
bool setError(QString *error, const QString &why) {
    if (error) *error = why;
    return false;
}

// Reads the errno of the moment, so it must run before any cleanup call that could change it.
QString errnoText() { return QString::fromUtf8(strerror(errno)); }

// Blanks before the opening brace are skipped, so "\n {\rtf1" matches at i = 2. A byte-order mark
// is not a blank, and such data is read as plain text. Empty or short data gives mid() fewer than
// five bytes and compares false.
bool isRTF(const QByteArray &data) {
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

// Plain text: a byte-order mark names the form; else UTF-8 when the bytes
// are valid UTF-8, else the platform's legacy encoding (Mac Roman).
QString plainText(const QByteArray &data) {
    if (data.startsWith("\xef\xbb\xbf")) return QString::fromUtf8(data.mid(3));
    // The mark stays in the data, because the Utf16 decoder takes the byte order from it.
    if (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff")) {
        QStringDecoder d(QStringDecoder::Utf16);
        return d(data);
    }
    // Stateless makes a sequence cut off at the end of the data count as an error, instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    // The decoder runs only when its result becomes a QString, so hasError() means something only
    // after the line above. The bytes "caf" and 0x8E are not valid UTF-8 and come out as "café"
    // through Mac Roman.
    if (!utf8.hasError()) return text;
    return decodeBytes(data, kCFStringEncodingMacRoman);
}

// Succeeds only once every byte is written, synced and the descriptor closed. With exclusive an
// existing path is an error; without it the file is emptied and keeps its mode, since mode counts
// only on creation. A symbolic link as the last component is refused either way.
bool writeWhole(const QString &path, const QByteArray &data, mode_t mode, bool exclusive, QString *error) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    int fd = open(QFile::encodeName(path).constData(), flags, mode);
    if (fd < 0) return setError(error, path + QStringLiteral(": ") + errnoText());
    qsizetype done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers 6
        // from offset 4.
        ssize_t n = write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The reason is saved first, since close may overwrite errno.
            const QString why = errnoText();
            close(fd);
            return setError(error, path + QStringLiteral(": ") + why);
        }
        done += n;
    }
    const bool synced = fsync(fd) == 0;
    const QString why = errnoText();
    // close stands first in the test so that the descriptor is released even when the sync failed.
    if (close(fd) != 0 || !synced) return setError(error, path + QStringLiteral(": ") + why);
    return true;
}

// Syncing a file does not cover its entry in the folder, so new names and renames need this as
// well. It is best effort: a failure is not reported.
void syncFolder(const QString &folder) {
    int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A link to a folder is removed as a link, and the folder it points to is left alone. A path that
// is already gone counts as removed.
bool removeItem(const QString &path) {
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path) || !QFileInfo::exists(path);
}

// The package's files into an existing empty folder.
bool fillPackage(const QString &folder, const QByteArray &txt, const QList<QPair<QString, QByteArray>> &files,
                 QString *error) {
    // Exclusive creation makes a repeated attachment name, or one called TXT.rtf, an error instead
    // of an overwrite.
    if (!writeWhole(folder + QStringLiteral("/TXT.rtf"), txt, 0644, true, error)) return false;
    for (const auto &[name, bytes] : files) {
        // The shared check lets "img/a.png" through, but a package is written flat, so a slash is
        // refused here too.
        if (!isPlainRelativeName(name) || name.contains(u'/'))
            return setError(error, QStringLiteral("attachment name not allowed: ") + name);
        if (!writeWhole(folder + u'/' + name, bytes, 0644, true, error)) return false;
    }
    syncFolder(folder);
    return true;
}

// Writes the new item beside the target with fill, then swaps it in.
template <class Fill> bool replaceAtomically(const QString &target, bool folder, Fill fill, QString *error) {
    const QFileInfo info(target);
    // The temporary item sits in the target's own folder because rename cannot cross file systems.
    const QString parent = info.absolutePath();
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    QString temp;
    // The new item keeps the mode of the one it replaces (mkdtemp and mkstemp
    // make them private).
    struct stat old;
    // stat follows links, so the mode comes from what a link points to. It is reused only when the
    // old item is of the same kind: a 0640 file stays 0640, while a folder replaced by a file
    // gives 0644.
    const bool hadOld = stat(QFile::encodeName(target).constData(), &old) == 0;
    if (folder) {
        // mkdtemp fills in the X's inside pattern itself, so pattern and temp name the same item
        // from here on.
        if (!mkdtemp(pattern.data())) return setError(error, parent + QStringLiteral(": ") + errnoText());
        temp = QFile::decodeName(pattern);
        chmod(pattern.constData(), hadOld && S_ISDIR(old.st_mode) ? old.st_mode & 07777 : 0755);
    } else {
        int fd = mkstemp(pattern.data());
        if (fd < 0) return setError(error, parent + QStringLiteral(": ") + errnoText());
        // Only the name is kept. fill opens the file again, which is why writeFile passes
        // exclusive as false for it.
        close(fd);
        temp = QFile::decodeName(pattern);
        chmod(pattern.constData(), hadOld && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644);
    }
    // fill has already set the error, so only the temporary item is left to clear away.
    if (!fill(temp)) {
        removeItem(temp);
        return false;
    }
    const QByteArray to = QFile::encodeName(target);
    // exists() follows links and is false for a dangling one, hence the second test.
    const bool exists = QFileInfo::exists(target) || info.isSymLink();
    // A plain rename cannot replace a folder that has files in it, whereas it replaces an existing
    // file in one step. So only packages take this branch.
    if (exists && folder) {
        // Swap the two whole, then drop the old one now under the temporary name.
        if (renameat2(AT_FDCWD, pattern.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            removeItem(temp);
            syncFolder(parent);
            return true;
        }
        // File systems without the exchange: move the old one aside first.
        const QString aside = temp + QStringLiteral(".old");
        // The old item stays whole under the aside name until the new one is in place, so a failed
        // second rename can put it back.
        if (rename(to.constData(), QFile::encodeName(aside).constData()) != 0) {
            const QString why = errnoText();
            removeItem(temp);
            return setError(error, target + QStringLiteral(": ") + why);
        }
        if (rename(pattern.constData(), to.constData()) != 0) {
            const QString why = errnoText();
            rename(QFile::encodeName(aside).constData(), to.constData());
            removeItem(temp);
            return setError(error, target + QStringLiteral(": ") + why);
        }
        removeItem(aside);
        syncFolder(parent);
        return true;
    }
    if (rename(pattern.constData(), to.constData()) != 0) {
        const QString why = errnoText();
        removeItem(temp);
        return setError(error, target + QStringLiteral(": ") + why);
    }
    syncFolder(parent);
    return true;
}

} // namespace

// The content decides the form, not the file's suffix: a folder is a package, data opening with
// {\rtf is RTF, and anything else is plain text. doc is cleared first, so a failed read does not
// keep the old text. documentType may be null and is set only on success.
bool readDocumentFile(const QString &path, QTextDocument &doc, QString *documentType, QString *error) {
    doc.clear();
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return setError(error, path + QStringLiteral(": ") + errnoText());
    QByteArray data;
    if (S_ISDIR(st.st_mode)) {
        if (!readFileInside(path, QStringLiteral("TXT.rtf"), kMaxRTFBytes, data, error)) return false;
        if (!readRTF(data, doc, path, error)) return false;
        if (documentType) *documentType = QStringLiteral("NSRTFD");
        return true;
    }
    if (!readRegularFile(path, kMaxRTFBytes, data, error)) return false;
    if (isRTF(data)) {
        if (!readRTF(data, doc, {}, error)) return false;
        if (documentType) *documentType = QStringLiteral("NSRTF");
        return true;
    }
    // Plain text carries no font of its own, so the document's default supplies one.
    doc.setDefaultFont(QFont(QStringLiteral("Helvetica"), 12));
    doc.setPlainText(plainText(data));
    if (documentType) *documentType = QStringLiteral("NSPlainText");
    return true;
}

bool readFile(const QString &path, QTextDocument &doc, QString *error) {
    return readDocumentFile(path, doc, nullptr, error);
}

// The suffix alone picks the form: .rtfd in any letter case gives a package, every other path an
// RTF file. The document is turned into bytes before the disk is touched.
bool writeFile(const QTextDocument &doc, const QString &path, bool atomically, QString *error) {
    if (path.isEmpty()) return setError(error, QStringLiteral("no path"));
    if (path.endsWith(QStringLiteral(".rtfd"), Qt::CaseInsensitive)) {
        QList<QPair<QString, QByteArray>> files;
        const QByteArray txt = writeRTFD(doc, files);
        if (atomically)
            return replaceAtomically(
                path, true, [&](const QString &temp) { return fillPackage(temp, txt, files, error); }, error);
        if (QFileInfo::exists(path) && !removeItem(path))
            return setError(error, path + QStringLiteral(": cannot replace"));
        // fillPackage creates its files exclusively and so needs the fresh, empty folder made
        // here.
        if (mkdir(QFile::encodeName(path).constData(), 0755) != 0)
            return setError(error, path + QStringLiteral(": ") + errnoText());
        return fillPackage(path, txt, files, error);
    }
    const QByteArray rtf = writeRTF(doc);
    if (atomically)
        return replaceAtomically(
            path, false, [&](const QString &temp) { return writeWhole(temp, rtf, 0644, false, error); }, error);
    return writeWhole(path, rtf, 0644, false, error);
}

} // namespace richtext
