// Placeholder codec: plain text only, until the RTF reader and writer land.
#include "RichText.h"

#include <QFile>
#include <QTextDocument>

namespace richtext {

// Moves plain text between documents, byte arrays and files: readRTF() checks the signature and
// takes the bytes, markup included, as Latin-1, while writeFile() gets its bytes from writeRTF().
bool readRTF(const QByteArray &rtf, QTextDocument &doc, const QString &, QString *error) {
    if (!rtf.startsWith("{\\rtf")) {
        if (error) *error = QStringLiteral("not RTF");
        // Emptied here so that a failed call leaves no earlier contents behind.
        doc.clear();
        return false;
    }
    doc.setPlainText(QString::fromLatin1(rtf));
    return true;
}

QByteArray writeRTF(const QTextDocument &doc) {
    return "{\\rtf1 " + doc.toPlainText().toLatin1() + "}";
}

bool readFile(const QString &path, QTextDocument &doc, QString *error) {
    QFile f(path);
    // When the file cannot be opened, doc keeps what it held.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    doc.setPlainText(QString::fromUtf8(f.readAll()));
    return true;
}

bool writeFile(const QTextDocument &doc, const QString &path, bool, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = f.errorString();
        return false;
    }
    return f.write(writeRTF(doc)) >= 0;
}

} // namespace richtext
