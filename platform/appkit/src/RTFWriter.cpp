// The RTF writer: fonts and colours in tables, one group per run of text,
// paragraph settings after \pard; pictures inline (\pict) in plain RTF, or as
// files of the package (\NeXTGraphic references) in an RTFD package.
#include "RichText.h"
#include "RichTextSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace richtext {
namespace {

// Writes a QTextDocument as RTF in two passes. collect() fills the font and colour lists, then
// paragraph() turns each block into body text, and write() puts the header with both tables in
// front. Both passes go through fontIndex() and colorIndex(), so the numbers in the body agree
// with the table positions. Whether files_ is null decides where object() sends a picture: into
// the text as hex, or into the caller's list with a reference in the text. Lengths pass through
// twips(), at 20 to the point, so 12.5 points become 250.
int twips(double points) { return int(std::lround(std::clamp(points, -100000.0, 100000.0) * 20.0)); }

// Compares the leading signature alone. object() uses the answer to choose between embedding the
// stored bytes and encoding the picture again as PNG.
bool isPngOrJpeg(const QByteArray &d) { return d.startsWith("\x89PNG\r\n\x1a\n") || d.startsWith("\xff\xd8\xff"); }

// An empty result means the format names no family; fontIndex() then puts the default family in
// its place.
QString familyOf(const QTextCharFormat &f) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    return {};
}

// The Windows Latin 1 byte of a character, for the fallback after \uN; '?'
// where it has none.
char fallbackByte(char16_t u) {
    // In this range the byte equals the code point. The char may come out negative, so the caller
    // casts it back to uchar before splitting it into hex digits.
    if (u >= 0xA0 && u <= 0xFF) return char(u);
    // Entry i belongs to byte 0x80 + i: U+2019 is entry 18 and gives 0x92. A zero marks a byte
    // without a character; it cannot match here, because appendEscaped() passes only units from
    // 0x80 up.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] == u) return char(0x80 + i);
    return '?';
}

void appendEscaped(QByteArray &out, QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        // The space ends the control word; without it, letters that follow in the text would be
        // read as part of its name.
        case u'\t':
            out += "\\tab ";
            continue;
        // The line separator breaks a line inside a block, so it must not become \par, which would
        // start a new paragraph.
        case 0x2028:
            out += "\\line ";
            continue;
        // This and the next two cases are control symbols, which end by themselves and take no
        // space; one written here would show up in the text.
        case 0x00A0:
            out += "\\~";
            continue;
        case 0x00AD:
            out += "\\-";
            continue;
        case 0x2011:
            out += "\\_";
            continue;
        default:
            break;
        }
        // Other control characters are dropped. Paragraph breaks do not come through here: write()
        // adds them between blocks.
        if (u < 0x20) continue;
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        // The fallback as a control symbol: some readers take literal text
        // after \uN for part of the word and drop it.
        static const char digits[] = "0123456789abcdef";
        const uchar b = uchar(fallbackByte(u));
        out += "\\u" + QByteArray::number(int(int16_t(u))) + "\\'" + digits[b >> 4] + digits[b & 15];
    }
}

// A font name as RTF: Latin-1 letters as \'hh, anything else as '?'.
QByteArray fontName(const QString &name) {
    QByteArray out;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // A semicolon would end the font table entry early, and the backslash and braces are RTF
        // syntax, so they are left out of the name.
        if (u == u';' || u == u'\\' || u == u'{' || u == u'}' || u < 0x20) continue;
        if (u < 0x80)
            out += char(u);
        else if (u < 0x100)
            out += "\\'" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += '?';
    }
    return out;
}

// Serves one document once: the tables, the used names and the output pile up and are not reset.
// It holds references to the document and the file list, so both must outlive it.
class Writer {
  public:
    Writer(const QTextDocument &doc, QList<QPair<QString, QByteArray>> *files) : doc_(doc), files_(files) {}
    QByteArray write();

  private:
    const QTextDocument &doc_;
    QList<QPair<QString, QByteArray>> *files_; // null: plain RTF
    // A family's position is its \fN number, so entries may be appended but not reordered or
    // removed.
    QStringList fonts_;
    QList<QColor> colors_; // \cfN is colors_[N - 1]
    // Lower-cased names already given out in this package.
    QSet<QString> names_;
    QString defaultFamily_;
    double defaultSize_ = 12;
    // Counts the objects met so far, including those that write nothing; fileName() uses it for
    // made-up names.
    int images_ = 0;
    QByteArray out_;

    int fontIndex(const QTextCharFormat &f) {
        QString family = familyOf(f);
        if (family.isEmpty()) family = defaultFamily_;
        qsizetype i = fonts_.indexOf(family);
        if (i < 0) {
            fonts_.append(family);
            i = fonts_.size() - 1;
        }
        return int(i);
    }
    // The colour table has no alpha, so colours that differ only in opacity share one entry. The
    // result starts at 1 because entry 0 is the empty one that write() puts first.
    int colorIndex(const QColor &c) {
        QColor opaque = c.toRgb();
        opaque.setAlpha(255);
        qsizetype i = colors_.indexOf(opaque);
        if (i < 0) {
            colors_.append(opaque);
            i = colors_.size() - 1;
        }
        return int(i) + 1;
    }

