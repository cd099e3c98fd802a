// libFuzzer target of the RTF reader: every input is refused or read into a
// document; a document that was read is written again, and the writer's RTF
// must read back with the same text.
#include "RichText.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument doc;
    QString error;
    if (!richtext::readRTF(in, doc, {}, &error)) {
        if (!doc.isEmpty() || error.isEmpty()) abort();
        return 0;
    }
    const QByteArray again = richtext::writeRTF(doc);
    QTextDocument back;
    if (!richtext::readRTF(again, back, {}, &error)) abort();
    if (back.toPlainText() != doc.toPlainText()) abort();
    return 0;
}
