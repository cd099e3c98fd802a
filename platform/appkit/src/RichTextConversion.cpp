// Attributed strings to and from Qt text documents: one block per paragraph
// (the newline between two paragraphs carries the attributes of the text
// before it), character formats to font, colour and style attributes, the
// object replacement character to attachments.
#include "RichText.h"

#include <AppKit/NSAttributedString.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSParagraphStyle.h>
#include <AppKit/NSTextAttachment.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

namespace richtext {
namespace {

NSString *nsstring(const QString &s) { return NSString::stringWithUnits(s.toStdU16String()); }

// Copies the units with an explicit length, so embedded nulls survive. The string must not be
// null.
QString qstring(const NSString *s) {
    const std::u16string &u = s->units();
    return QString(reinterpret_cast<const QChar *>(u.data()), qsizetype(u.size()));
}

// A missing key and a value of the wrong class both give null, so callers have a single case to
// handle.
template <class T> T *attribute(const NSDictionary *d, NSString *key) {
    NSObject *o = d->objectForKey(key);
    return o && o->isKindOfClass(T::class_()) ? static_cast<T *>(o) : nullptr;
}

// Document to attributed string.

rt::Owned<NSParagraphStyle *> styleOf(const QTextBlockFormat &bf) {
    auto style = NSMutableParagraphStyle::make();
    // An alignment that was not set explicitly is left as the new style has it, instead of being
    // fixed to left.
    if (bf.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        style->setAlignment(a & Qt::AlignHCenter   ? NSCenterTextAlignment
                            : a & Qt::AlignJustify ? NSJustifiedTextAlignment
                            : a & Qt::AlignRight   ? NSRightTextAlignment
                                                   : NSLeftTextAlignment);
    }
    style->setHeadIndent(bf.leftMargin());
    // The first line's indent counts from the margin here, but from the left margin's edge in Qt.
    // A left margin of 36 with a text indent of -18 gives 36 and 18.
    style->setFirstLineHeadIndent(bf.leftMargin() + bf.textIndent());
    // A negative tail indent is measured back from the trailing edge, so a right margin of 20
    // becomes -20.
    style->setTailIndent(bf.rightMargin() > 0 ? -bf.rightMargin() : 0);
    style->setParagraphSpacingBefore(bf.topMargin());
    style->setParagraphSpacing(bf.bottomMargin());
    for (const QTextOption::Tab &t : bf.tabPositions()) {
        const NSTextTabType type = t.type == QTextOption::RightTab       ? NSRightTabStopType
                                   : t.type == QTextOption::CenterTab    ? NSCenterTabStopType
                                   : t.type == QTextOption::DelimiterTab ? NSDecimalTabStopType
                                                                         : NSLeftTabStopType;
        style->addTabStop(NSTextTab::make(type, t.position).get());
    }
    // The caller gets an immutable copy, since one style object is shared by several runs.
    return rt::copyAs<NSParagraphStyle>(style.get());
}

rt::Owned<NSMutableDictionary *> attributesOf(const QTextCharFormat &f, const QTextDocument &doc,
                                              NSParagraphStyle *style) {
    rt::Owned<NSMutableDictionary *> d = rt::retained(NSMutableDictionary::dictionary());
    QString family;
    const QStringList families = f.fontFamilies().toStringList();
    family = families.isEmpty() ? doc.defaultFont().family() : families.first();
    // A format without a point size reports 0 and takes the document's size; a default font sized
    // in pixels has none either, and then 12 is used.
    const double size = f.fontPointSize() > 0                ? f.fontPointSize()
                        : doc.defaultFont().pointSizeF() > 0 ? doc.defaultFont().pointSizeF()
                                                             : 12;
    NSUInteger traits = 0;
    // Weight becomes a yes or no: DemiBold and heavier count as bold, and lighter weights are
    // lost.
    if (f.fontWeight() >= QFont::DemiBold) traits |= NSBoldFontMask;
    if (f.fontItalic()) traits |= NSItalicFontMask;
    d->setObject(NSFont::fontWithName(family.isEmpty() ? nullptr : nsstring(family), size, traits),
                 NSFontAttributeName);
    auto colour = [](const QColor &c) {
        return NSColor::colorWithCalibratedRed(c.redF(), c.greenF(), c.blueF(), c.alphaF());
    };
    // A brush can be set and still have no style; it paints nothing, so no colour attribute is
    // made.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        d->setObject(colour(f.foreground().color()), NSForegroundColorAttributeName);
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        d->setObject(colour(f.background().color()), NSBackgroundColorAttributeName);
    if (f.fontUnderline())
        d->setObject(NSNumber::numberWithInteger(NSUnderlineStyleSingle), NSUnderlineStyleAttributeName);
    if (f.fontStrikeOut())
        d->setObject(NSNumber::numberWithInteger(NSUnderlineStyleSingle), NSStrikethroughStyleAttributeName);
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        d->setObject(NSNumber::numberWithInteger(1), NSSuperscriptAttributeName);
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        d->setObject(NSNumber::numberWithInteger(-1), NSSuperscriptAttributeName);
    // Set on each run, because attributed text has no separate place for paragraph settings.
    d->setObject(style, NSParagraphStyleAttributeName);
    return d;
}

QByteArray imageFileBytes(const QTextDocument &doc, const QTextCharFormat &f) {
    QByteArray data = f.property(kAttachmentDataProperty).toByteArray();
    // An attachment that is not an image has no resource to fall back on, so its data is returned
    // even when empty.
    if (!data.isEmpty() || !f.isImageFormat()) return data;
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
    QImage image;
    // Decoded pictures are encoded as PNG below, while a resource that is already bytes is
    // returned as it stands.
    if (res.typeId() == QMetaType::QImage)
        image = res.value<QImage>();
    else if (res.typeId() == QMetaType::QPixmap)
        image = res.value<QPixmap>().toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        return res.toByteArray();
    if (!image.isNull()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return data;
}

rt::Owned<NSTextAttachment *> attachmentOf(const QTextDocument &doc, const QTextCharFormat &f, int number) {
    const QByteArray data = imageFileBytes(doc, f);
    QString name = f.property(kAttachmentNameProperty).toString();
    // The number serves only for made-up names: the third attachment without a name becomes
    // image3.jpg if its bytes start like a JPEG, otherwise image3.png.
    if (name.isEmpty())
        name = QStringLiteral("image%1.%2").arg(number).arg(data.startsWith("\xff\xd8\xff") ? "jpg" : "png");
    auto attachment = rt::owned(NSTextAttachment::alloc()->initWithFileName(
        nsstring(name), NSData::dataWithBytes(data.constData(), NSUInteger(data.size()))));
    if (f.isImageFormat()) {
        const QTextImageFormat img = f.toImageFormat();
        // Zero stands for "no size set"; insertAttachment() then uses the picture's pixel size.
        attachment->setDisplaySize(NSMakeSize(img.width() > 0 ? img.width() : 0, img.height() > 0 ? img.height() : 0));
    }
    return attachment;
}

// Attributed string to document.

QTextBlockFormat blockFormatOf(const NSParagraphStyle *style) {
    QTextBlockFormat bf;
    // Without a style the block gets default settings.
    if (!style) return bf;
    switch (style->alignment()) {
    case NSRightTextAlignment:
        bf.setAlignment(Qt::AlignRight);
        break;
    case NSCenterTextAlignment:
        bf.setAlignment(Qt::AlignHCenter);
        break;
    case NSJustifiedTextAlignment:
        bf.setAlignment(Qt::AlignJustify);
        break;
    case NSLeftTextAlignment:
        bf.setAlignment(Qt::AlignLeft);
        break;
    // Any other alignment leaves the property unset, which styleOf() recognises on the way back.
    default:
        break;
    }
    if (style->headIndent()) bf.setLeftMargin(style->headIndent());
    // Undoes the sum in styleOf(): a head indent of 36 and a first line at 18 give a text indent
    // of -18.
    if (style->firstLineHeadIndent() != style->headIndent())
        bf.setTextIndent(style->firstLineHeadIndent() - style->headIndent());
    // Only a negative tail indent is a distance from the trailing edge. A positive one measures
    // from the leading edge and has no counterpart in a right margin, so it is dropped.
    if (style->tailIndent() < 0) bf.setRightMargin(-style->tailIndent());
    if (style->paragraphSpacingBefore()) bf.setTopMargin(style->paragraphSpacingBefore());
    if (style->paragraphSpacing()) bf.setBottomMargin(style->paragraphSpacing());
    NSArray *tabs = style->tabStops();
    QList<QTextOption::Tab> positions;
    for (NSUInteger i = 0; i < tabs->count(); ++i) {
        // The cast is unchecked and relies on the array holding nothing but tab stops.
        auto *t = static_cast<NSTextTab *>(tabs->objectAtIndex(i));
        const QTextOption::TabType type = t->tabStopType() == NSRightTabStopType     ? QTextOption::RightTab
                                          : t->tabStopType() == NSCenterTabStopType  ? QTextOption::CenterTab
                                          : t->tabStopType() == NSDecimalTabStopType ? QTextOption::DelimiterTab
                                                                                     : QTextOption::LeftTab;
        positions.append(
            QTextOption::Tab(t->location(), type, type == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
    }
    if (!positions.isEmpty()) bf.setTabPositions(positions);
    return bf;
}

// Attributes that are absent leave their property unset, so such text follows the document's
// default font.
QTextCharFormat charFormatOf(const NSDictionary *d) {
    QTextCharFormat f;
    if (NSFont *font = attribute<NSFont>(d, NSFontAttributeName)) {
        f.setFontFamilies(QStringList{qstring(font->fontName())});
        f.setFontPointSize(font->pointSize());
        f.setFontWeight(font->isBold() ? QFont::Bold : QFont::Normal);
        f.setFontItalic(font->isItalic());
    }
    auto qcolor = [](NSColor *c) {
        return QColor::fromRgbF(float(c->redComponent()), float(c->greenComponent()), float(c->blueComponent()),
                                float(c->alphaComponent()));
    };
    if (NSColor *c = attribute<NSColor>(d, NSForegroundColorAttributeName)) f.setForeground(qcolor(c));
    if (NSColor *c = attribute<NSColor>(d, NSBackgroundColorAttributeName)) f.setBackground(qcolor(c));
    // Any style other than zero becomes a plain underline; double or thick lines are not told
    // apart.
    if (NSNumber *n = attribute<NSNumber>(d, NSUnderlineStyleAttributeName)) f.setFontUnderline(n->integerValue() != 0);
    if (NSNumber *n = attribute<NSNumber>(d, NSStrikethroughStyleAttributeName))
        f.setFontStrikeOut(n->integerValue() != 0);
    // Only the sign counts: 1 and 3 both give superscript, and 0 leaves the text on the baseline.
    if (NSNumber *n = attribute<NSNumber>(d, NSSuperscriptAttributeName)) {
        if (n->integerValue() > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (n->integerValue() < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    return f;
}

void insertAttachment(QTextDocument &doc, QTextCursor &cursor, const QTextCharFormat &base, NSTextAttachment *a,
                      int number) {
    QByteArray data;
    if (NSData *contents = a->contents())
        data = QByteArray(static_cast<const char *>(contents->bytes()), qsizetype(contents->length()));
    const QString name = a->fileName() ? qstring(a->fileName()) : QString();
    QImage image;
    {
        // The inner scope ends the reader and the buffer before data is stored in the format.
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size is asked for before decoding, so a picture beyond kMaxImageSide is not
        // unpacked. It then takes the path for ordinary files below and keeps its bytes.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= kMaxImageSide && size.height() <= kMaxImageSide) reader.read(&image);
    }
    if (image.isNull()) {
        QTextCharFormat f = base;
        f.setProperty(kAttachmentNameProperty, name);
        // Set even when the bytes are empty, because fromDocument() and the RTF writer recognise
        // such an attachment by the presence of this property.
        f.setProperty(kAttachmentDataProperty, data);
        cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), f);
        return;
    }
    // The number differs for each attachment of a conversion, so two pictures with the same file
    // name do not share a resource.
    const QString url = QStringLiteral("attachment-%1").arg(number);
    doc.addResource(QTextDocument::ImageResource, QUrl(url), image);
    QTextImageFormat f;
    // Brings the run's font and colours onto the image, where fromDocument() finds them again.
    f.merge(base);
    f.setName(url);
    const NSSize size = a->displaySize();
    f.setWidth(size.width > 0 ? size.width : image.width());
    f.setHeight(size.height > 0 ? size.height : image.height());
    if (!name.isEmpty()) f.setProperty(kAttachmentNameProperty, name);
    // The original bytes stay beside the decoded picture, so writing it out later does not have to
    // encode it again.
    f.setProperty(kAttachmentDataProperty, data);
    cursor.insertImage(f);
}

} // namespace

} // namespace richtext

rt::Owned<NSAttributedString *> XRichText::fromDocument(const QTextDocument &doc) {
    using namespace richtext;
    auto out = NSMutableAttributedString::make();
    rt::Owned<NSParagraphStyle *> previous;
    int attachments = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        auto style = styleOf(block.blockFormat());
        // An equal style is replaced by the previous paragraph's object, so neighbouring
        // paragraphs share one.
        if (previous && previous->isEqual(style.get())) style = previous;
        previous = style;
        rt::Owned<NSMutableDictionary *> last;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            auto attrs = attributesOf(f, doc, style.get());
            const std::u16string text = frag.text().toStdU16String();
            const bool isObject = f.isImageFormat() || f.hasProperty(kAttachmentDataProperty);
            size_t from = 0;
            // Goes one step past the end to flush the remaining text. For "a", an attachment and
            // "b", step 1 appends "a" and the attachment, and step 3 appends "b".
            for (size_t i = 0; i <= text.size(); ++i) {
                if (i < text.size() && !(isObject && text[i] == NSAttachmentCharacter)) continue;
                out->appendUnits(std::u16string_view(text).substr(from, i - from), attrs.get());
                if (i < text.size()) {
                    // Works on a copy, so the attachment stays on its own character and does not
                    // spread to the text after it or to the newline.
                    auto with = rt::mutableCopyAs<NSMutableDictionary>(attrs.get());
                    with->setObject(attachmentOf(doc, f, ++attachments).get(), NSAttachmentAttributeName);
                    out->appendUnits(u"\uFFFC", with.get());
                }
                from = i + 1;
            }
            last = attrs;
        }
        // Two blocks give one newline, and the last block adds none.
        if (block.next().isValid()) {
            if (!last) last = attributesOf(block.charFormat(), doc, style.get());
            out->appendUnits(u"\n", last.get());
        }
    }
    return rt::copyAs<NSAttributedString>(out.get());
}

void XRichText::toDocument(const NSAttributedString *string, QTextDocument &doc) {
    using namespace richtext;
    doc.clear();
    // Text without a font attribute is in the platform's default font.
    doc.setDefaultFont(QFont(qstring(NSFont::systemFontName()), 12));
    // A null string leaves an empty document with the default font already set.
    if (!string) return;
    const bool undo = doc.isUndoRedoEnabled();
    // Keeps the conversion out of the undo history; the previous setting returns at the end.
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    // Groups the insertions, so the document reports them as one change.
    cursor.beginEditBlock();
    const std::u16string &units = string->string()->units();
    const NSUInteger n = units.size();
    // True until the current paragraph gets its first content; the block format is set at that
    // moment.
    bool paragraphStart = true;
    int attachments = 0;
    NSUInteger pos = 0;
    while (pos < n) {
        NSRange run;
        // One attribute run per pass. A run can cover several paragraphs, and a paragraph can span
        // several runs.
        NSDictionary *attrs = string->attributesAtIndex(pos, &run);
        const QTextCharFormat f = charFormatOf(attrs);
        NSParagraphStyle *style = attribute<NSParagraphStyle>(attrs, NSParagraphStyleAttributeName);
        NSTextAttachment *attachment = attribute<NSTextAttachment>(attrs, NSAttachmentAttributeName);
        const NSUInteger end = NSMaxRange(run);
        NSUInteger from = pos, i = pos;
        for (; i < end; ++i) {
            const char16_t c = units[i];
            const bool breaks = c == u'\n' || c == u'\r' || c == 0x2029;
            // Both are required: the character without the attribute is inserted as text, and so
            // are other characters that carry it.
            const bool object = attachment && c == NSAttachmentCharacter;
            if (!breaks && !object) continue;
            // The first run in a paragraph decides its settings, and styles on later runs are
            // ignored. A break in an empty paragraph counts as its first content.
            if (paragraphStart) {
                cursor.setBlockFormat(blockFormatOf(style));
                paragraphStart = false;
            }
            if (i > from)
                cursor.insertText(QString(reinterpret_cast<const QChar *>(units.data() + from), qsizetype(i - from)),
                                  f);
            if (breaks) {
                // The line feed may belong to the next run, so this looks at the whole string and
                // i can step past end.
                if (c == u'\r' && i + 1 < n && units[i + 1] == u'\n') ++i; // one break
                // Starts from a default block format, so that the finished paragraph's indents and
                // tabs are not inherited.
                cursor.insertBlock(QTextBlockFormat(), f);
                paragraphStart = true;
            } else {
                insertAttachment(doc, cursor, f, attachment, ++attachments);
            }
            from = i + 1;
        }
        // Skipped when the run ended in a break or an attachment; from is then at end, or one past
        // it after a split pair.
        if (from < end) {
            if (paragraphStart) {
                cursor.setBlockFormat(blockFormatOf(style));
                paragraphStart = false;
            }
            cursor.insertText(QString(reinterpret_cast<const QChar *>(units.data() + from), qsizetype(end - from)), f);
        }
        // Takes the further of the two, so a line feed already used is not read again. With "a\r"
        // in one run and "\n" in the next, end is 2 and from is 3, and reading goes on at 3.
        pos = std::max(end, from);
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}