    void collect();
    void paragraph(const QTextBlock &block);
    void characterFormat(const QTextCharFormat &f);
    void object(const QTextCharFormat &f);
    QByteArray imageBytes(const QTextImageFormat &f, QImage *image) const;
    QString fileName(const QTextCharFormat &f, const QByteArray &data);
};

void Writer::collect() {
    defaultFamily_ = doc_.defaultFont().family();
    if (defaultFamily_.isEmpty()) defaultFamily_ = QStringLiteral("Helvetica");
    // A font sized in pixels reports -1 here, and the preset 12 points stay.
    if (doc_.defaultFont().pointSizeF() > 0) defaultSize_ = doc_.defaultFont().pointSizeF();
    // Added before any run is looked at, so that it gets index 0, which \deff0 in the header
    // names.
    fonts_.append(defaultFamily_);
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            fontIndex(f);
            // A brush without a style paints nothing, yet still has a colour. characterFormat()
            // makes the same test, which keeps unused colours out of the table.
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
                colorIndex(f.foreground().color());
            if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                colorIndex(f.background().color());
        }
}

// Writes into the group that paragraph() has opened. The closing brace ends these settings, so
// nothing here has to switch one off.
void Writer::characterFormat(const QTextCharFormat &f) {
    out_ += "\\f" + QByteArray::number(fontIndex(f));
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : defaultSize_;
    // \fs counts half points: 12.5 points are written as 25, and the clamp keeps the number
    // between 2 and 2000.
    out_ += "\\fs" + QByteArray::number(std::lround(std::clamp(size, 1.0, 1000.0) * 2));
    if (f.fontWeight() >= QFont::DemiBold) out_ += "\\b";
    if (f.fontItalic()) out_ += "\\i";
    if (f.fontUnderline()) out_ += "\\ul";
    if (f.fontStrikeOut()) out_ += "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        out_ += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        out_ += "\\cb" + QByteArray::number(colorIndex(f.background().color()));
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) out_ += "\\super";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) out_ += "\\sub";
    // Ends the last control word. Without the space, \fs24 before the text "5" would read as
    // \fs245.
    out_ += ' ';
}

// Returns the bytes to store and, through image, the decoded picture. The two can have different
// sources: the picture comes from the document's resource first, the bytes from the attachment
// data first.
QByteArray Writer::imageBytes(const QTextImageFormat &f, QImage *image) const {
    const QByteArray data = f.property(kAttachmentDataProperty).toByteArray();
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage img;
    if (res.canConvert<QImage>() && res.typeId() == QMetaType::QImage)
        img = res.value<QImage>();
    else if (res.typeId() == QMetaType::QPixmap)
        img = res.value<QPixmap>().toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        img = QImage::fromData(res.toByteArray());
    // Falls back to the attachment's own bytes when the resource is missing or cannot be decoded.
    if (img.isNull() && !data.isEmpty()) img = QImage::fromData(data);
    if (image) *image = img;
    // Stored bytes go out unchanged, even if they did not decode, so a file keeps its original
    // format. Only without them is the picture encoded as PNG; with neither, the result is empty.
    if (!data.isEmpty()) return data;
    QByteArray png;
    if (!img.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    return png;
}

QString Writer::fileName(const QTextCharFormat &f, const QByteArray &data) {
    // Only the last path component is kept: "a/b/pic.png" becomes "pic.png".
    QString name = f.property(kAttachmentNameProperty).toString().section(u'/', -1);
    // What remains is plain ASCII without RTF syntax, so object() can write the name after
    // \NeXTGraphic unescaped.
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_' && c != u' ') c = u'_';
    name = name.trimmed();
    // TXT.rtf is the package's own text, which an attachment must not replace. Such a name, an
    // empty one or one with a leading dot becomes, for the third object, image3.jpg or image3.png.
    if (name.isEmpty() || name.startsWith(u'.') || name.compare(u"TXT.rtf", Qt::CaseInsensitive) == 0)
        name = QStringLiteral("image%1.%2").arg(images_).arg(data.startsWith("\xff\xd8\xff") ? "jpg" : "png");
    QString unique = name;
    // Compares without case, so that names stay distinct on file systems that ignore it. After
    // "pic.png", "Pic.png" becomes "Pic-2.png"; each try starts from name again, so suffixes do
    // not pile up.
    for (int n = 2; names_.contains(unique.toLower()); ++n) {
        const qsizetype dot = name.lastIndexOf(u'.');
        unique = dot > 0 ? name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot)
                         : name + QStringLiteral("-%1").arg(n);
    }
    names_.insert(unique.toLower());
    return unique;
}

