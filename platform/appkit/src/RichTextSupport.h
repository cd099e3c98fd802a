// Pieces the RTF reader, the writer and the package code share: code pages,
// and reading files without blocking, bounded, never leaving a folder.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace richtext {

// The CoreFoundation encoding of a Windows code page (\ansicpg, \cpg) or of a
// font's character set (\fcharset); kCFStringEncodingInvalidId when unknown.
uint32_t encodingOfCodePage(int codePage);
uint32_t encodingOfCharset(int charset);
// Bytes in a CoreFoundation encoding as text; a byte the encoding cannot
// read becomes U+FFFD (one per byte), so that nothing is lost silently.
QString decodeBytes(const QByteArray &bytes, uint32_t encoding);

// A regular file read whole, opened without blocking; false when it is not a
// regular file, larger than limit, or unreadable (error says why).
bool readRegularFile(const QString &path, qsizetype limit, QByteArray &out, QString *error);
// A file inside folder by a relative name of plain components: no "..", no
// absolute path, no symbolic link on the way (so nothing outside the folder
// is reached). Regular files only, at most limit bytes.
bool readFileInside(const QString &folder, const QString &name, qsizetype limit, QByteArray &out, QString *error);
// A name fit for a file inside a package (the same rules).
bool isPlainRelativeName(const QString &name);

} // namespace richtext
