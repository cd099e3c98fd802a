// The rich-text codec behind the text system: RTF read into and written from a
// Qt text document, and the RTFD package (a folder with TXT.rtf and the files
// of its attachments). Readers are bounded and never read outside the package.
#pragma once

#include <AppKit/XRichText.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QByteArray;
class QTextDocument;

namespace richtext {

// The public conversions and limits, under the codec's name too.
using namespace XRichText;

// Reads RTF bytes into doc (replacing its contents). attachmentDir is the
// package folder that attachments are read from; empty: none are read.
// False (doc left empty) when the bytes are not RTF; error says why.
bool readRTF(const QByteArray &rtf, QTextDocument &doc, const QString &attachmentDir = {}, QString *error = nullptr);
// The document as RTF.
QByteArray writeRTF(const QTextDocument &doc);

// Reads a file by path: an RTF file, an RTFD package, or plain text.
bool readFile(const QString &path, QTextDocument &doc, QString *error = nullptr);
// Writes an RTFD package (path ends in .rtfd) or an RTF file; atomically:
// written beside, then swapped in whole.
bool writeFile(const QTextDocument &doc, const QString &path, bool atomically, QString *error = nullptr);

// The document as the TXT.rtf of a package: attachments and images become
// references to files, which files receives (name inside the package, bytes).
QByteArray writeRTFD(const QTextDocument &doc, QList<QPair<QString, QByteArray>> &files);
// What readFile found: "NSRTF", "NSRTFD" or "NSPlainText" (the document type
// attribute of the platform).
bool readDocumentFile(const QString &path, QTextDocument &doc, QString *documentType, QString *error);

} // namespace richtext