void Writer::object(const QTextCharFormat &f) {
    ++images_;
    QImage image;
    QByteArray data;
    double width = 0, height = 0;
    if (f.isImageFormat()) {
        const QTextImageFormat img = f.toImageFormat();
        data = imageBytes(img, &image);
        // Without a set size, one pixel counts as one point.
        width = img.width() > 0 ? img.width() : image.width();
        height = img.height() > 0 ? img.height() : image.height();
    } else {
        data = f.property(kAttachmentDataProperty).toByteArray();
    }
    if (files_) {
        // With neither bytes nor a name there is nothing to refer to. A named attachment without
        // bytes still gets its entry, with empty contents.
        if (data.isEmpty() && !f.hasProperty(kAttachmentNameProperty)) return;
        const QString name = fileName(f, data);
        files_->append({name, data});
        // The \'ac after the inner group is the character that stands for the attachment in the
        // text. A picture of 10 by 20 points gets \width200 \height400.
        out_ += "{{\\NeXTGraphic " + name.toLatin1() + " \\width" + QByteArray::number(twips(width)) + " \\height" +
                QByteArray::number(twips(height)) + "}\\'ac}";
        return;
    }
    if (image.isNull()) return; // an attachment that is not a picture has no place in plain RTF
    // The \pict group below is labelled either JPEG or PNG, so any other format is encoded again
    // from the decoded picture.
    if (!isPngOrJpeg(data)) {
        data.clear();
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    out_ += data.startsWith("\xff\xd8\xff") ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    out_ += "\\picw" + QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height());
    // The goal sizes are in twips, while \picw and \pich are in pixels. The newline ends the last
    // number; otherwise the first hex digits would run into it.
    out_ += "\\picwgoal" + QByteArray::number(twips(width)) + "\\pichgoal" + QByteArray::number(twips(height)) + "\n";
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out_ += hex.mid(i, 128) + '\n';
    out_ += '}';
}

void Writer::paragraph(const QTextBlock &block) {
    const QTextBlockFormat bf = block.blockFormat();
    out_ += "\\pard";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        out_ += "\\qc";
    else if (a & Qt::AlignJustify)
        out_ += "\\qj";
    else if (a & Qt::AlignRight)
        out_ += "\\qr";
    else
        out_ += "\\ql";
    // \pard has already set these values to zero, so zeros are left out. A negative text indent
    // gives a hanging first line: -18 points become \fi-360.
    if (int v = twips(bf.leftMargin())) out_ += "\\li" + QByteArray::number(v);
    if (int v = twips(bf.rightMargin())) out_ += "\\ri" + QByteArray::number(v);
    if (int v = twips(bf.textIndent())) out_ += "\\fi" + QByteArray::number(v);
    if (int v = twips(bf.topMargin())) out_ += "\\sb" + QByteArray::number(v);
    if (int v = twips(bf.bottomMargin())) out_ += "\\sa" + QByteArray::number(v);
    for (const QTextOption::Tab &t : bf.tabPositions()) {
        // The kind of a tab must stand before the \tx it applies to; a left tab has no word for
        // it.
        if (t.type == QTextOption::RightTab)
            out_ += "\\tqr";
        else if (t.type == QTextOption::CenterTab)
            out_ += "\\tqc";
        else if (t.type == QTextOption::DelimiterTab)
            out_ += "\\tqdec";
        out_ += "\\tx" + QByteArray::number(twips(t.position));
    }
    out_ += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat f = frag.charFormat();
        const QString text = frag.text();
        // The character alone is not enough: a replacement character in ordinary text is written
        // as text.
        const bool isObject = f.isImageFormat() || f.hasProperty(kAttachmentDataProperty);
        out_ += '{';
        characterFormat(f);
        qsizetype from = 0;
        // Runs one step past the end so that the text after the last object is flushed by the same
        // code. Equal neighbouring objects can share a fragment, so each replacement character
        // calls object() once.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !(isObject && text[i] == QChar::ObjectReplacementCharacter)) continue;
            appendEscaped(out_, QStringView(text).mid(from, i - from));
            if (i < text.size()) object(f);
            from = i + 1;
        }
        out_ += '}';
    }
}

QByteArray Writer::write() {
    collect();
    QByteArray body;
    std::swap(body, out_);
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        paragraph(b);
        // \par separates paragraphs here instead of ending them, so the last block gets none and
        // no empty paragraph is added.
        if (b.next().isValid()) out_ += "\\par\n";
    }
    // Moves the body out and leaves out_ empty for the header, which has to wait until no lookup
    // can add to the tables.
    std::swap(body, out_);
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i)
        out_ += "{\\f" + QByteArray::number(i) + "\\fnil " + fontName(fonts_[i]) + ";}";
    // The lone semicolon is entry 0, the automatic colour.
    out_ += "}\n{\\colortbl;";
    for (const QColor &c : colors_)
        out_ += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                QByteArray::number(c.blue()) + ";";
    out_ += "}\n" + body + "}\n";
    return out_;
}

} // namespace

QByteArray writeRTF(const QTextDocument &doc) { return Writer(doc, nullptr).write(); }

QByteArray writeRTFD(const QTextDocument &doc, QList<QPair<QString, QByteArray>> &files) {
    // Old entries go first, so that the list matches the returned text. Storing the files is left
    // to the caller.
    files.clear();
    return Writer(doc, &files).write();
}

} // namespace richtext
