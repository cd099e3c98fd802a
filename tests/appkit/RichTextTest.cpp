// Rich text: the RTF reader (control words, code pages, pictures, RTFD
// attachments, hostile input), the writer read back by the reader, RTFD
// packages written atomically, plain-text files, attributed strings, and
// cross-checks against pandoc (writes RTF) and unrtf (reads ours).
#include <AppKit/NSApplication.h>
#include <AppKit/NSAttributedString.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSParagraphStyle.h>
#include <AppKit/NSTextAttachment.h>
#include <AppKit/XRichText.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

#include <TestSupport/Files.h>
#include <TestSupport/Patience.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds what each test needs: an autorelease pool, a temporary folder, and an application made
// once for the whole suite. pool_ is declared before dir_, so it is destroyed after it, and
// autoreleased objects last for the whole test body.
class RichText : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, so fonts and documents have an application to
    // rely on.
    static void SetUpTestSuite() { NSApplication::sharedApplication(); }
    rt::AutoreleasePool pool_;
    xtest::TempDir dir_{"rtf"};
    QString folder() const { return QString::fromStdString(dir_.path()); }
    // Only builds the name; nothing is created on disk.
    QString path(const QString &name) const { return QString::fromStdString(dir_.file(name.toStdString())); }
};

// Two ways in: literals come as UTF-8 and QStrings as UTF-16, the units the string is indexed by
// in these tests.
NSString *ns(const char *utf8) { return NSString::stringWithUTF8String(utf8); }
NSString *ns(const QString &s) { return NSString::stringWithUnits(s.toStdU16String()); }
// A null string turns into "(nil)", so a failed comparison prints something readable and does not
// crash the run.
std::string str(const NSString *s) { return s ? s->utf8() : std::string("(nil)"); }

NSData *data(const QByteArray &b) { return NSData::dataWithBytes(b.constData(), NSUInteger(b.size())); }
// Takes the length from the data object, so pictures and other content with NUL bytes come through
// whole.
QByteArray bytes(const NSData *d) { return QByteArray(static_cast<const char *>(d->bytes()), qsizetype(d->length())); }

// Null means the reader refused the input. Tests check for that before using the string, and ask
// for the document attributes only when they need them.
rt::Owned<NSAttributedString *> readRTF(const QByteArray &rtf, NSDictionary **docAttributes = nullptr) {
    return rt::owned(NSAttributedString::alloc()->initWithRTF(data(rtf), docAttributes));
}

rt::Owned<NSAttributedString *> readPath(const QString &path, NSDictionary **docAttributes = nullptr) {
    return rt::owned(NSAttributedString::alloc()->initWithPath(ns(path), docAttributes));
}

// X_RICHTEXT_FIXTURES must be a string literal, because it is joined to the slash at compile time.
QString fixture(const char *name) { return QStringLiteral(X_RICHTEXT_FIXTURES "/") + name; }

// PNG loses nothing, so a test can write a picture of a known size and colour and expect exactly
// the same pixels after it has passed through a document.
QByteArray png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Writes through the buffer into out, which therefore has to outlive it.
    image.save(&buffer, "PNG");
    return out;
}

template <class T> T *attr(const NSAttributedString *s, NSString *key, NSUInteger at) {
    NSObject *o = s->attributeAtIndex(key, at, nullptr);
    // The class is checked before the cast, so an absent attribute and one of the wrong kind both
    // give null.
    return o && o->isKindOfClass(T::class_()) ? static_cast<T *>(o) : nullptr;
}
// May be null where the text carries no font. The checks below use the result directly and so rely
// on the reader giving each character a font.
NSFont *fontAt(const NSAttributedString *s, NSUInteger at) { return attr<NSFont>(s, NSFontAttributeName, at); }
NSParagraphStyle *styleAt(const NSAttributedString *s, NSUInteger at) {
    return attr<NSParagraphStyle>(s, NSParagraphStyleAttributeName, at);
}
// Gives the position of the first match in UTF-16 units, or NSNotFound. A probe therefore must not
// occur earlier in the text than the place meant.
NSUInteger indexOf(const NSAttributedString *s, const char *utf8) {
    return s->string()->rangeOfString(ns(utf8)).location;
}

// The reader, one control word (or a few that go together) per case: the
// text it gives and what holds at the first character of `probe`.
struct ReadCase {
    const char *name;
    const char *body; // inside {\rtf1\ansi{\fonttbl...}{\colortbl...} ... }
    const char *text;
    const char *probe;
    // Called with the string and the position of the probe; true when the attributes there are as
    // expected.
    std::function<bool(const NSAttributedString *, NSUInteger)> holds;
};

// Font 0 is the default, Helvetica. The colour table starts with an empty entry, the automatic
// colour, so \cf1 is the red and \cf2 the blue. The group is left open for the test to add the
// body and the closing brace, and the line end after the table is not text in RTF.
const char *const kHeader = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier New;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\n";

TEST_F(RichText, ReaderControlWords) {
    auto bold = [](const NSAttributedString *s, NSUInteger i) { return fontAt(s, i)->isBold(); };
    auto italic = [](const NSAttributedString *s, NSUInteger i) { return fontAt(s, i)->isItalic(); };
    // Used where a style has been switched off again, so it looks for the absence of all three:
    // bold, italic and underline.
    auto plain = [](const NSAttributedString *s, NSUInteger i) {
        NSFont *f = fontAt(s, i);
        return !f->isBold() && !f->isItalic() && !s->attributeAtIndex(NSUnderlineStyleAttributeName, i, nullptr);
    };
    auto underlined = [](const NSAttributedString *s, NSUInteger i) {
        auto *n = attr<NSNumber>(s, NSUnderlineStyleAttributeName, i);
        return n && n->integerValue() == NSUnderlineStyleSingle;
    };
    auto size = [](double pt) {
        // Captures by value, since the returned check runs long after the outer call has ended.
        // The other factories here do the same.
        return [pt](const NSAttributedString *s, NSUInteger i) { return fontAt(s, i)->pointSize() == pt; };
    };
    auto family = [](const char *name) {
        return [name](const NSAttributedString *s, NSUInteger i) { return str(fontAt(s, i)->fontName()) == name; };
    };
    auto colour = [](int r, int g, int b) {
        return [=](const NSAttributedString *s, NSUInteger i) {
            NSColor *c = attr<NSColor>(s, NSForegroundColorAttributeName, i);
            // RTF gives colours as 0 to 255, and the same division by 255 yields the components to
            // compare with.
            return c && c->isEqual(NSColor::colorWithCalibratedRed(r / 255.0, g / 255.0, b / 255.0, 1));
        };
    };
    // The automatic colour must be left out altogether, not stored as black.
    auto noColour = [](const NSAttributedString *s, NSUInteger i) {
        return s->attributeAtIndex(NSForegroundColorAttributeName, i, nullptr) == nullptr;
    };
    auto aligned = [](NSTextAlignment a) {
        return [a](const NSAttributedString *s, NSUInteger i) { return styleAt(s, i)->alignment() == a; };
    };
    // RTF counts in twips, 20 to the point, and \fi is relative to \li. So \li720\fi-360 gives a
    // head indent of 36 and a first line at 36 - 18 = 18. The tail indent is negative because it
    // is measured back from the right edge: \ri1440 gives -72.
    auto indents = [](double head, double first, double tail) {
        return [=](const NSAttributedString *s, NSUInteger i) {
            NSParagraphStyle *p = styleAt(s, i);
            return p->headIndent() == head && p->firstLineHeadIndent() == first && p->tailIndent() == tail;
        };
    };
    // Also in twips: \sb120 is 6 points before the paragraph and \sa240 is 12 after it.
    auto spacing = [](double before, double after) {
        return [=](const NSAttributedString *s, NSUInteger i) {
            return styleAt(s, i)->paragraphSpacingBefore() == before && styleAt(s, i)->paragraphSpacing() == after;
        };
    };
    auto tabs = [](std::vector<std::pair<NSTextTabType, double>> want) {
        return [want](const NSAttributedString *s, NSUInteger i) {
            NSArray *got = styleAt(s, i)->tabStops();
            // Comparing the count first makes extra stops a failure and keeps the loop inside both
            // lists. The type words come before the \tx they apply to: \tqr\tx2880 is a right stop
            // at 2880 / 20 = 144.
            if (got->count() != want.size()) return false;
            for (size_t k = 0; k < want.size(); ++k) {
                auto *t = static_cast<NSTextTab *>(got->objectAtIndex(k));
                if (t->tabStopType() != want[k].first || t->location() != want[k].second) return false;
            }
            return true;
        };
    };
    // For cases where the resulting text is the whole point.
    auto any = [](const NSAttributedString *, NSUInteger) { return true; };

    const ReadCase cases[] = {
        {"bold", "a {\\b bold} c", "a bold c", "bold", bold},
        {"bold off", "{\\b x\\b0 plain}", "xplain", "plain", plain},
        {"italic", "{\\i it}", "it", "it", italic},
        {"underline", "{\\ul under}", "under", "under", underlined},
        {"underline none", "{\\ul x\\ulnone y}", "xy", "y", plain},
        {"strike", "{\\strike gone}", "gone", "gone",
         [](const NSAttributedString *s, NSUInteger i) {
             return s->attributeAtIndex(NSStrikethroughStyleAttributeName, i, nullptr) != nullptr;
         }},
        {"plain resets", "{\\b\\i\\ul x\\plain y}", "xy", "y", plain},
        {"group restores", "{\\b {\\i in} out}", "in out", "out",
         [](const NSAttributedString *s, NSUInteger i) { return fontAt(s, i)->isBold() && !fontAt(s, i)->isItalic(); }},
        {"font size", "{\\fs40 big}", "big", "big", size(20)},
        {"default size", "x", "x", "x", size(12)},
        {"font table", "{\\f1 mono}", "mono", "mono", family("Courier New")},
        {"default font", "x", "x", "x", family("Helvetica")},
        {"colour", "{\\cf1 red}", "red", "red", colour(255, 0, 0)},
        {"second colour", "{\\cf2 blue}", "blue", "blue", colour(0, 128, 255)},
        {"automatic colour", "{\\cf0 auto}", "auto", "auto", noColour},
        {"centred", "\\qc mid", "mid", "mid", aligned(NSCenterTextAlignment)},
        {"right", "\\qr r", "r", "r", aligned(NSRightTextAlignment)},
        {"justified", "\\qj j", "j", "j", aligned(NSJustifiedTextAlignment)},
        {"pard resets", "\\qc a\\par\\pard b", "a\nb", "b", aligned(NSLeftTextAlignment)},
        {"indents", "\\li720\\fi-360\\ri1440 x", "x", "x", indents(36, 18, -72)},
        {"spacing", "\\sb120\\sa240 x", "x", "x", spacing(6, 12)},
        {"tab stops", "\\tx720\\tqr\\tx2880\\tqc\\tx4320 a\\tab b", "a\tb", "a",
         tabs({{NSLeftTabStopType, 36}, {NSRightTabStopType, 144}, {NSCenterTabStopType, 216}})},
        {"paragraphs", "one\\par two\\par three", "one\ntwo\nthree", "two", any},
        {"backslash newline is a paragraph", "one\\\ntwo", "one\ntwo", "two", any},
        {"line break", "a\\line b", "a\u2028b", "b", any},
        {"escapes", "\\\\ \\{x\\}", "\\ {x}", "x", any},
        {"symbols", "a\\~b\\-c\\_d", "a\u00a0b\u00adc\u2011d", "a", any},
        {"named characters", "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote",
         "\u2014\u2013\u2022\u2018\u2019\u201c\u201d", "\u2014", any},
        {"unicode with fallback", "caf\\u233?", "caf\u00e9", "c", any},
        {"negative unicode", "\\u-3972?", "\uf07c", "\uf07c", any},
        {"surrogate pair", "\\u-10179?\\u-8704?", "\U0001F600", "\U0001F600", any},
        {"uc0 no fallback", "\\uc0\\u8364 x", "\u20acx", "x", any},
        {"uc2 skips two", "\\uc2\\u8364\\'80\\'80x", "\u20acx", "x", any},
        {"fallback group ends skip", "{\\uc3\\u8364 ab}c", "\u20acc", "c", any},
        {"hex in code page", "\\'e9\\'80\\'93", "\u00e9\u20ac\u201c", "\u00e9", any},
        {"unknown destination skipped", "a{\\*\\unknownthing hidden}b", "ab", "b", any},
        {"unknown word ignored", "a\\frobnicate12 b", "ab", "b", any},
        {"stylesheet skipped", "{\\stylesheet{\\s0 Normal;}}x", "x", "x", any},
        {"info skipped", "{\\info{\\title T}{\\author A}}x", "x", "x", any},
        {"field result kept", "{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{\\ul link}}}", "link", "link",
         underlined},
        {"superscript", "x{\\super 2}", "x2", "2",
         [](const NSAttributedString *s, NSUInteger i) {
             // \super is stored as a level of 1, not as a changed font size or baseline.
             auto *n = attr<NSNumber>(s, NSSuperscriptAttributeName, i);
             return n && n->integerValue() == 1;
         }},
        {"huge font size clamped", "{\\fs99999999 x}", "x", "x", size(1000)},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The added brace closes the group that kHeader opened.
        auto s = readRTF(QByteArray(kHeader) + c.body + "}");
        ASSERT_TRUE(s);
        EXPECT_EQ(str(s->string()), c.text);
        const NSUInteger at = indexOf(s.get(), c.probe);
        // Stops here if the probe is missing, because the check would otherwise ask for attributes
        // at NSNotFound.
        ASSERT_NE(at, NSUInteger(NSNotFound));
        EXPECT_TRUE(c.holds(s.get(), at));
    }
}

TEST_F(RichText, ReaderCodePages) {
    // The same character has a different byte in each character set: \'e9 is an e with acute
    // accent in code page 1252, while \mac uses \'8e for it and \pc uses \'82. Each row thus fails
    // if the reader falls back to the wrong table. In code page 932 two \'xx bytes in a row make a
    // single character.
    struct Case {
        const char *prolog;
        const char *body;
        const char *text;
    } cases[] = {
        {"\\ansi\\ansicpg1252", "\\'e9\\'9c", "\u00e9\u0153"},
        {"\\ansi\\ansicpg1251", "\\'cf\\'f0\\'e8", "\u041f\u0440\u0438"},
        {"\\ansi\\ansicpg1253", "\\'e1", "\u03b1"},
        {"\\mac", "\\'8e\\'a5", "\u00e9\u2022"},
        {"\\pc", "\\'82\\'b0", "\u00e9\u2591"},
        {"\\pca", "\\'82\\'d5", "\u00e9\u0131"},
        {"\\ansi\\ansicpg932", "\\'82\\'a0", "\u3042"},                          // Shift-JIS hiragana a
        {"\\ansi", "{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'cf", "\u041f"}, // font charset wins
        {"\\ansi\\ansicpg1252", "caf\xe9", "caf\u00e9"},                         // raw 8-bit text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prolog);
        // The space ends the last control word of the prolog and is not part of the text, so the
        // expected strings do not begin with one.
        auto s = readRTF(QByteArray("{\\rtf1") + c.prolog + " " + c.body + "}");
        ASSERT_TRUE(s);
        EXPECT_EQ(str(s->string()), c.text);
    }
}

TEST_F(RichText, ReaderRefusesWhatIsNotRTF) {
    // RTF is recognised by an opening "{\rtf" after optional white space. "{\rt" is one letter
    // short and is refused, and so is a header that first appears inside other text.
    const struct {
        const char *text;
        bool rtf;
    } cases[] = {
        {"", false},
        {"plain text", false},
        {"{\\rt", false},
        {"<html>{\\rtf1}</html>", false},
        {"{\\rtf", true}, // a truncated header is still RTF: empty text
        {"  \n{\\rtf1 x}", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A marker address that is compared and never followed. If it is still there after a
        // refused read, the reader did not touch the caller's variable.
        NSDictionary *attributes = reinterpret_cast<NSDictionary *>(0x1);
        auto s = readRTF(c.text, &attributes);
        EXPECT_EQ(bool(s), c.rtf);
        if (!c.rtf) {
            EXPECT_EQ(attributes, reinterpret_cast<NSDictionary *>(0x1)); // left alone
        }
    }
    // An accepted read does fill in the attributes, with the document type among them.
    NSDictionary *attributes = nullptr;
    auto s = readRTF("{\\rtf1 x}", &attributes);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(str(static_cast<NSString *>(attributes->objectForKey(NSDocumentTypeDocumentAttribute))), "NSRTF");
}

// An attributed string with every attribute the writer keeps, written as RTF
// and read back: the same string, attribute for attribute.
TEST_F(RichText, WriterRoundTrip) {
    NSFont *base = NSFont::fontWithName(ns("Helvetica"), 12);
    // Builds a style in mutable form and returns a fixed copy, so that the strings share styles
    // nobody changes later.
    auto paragraph = [](NSTextAlignment a, double head, double first, double tail, double before, double after,
                        std::vector<std::pair<NSTextTabType, double>> tabs) {
        auto p = NSMutableParagraphStyle::make();
        p->setAlignment(a);
        p->setHeadIndent(head);
        p->setFirstLineHeadIndent(first);
        p->setTailIndent(tail);
        p->setParagraphSpacingBefore(before);
        p->setParagraphSpacing(after);
        for (auto [type, at] : tabs)
            p->addTabStop(NSTextTab::make(type, at).get());
        return rt::copyAs<NSParagraphStyle>(p.get());
    };
    // Spelled out even though it holds plain values: the comparison below is between whole
    // attribute dictionaries, and the text read back carries a paragraph style.
    auto left = paragraph(NSLeftTextAlignment, 0, 0, 0, 0, 0, {});
    struct Piece {
        const char *name;
        const char *text;
        std::function<void(NSMutableDictionary *)> set;
    };
    // One piece per attribute, joined into one string, so each change of style also tests that the
    // writer ends the previous one. The special characters include the backslash and braces, which
    // are RTF syntax and must be escaped.
    const Piece pieces[] = {
        {"plain", "plain ", [](NSMutableDictionary *) {}},
        {"bold", "bold ",
         [](NSMutableDictionary *d) {
             d->setObject(NSFont::fontWithName(ns("Helvetica"), 12, NSBoldFontMask), NSFontAttributeName);
         }},
        {"bold italic", "both ",
         [](NSMutableDictionary *d) {
             d->setObject(NSFont::fontWithName(ns("Times New Roman"), 18, NSBoldFontMask | NSItalicFontMask),
                          NSFontAttributeName);
         }},
        {"half point size", "small ",
         [](NSMutableDictionary *d) { d->setObject(NSFont::fontWithName(ns("Courier"), 9.5), NSFontAttributeName); }},
        {"underline", "under ",
         [](NSMutableDictionary *d) { d->setObject(NSNumber::numberWithInteger(1), NSUnderlineStyleAttributeName); }},
        {"strike", "struck ",
         [](NSMutableDictionary *d) {
             d->setObject(NSNumber::numberWithInteger(1), NSStrikethroughStyleAttributeName);
         }},
        {"colours", "colour ",
         [](NSMutableDictionary *d) {
             d->setObject(NSColor::colorWithCalibratedRed(1, 0.5, 0, 1), NSForegroundColorAttributeName);
             d->setObject(NSColor::colorWithCalibratedRed(0, 0, 0.2, 1), NSBackgroundColorAttributeName);
         }},
        {"subscript", "sub",
         [](NSMutableDictionary *d) { d->setObject(NSNumber::numberWithInteger(-1), NSSuperscriptAttributeName); }},
        {"special characters", "\\ {braces}\ttab\u00a0nbsp\u2028line ", [](NSMutableDictionary *) {}},
        {"unicode", "caf\u00e9 \u20ac \u65e5\u672c \U0001F600 \u0416", [](NSMutableDictionary *) {}},
    };
    auto s = NSMutableAttributedString::make();
    for (const Piece &p : pieces) {
        auto d = rt::retained(NSMutableDictionary::dictionary());
        // The defaults go in first and the piece's own settings after them, so a piece that sets a
        // font replaces the base font.
        d->setObject(base, NSFontAttributeName);
        d->setObject(left.get(), NSParagraphStyleAttributeName);
        p.set(d.get());
        s->appendUnits(ns(p.text)->units(), d.get());
    }
    // Paragraphs, each with its own style.
    const rt::Owned<NSParagraphStyle *> styles[] = {
        paragraph(NSCenterTextAlignment, 0, 0, 0, 6, 12, {}),
        paragraph(NSRightTextAlignment, 36, 18, -72, 0, 0, {}),
        paragraph(NSJustifiedTextAlignment, 10.5, 30, 0, 0, 3.25, {}),
        paragraph(NSLeftTextAlignment, 0, 0, 0, 0, 0,
                  {{NSLeftTabStopType, 36},
                   {NSRightTabStopType, 144},
                   {NSCenterTabStopType, 200},
                   {NSDecimalTabStopType, 300}}),
    };
    // The odd measures are whole numbers of twips, so they can be kept exactly: 10.5 points are
    // 210 and 3.25 points are 65. The third style also has its first line at 30, which is 19.5
    // points or 390 twips past its head indent.
    for (const auto &style : styles) {
        auto d = rt::retained(NSMutableDictionary::dictionary());
        d->setObject(base, NSFontAttributeName);
        d->setObject(style.get(), NSParagraphStyleAttributeName);
        // The tab in the text makes the paragraph use its tab stops as well as carry them.
        s->appendUnits(u"\nparagraph\tstyled", d.get());
    }
    // The newline before each paragraph belongs to the one it ends.
    NSData *rtf = s->RTFFromRange(NSMakeRange(0, s->length()), nullptr);
    auto back = readRTF(bytes(rtf));
    ASSERT_TRUE(back);
    // Checked before the attributes, because the loop below uses one index for both strings.
    EXPECT_EQ(str(back->string()), str(s->string()));
    // Attribute by attribute, character by character, except where a newline
    // took the style of the paragraph it ends.
    for (NSUInteger i = 0; i < s->length(); ++i) {
        NSDictionary *want = s->attributesAtIndex(i, nullptr);
        NSDictionary *got = back->attributesAtIndex(i, nullptr);
        // The newline was appended with the style of the paragraph after it, while RTF gives it
        // the style of the paragraph it closes, so the two differ by design.
        if (s->string()->characterAtIndex(i) == u'\n') continue;
        ASSERT_TRUE(want->isEqual(got)) << "at " << i << ": " << str(want->description()) << " vs "
                                        << str(got->description());
    }
    // Looks at the written bytes themselves, since a round trip alone would not show which
    // fallback other readers will see.
    const std::string text(static_cast<const char *>(rtf->bytes()), rtf->length());
    // Unicode as \uN with a Windows Latin 1 fallback, '?' where there is none.
    EXPECT_NE(text.find("\\u8364\\'80"), std::string::npos);
    EXPECT_NE(text.find("\\u233\\'e9"), std::string::npos);
    // A character above U+FFFF is written as two signed 16-bit numbers, one for each surrogate. 3f
    // is the question mark, given once for each half.
    EXPECT_NE(text.find("\\u-10179\\'3f\\u-8704\\'3f"), std::string::npos);
}

TEST_F(RichText, WriterPlainRTFCarriesPictures) {
    auto attachment = rt::owned(NSTextAttachment::alloc()->initWithFileName(ns("dot.png"), data(png(6, 4, Qt::red))));
    // The display size differs from the 6 by 4 pixels on purpose, so that mixing up the two shows.
    // At 20 twips to the point, 30 by 20 points become the goals 600 and 400.
    attachment->setDisplaySize(NSMakeSize(30, 20));
    auto s = rt::owned(NSMutableAttributedString::alloc()->initWithString(ns("pic: \uFFFC end")));
    // The attachment belongs to the U+FFFC character, which stands at index 5, after the five
    // characters of "pic: ".
    static_cast<NSMutableAttributedString *>(s.get())->addAttribute(NSAttachmentAttributeName, attachment.get(),
                                                                    NSMakeRange(5, 1));
    NSData *rtf = s->RTFFromRange(NSMakeRange(0, s->length()), nullptr);
    const QByteArray text = bytes(rtf);
    // A single RTF file has no folder for attachments, so the picture has to be embedded in the
    // text.
    EXPECT_TRUE(text.contains("{\\pict\\pngblip")) << text.toStdString();
    EXPECT_TRUE(text.contains("\\picwgoal600\\pichgoal400"));
    auto back = readRTF(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(str(back->string()), "pic: \uFFFC end");
    auto *a = attr<NSTextAttachment>(back.get(), NSAttachmentAttributeName, 5);
    ASSERT_TRUE(a);
    const QImage image = QImage::fromData(bytes(a->contents()));
    // The pixel size and the display size must both survive, each on its own path.
    EXPECT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(a->displaySize().width, 30);
    EXPECT_EQ(a->displaySize().height, 20);
}

TEST_F(RichText, ReaderPictures) {
    // RTF carries picture data either as hex digits or as raw bytes after \bin. The two test
    // pictures have different sizes, so a mix-up would be noticed.
    const QByteArray hex = png(3, 2, Qt::blue).toHex();
    const QByteArray raw = png(5, 5, Qt::green);
    struct Case {
        const char *name;
        QByteArray rtf;
        QSize size; // of the picture read; empty: none
    } cases[] = {
        {"hex png", "{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2 " + hex + "}b}", QSize(3, 2)},
        {"hex split over lines", "{\\rtf1 a{\\pict\\pngblip\n" + hex.left(10) + "\n" + hex.mid(10) + "}b}",
         QSize(3, 2)},
        {"binary", "{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(raw.size()) + " " + raw + "}b}", QSize(5, 5)},
        {"in shppict", "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + hex + "}}{\\nonshppict{\\pict\\wmetafile8 00}}b}",
         QSize(3, 2)},
        {"metafile dropped", "{\\rtf1 a{\\pict\\wmetafile8 0102}b}", QSize()},
        {"garbage data", "{\\rtf1 a{\\pict\\pngblip 0123456789abcdef}b}", QSize()},
    };
    // \bin must be followed by exactly the number of bytes it names, since raw data may contain
    // braces or backslashes. In the split case the line end falls after 10 hex digits, between two
    // bytes, and must be skipped. The \shppict case has a second version of the picture in
    // \nonshppict, and only one may come through.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = readRTF(c.rtf);
        ASSERT_TRUE(s);
        if (c.size.isEmpty()) {
            // A picture that cannot be used leaves nothing behind, not even a placeholder
            // character: the text is just "ab".
            EXPECT_EQ(str(s->string()), "ab");
            continue;
        }
        // One placeholder between the letters, so the picture is at index 1.
        ASSERT_EQ(str(s->string()), "a\uFFFCb");
        auto *a = attr<NSTextAttachment>(s.get(), NSAttachmentAttributeName, 1);
        ASSERT_TRUE(a);
        EXPECT_EQ(QImage::fromData(bytes(a->contents())).size(), c.size);
    }
}

TEST_F(RichText, ReadsRTFDPackageWithPicture) {
    NSDictionary *attributes = nullptr;
    auto s = readPath(fixture("sample.rtfd"), &attributes);
    ASSERT_TRUE(s);
    // The type tells a package apart from a single file, which reports NSRTF.
    EXPECT_EQ(str(static_cast<NSString *>(attributes->objectForKey(NSDocumentTypeDocumentAttribute))), "NSRTFD");
    EXPECT_EQ(str(s->string()), "A picture:\n\uFFFC\nand text after it.");
    const NSUInteger at = indexOf(s.get(), "\uFFFC");
    auto *a = attr<NSTextAttachment>(s.get(), NSAttachmentAttributeName, at);
    ASSERT_TRUE(a);
    EXPECT_EQ(str(a->fileName()), "blue.png");
    QFile file(fixture("sample.rtfd/blue.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The contents must be the file's own bytes, not a picture decoded and encoded again.
    EXPECT_EQ(bytes(a->contents()), file.readAll());
    // Twips again, 20 to the point: 480 / 20 = 24.
    EXPECT_EQ(a->displaySize().width, 24); // \width480 twips
    EXPECT_EQ(a->displaySize().height, 16);
}

TEST_F(RichText, WritesRTFDPackagesAtomically) {
    const QString package = path("Doc.rtfd");
    // Writes a string with one attachment to the same package each time, so that the second call
    // has to replace what the first one made.
    auto write = [&](const char *text, const QByteArray &picture, const char *name) {
        auto attachment = rt::owned(NSTextAttachment::alloc()->initWithFileName(ns(name), data(picture)));
        auto s = rt::owned(NSMutableAttributedString::alloc()->initWithString(ns(text)));
        auto *m = static_cast<NSMutableAttributedString *>(s.get());
        // Looks up the placeholder, so the texts may place it anywhere, but each must contain one.
        m->addAttribute(NSAttachmentAttributeName, attachment.get(),
                        NSMakeRange(m->string()->rangeOfString(ns("\uFFFC")).location, 1));
        return m->writeRTFDToFile(ns(package), YES);
    };
    ASSERT_TRUE(write("first \uFFFC", png(4, 4, Qt::red), "red.png"));
    EXPECT_EQ(xtest::modeOf(package.toStdString()), 0755u); // not the temporary folder's 0700
    EXPECT_TRUE(QFile::exists(package + "/TXT.rtf"));
    EXPECT_TRUE(QFile::exists(package + "/red.png"));
    QFile txt(package + "/TXT.rtf");
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // The text refers to the attachment by its file name inside the package, which ties the two
    // files together.
    EXPECT_TRUE(txt.readAll().contains("\\NeXTGraphic red.png"));
    txt.close();

    // Replaced whole: the old attachment goes, nothing is left beside it.
    ASSERT_TRUE(write("second \uFFFC", png(2, 2, Qt::green), "../green.png"));
    EXPECT_FALSE(QFile::exists(package + "/red.png"));
    // The second name begins with "../". Used as given, it would put the picture next to the
    // package and not in it.
    EXPECT_FALSE(QFile::exists(path("green.png")));
    // Hidden entries are listed as well, so a temporary folder left over from the atomic write
    // would be found even if its name began with a dot.
    const QStringList names = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(names, QStringList{"Doc.rtfd"});

    auto back = readPath(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(str(back->string()), "second \uFFFC");
    // "second " has seven characters, so the placeholder is at index 7.
    auto *a = attr<NSTextAttachment>(back.get(), NSAttachmentAttributeName, 7);
    ASSERT_TRUE(a);
    EXPECT_EQ(str(a->fileName()), "green.png"); // the name kept inside the package
    EXPECT_EQ(QImage::fromData(bytes(a->contents())).pixelColor(0, 0), QColor(Qt::green));

    // A plain RTF file, atomically over an existing one, keeps its mode.
    const QString file = path("plain.rtf");
    // A mode of 0600 is narrower than a new file would normally get, so it shows whether the
    // replacement took over the old file's permissions.
    xtest::writeFile(file.toStdString(), "old", 0600);
    auto s = rt::owned(NSAttributedString::alloc()->initWithString(ns("new text")));
    ASSERT_TRUE(s->writeRTFDToFile(ns(file), YES));
    EXPECT_EQ(xtest::modeOf(file.toStdString()) & 0777, 0600u);
    EXPECT_EQ(str(readPath(file)->string()), "new text");
    // Not atomically, into a new package.
    ASSERT_TRUE(s->writeRTFDToFile(ns(path("Direct.rtfd")), NO));
    // The direct way has to create the package folder itself and must give the same text as the
    // atomic one.
    EXPECT_EQ(str(readPath(path("Direct.rtfd"))->string()), "new text");
}

TEST_F(RichText, ReadsFilesByKind) {
    // Writes the content under the given name and returns the full path, ready for readPath.
    auto put = [&](const char *name, const QByteArray &content) {
        xtest::writeFile(dir_.file(name), content.toStdString());
        return path(name);
    };
    struct Case {
        const char *name;
        QByteArray content;
        const char *type;
        const char *text;
    } cases[] = {
        {"a.txt", "caf\xc3\xa9\nline", "NSPlainText", "caf\u00e9\nline"},
        {"b.txt", "caf\x8e", "NSPlainText", "caf\u00e9"}, // not UTF-8: Mac Roman
        {"c.txt", "\xef\xbb\xbfwith mark", "NSPlainText", "with mark"},
        {"d.txt", QByteArray("\xff\xfeh\0i\0", 6), "NSPlainText", "hi"},
        {"e.rtf", "{\\rtf1 {\\b rich}}", "NSRTF", "rich"},
        {"f.txt", "{\\rtf1 rtf whatever the name}", "NSRTF", "rtf whatever the name"},
    };
    // The content decides, not the extension: f.txt holds RTF and is read as such. A lone 8e byte
    // is not valid UTF-8, so b.txt is taken as Mac Roman. The UTF-16 sample needs its length of 6
    // stated, two bytes of mark and two for each letter, because its NUL bytes would end a C
    // string early.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NSDictionary *attributes = nullptr;
        auto s = readPath(put(c.name, c.content), &attributes);
        ASSERT_TRUE(s);
        EXPECT_EQ(str(s->string()), c.text);
        EXPECT_EQ(str(static_cast<NSString *>(attributes->objectForKey(NSDocumentTypeDocumentAttribute))), c.type);
    }
    auto fromFixture = readPath(fixture("sample.rtf"));
    ASSERT_TRUE(fromFixture);
    // Searches for one sentence, since the sample has more text than this.
    EXPECT_NE(str(fromFixture->string()).find("Caf\u00e9 au lait costs 3\u20ac."), std::string::npos);

    // Refused: missing, a folder without TXT.rtf, a FIFO (opened without blocking), a device.
    ASSERT_TRUE(QDir(folder()).mkdir("Empty.rtfd"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that opens it the usual way would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.rtf")).constData(), 0600), 0);
    // /dev/zero never ends, so it has to be turned down by its kind and not by reading it through.
    for (const QString &p : {path("missing.rtf"), path("Empty.rtfd"), path("pipe.rtf"), QString("/dev/zero")}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(readPath(p));
    }
}

// Hostile input: refused or read in part, never a crash, never a read
// outside the package.
TEST_F(RichText, HostileRTF) {
    const QString package = path("Evil.rtfd");
    ASSERT_TRUE(QDir().mkpath(package + "/sub"));
    // A perfectly good picture, so when it does not appear, the reason is where it lies and not
    // what it contains.
    const QByteArray secret = png(2, 2, Qt::magenta);
    // One copy lies outside the package and one in a folder inside it; the second is used at the
    // end as the case that must work.
    for (const QString &p : {path("secret.png"), package + "/sub/inner.png"})
        xtest::writeFile(p.toStdString(), secret.toStdString());
    // A plain name within the package whose target lies outside, so checking the name alone is not
    // enough.
    ASSERT_EQ(symlink(QFile::encodeName(path("secret.png")).constData(),
                      QFile::encodeName(package + "/link.png").constData()),
              0);
    // The link target ".." is taken from the package folder, so "up/secret.png" leads to the
    // picture beside the package without a ".." in the reference.
    ASSERT_EQ(symlink("..", QFile::encodeName(package + "/up").constData()), 0);
    // The form RTFD uses for an attachment: a group with the file name and size, followed by \'ac
    // as the character that stands for it. Both the group and that character have to vanish when
    // the file is not accepted.
    auto reference = [](const char *name) {
        return QByteArray("{{\\NeXTGraphic ") + name + " \\width100 \\height100}\\'ac}";
    };
    // readable says whether a string comes back at all, not whether the reference was followed. Of
    // these cases only the 100000 nested groups are refused outright.
    struct Case {
        const char *name;
        QByteArray rtf;
        bool readable;
    } cases[] = {
        {"parent", "{\\rtf1 x" + reference("../secret.png") + "y}", true},
        {"absolute", "{\\rtf1 x" + reference(QFile::encodeName(path("secret.png")).constData()) + "y}", true},
        {"link out", "{\\rtf1 x" + reference("link.png") + "y}", true},
        {"through a linked folder", "{\\rtf1 x" + reference("up/secret.png") + "y}", true},
        {"dot segments", "{\\rtf1 x" + reference("sub/../../secret.png") + "y}", true},
        {"deep nesting", "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}", false},
        {"huge bin", "{\\rtf1 x{\\pict\\pngblip\\bin999999999999 abc}y}", true},
        {"negative bin", "{\\rtf1 x{\\bin-5 }y}", true},
        {"bad unicode", "{\\rtf1 x\\u99999999?\\u-99999?y}", true},
        {"lone surrogates", "{\\rtf1 x\\u-10179?y\\u-8704?}", true},
        {"truncated hex", "{\\rtf1 x\\'", true},
        {"truncated word", "{\\rtf1 x\\", true},
        {"unclosed groups", "{\\rtf1 x{\\b y{\\i z", true},
        {"stray closing", "{\\rtf1 x}}}}y", true},
        {"long word", "{\\rtf1 x\\" + QByteArray(5000, 'a') + "99999999999999999999 y}", true},
        {"huge uc", "{\\rtf1 \\uc999999999\\u8364 abc}", true},
        {"font numbers", "{\\rtf1{\\fonttbl{\\f2147483647 A;}{\\f-5 B;}}\\f2147483647 x}", true},
        {"many tabs", "{\\rtf1 " + QByteArray("\\tx720").repeated(10000) + " x}", true},
        {"huge picture claims", "{\\rtf1 x{\\pict\\pngblip\\picw100000000\\pich100000000\\picscalex99999 00}y}", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same TXT.rtf, so the links and pictures around it stay in place
        // for all of them.
        xtest::writeFile((package + "/TXT.rtf").toStdString(), c.rtf.toStdString());
        auto s = readPath(package);
        EXPECT_EQ(bool(s), c.readable);
        if (!s) continue;
        // Each character is checked for an attachment, and the text for a leftover placeholder,
        // since either one could exist without the other.
        for (NSUInteger i = 0; i < s->length(); ++i)
            EXPECT_FALSE(s->attributeAtIndex(NSAttachmentAttributeName, i, nullptr)) << "read outside the package";
        EXPECT_EQ(s->string()->rangeOfString(ns("\uFFFC")).location, NSUInteger(NSNotFound));
    }
    // The same reference inside the package is read.
    xtest::writeFile((package + "/TXT.rtf").toStdString(),
                     ("{\\rtf1 x" + reference("sub/inner.png") + "y}").toStdString());
    // Shows that the references above are well formed: with the same syntax and a path that stays
    // inside, the picture is found.
    auto inside = readPath(package);
    ASSERT_TRUE(inside);
    EXPECT_EQ(str(inside->string()), "x\uFFFCy");
    // Bad \u values become the replacement character; lone surrogates too.
    auto bad = readRTF("{\\rtf1 x\\u99999999?\\u-10179?y}");
    ASSERT_TRUE(bad);
    // 99999999 does not fit into 16 bits, and -10179 is the first half of a pair with no second
    // half. Each gives one U+FFFD, and the question marks are skipped as fallbacks.
    EXPECT_EQ(str(bad->string()), "x\uFFFD\uFFFDy");
    // Characters that would start paragraphs or frames behind the reader's back.
    auto controls = readRTF("{\\rtf1 a\\u10?b\\u13?c\\u8233?d\\u-560?e}");
    ASSERT_TRUE(controls);
    // Line feed and carriage return (10 and 13) are dropped. The paragraph separator, 8233,
    // becomes the line separator U+2028. -560 is 65536 - 560 = 64976, U+FDD0, a noncharacter that
    // Qt's text documents use to mark frames, so it is replaced.
    EXPECT_EQ(str(controls->string()), "abc\u2028d\uFFFDe");
}

TEST_F(RichText, MutableAttributedStringEdits) {
    // Kept in a variable because the checks below compare the pointer itself, not just the look of
    // the font.
    auto bold = NSFont::fontWithName(ns("Helvetica"), 12, NSBoldFontMask);
    auto s = rt::owned(NSMutableAttributedString::alloc()->initWithString(ns("hello world")));
    auto *m = static_cast<NSMutableAttributedString *>(s.get());
    m->addAttribute(NSFontAttributeName, bold, NSMakeRange(0, 5));
    NSRange r;
    m->attributesAtIndex(2, &r);
    // The range reported is that of the whole run around the index, here the five bold characters.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(0, 5)));
    m->attributesAtIndex(7, &r);
    // The remaining run starts at 5 and covers the other 6 of the 11 characters.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(5, 6)));
    // Inserted text takes the attributes of the character before it.
    m->replaceCharactersInRange(NSMakeRange(5, 0), ns("!!"));
    EXPECT_EQ(str(m->string()), "hello!! world");
    EXPECT_EQ(m->attributeAtIndex(NSFontAttributeName, 6, &r), bold);
    // The two new characters follow index 4, which is bold, so the bold run grows from 5 to 7.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(0, 7)));
    // Adding the same attribute joins the runs.
    m->addAttribute(NSFontAttributeName, bold, NSMakeRange(7, 6));
    m->attributesAtIndex(0, &r);
    // 7 + 6 = 13, the whole string: neighbouring runs with equal attributes must be reported as
    // one.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(0, 13)));
    m->removeAttribute(NSFontAttributeName, NSMakeRange(3, 2));
    EXPECT_EQ(m->attributeAtIndex(NSFontAttributeName, 3, &r), nullptr);
    // Taking the font from the middle splits the run into three: 0 to 3, 3 to 5 and 5 to 13.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(3, 2)));
    m->deleteCharactersInRange(NSMakeRange(0, 3));
    EXPECT_EQ(str(m->string()), "lo!! world");
    EXPECT_EQ(m->attributeAtIndex(NSFontAttributeName, 0, &r), nullptr);
    // Deleting the first three characters moves the stretch without a font to the front, and its
    // length of 2 stays the same.
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(0, 2)));
    auto tail = rt::retained(m->attributedSubstringFromRange(NSMakeRange(2, 8)));
    EXPECT_EQ(str(tail->string()), "!! world");
    // Index 0 of the substring is index 2 of the source, where the bold text begins, so attributes
    // are shifted along with the text.
    EXPECT_EQ(tail->attributeAtIndex(NSFontAttributeName, 0, nullptr), bold);
    // Source and target are the same object, so the text to add has to be settled before the
    // string starts to grow.
    m->appendAttributedString(m); // itself
    EXPECT_EQ(str(m->string()), "lo!! worldlo!! world");
    // 10 characters became 20, and the second half must match the first in attributes as well as
    // in text.
    EXPECT_TRUE(m->attributedSubstringFromRange(NSMakeRange(10, 10))
                    ->isEqualToAttributedString(m->attributedSubstringFromRange(NSMakeRange(0, 10))));
    // Outside the string: NSRangeException, the string unchanged.
    EXPECT_THROW(m->attributesAtIndex(20, nullptr), rt::Raised);
    // The range starts inside the string but ends at 19 + 2 = 21, one past its end.
    EXPECT_THROW(m->replaceCharactersInRange(NSMakeRange(19, 2), ns("x")), rt::Raised);
    // The sum of location and length wraps round to 1 here, so a check that just adds the two
    // would let it pass.
    EXPECT_THROW(m->attributedSubstringFromRange(NSMakeRange(NSUInteger(-1), 2)), rt::Raised);
    EXPECT_EQ(m->length(), 20u);
}

// pandoc writes RTF from Markdown; the reader must give its text and styles.
TEST_F(RichText, ReadsPandocRTF) {
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    // A missing tool fails the test and does not skip it, so the cross-check cannot drop out
    // unnoticed.
    ASSERT_FALSE(pandoc.isEmpty()) << "pandoc is missing (scripts/setup.sh installs it)";
    QProcess p;
    // -s asks for a complete document. Without it pandoc writes a fragment with no RTF header,
    // which the reader would refuse.
    p.start(pandoc, {"-s", "-f", "markdown", "-t", "rtf"});
    p.write("# Read Me\n\nInstall **Sample** on *your* disk with `setup`.\n\n"
            "Caf\xc3\xa9 costs 3 \xe2\x82\xac \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac.\n\n- first\n- second\n");
    // Marks the end of the input; pandoc waits for that before it writes anything.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(xtest::kPatienceMs));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    auto s = readRTF(p.readAllStandardOutput());
    ASSERT_TRUE(s);
    std::string text = str(s->string());
    // Line ends after the last paragraph are not part of what is compared, so they are trimmed
    // first.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    EXPECT_EQ(text, "Read Me\nInstall Sample on your disk with setup.\nCaf\u00e9 costs 3 \u20ac \u2014 \u65e5\u672c.\n"
                    "\u2022\tfirst\n\u2022\tsecond");
    NSFont *title = fontAt(s.get(), 0);
    EXPECT_TRUE(title->isBold());
    // 12 points is the size used when the RTF names none, so a heading has to be above it.
    EXPECT_GT(title->pointSize(), 12);
    EXPECT_TRUE(fontAt(s.get(), indexOf(s.get(), "Sample"))->isBold());
    // The words between the bold and the italic text, to see that the bold ends where its group
    // does.
    EXPECT_FALSE(fontAt(s.get(), indexOf(s.get(), " on "))->isBold());
    EXPECT_TRUE(fontAt(s.get(), indexOf(s.get(), "your"))->isItalic());
    EXPECT_EQ(str(fontAt(s.get(), indexOf(s.get(), "setup"))->fontName()), "Courier");
    EXPECT_EQ(str(fontAt(s.get(), indexOf(s.get(), "Install"))->fontName()), "Helvetica");
    NSParagraphStyle *item = styleAt(s.get(), indexOf(s.get(), "first"));
    // A hanging bullet: the first line starts at 0 with the bullet and a tab, and the lines after
    // it are set in by 18 points.
    EXPECT_EQ(item->headIndent(), 18);
    EXPECT_EQ(item->firstLineHeadIndent(), 0);
}

// unrtf reads the RTF the writer makes; it must give the same text.
TEST_F(RichText, UnrtfReadsOurRTF) {
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    ASSERT_FALSE(unrtf.isEmpty()) << "unrtf is missing (scripts/setup.sh installs it)";
    auto s = readPath(fixture("sample.rtf"));
    ASSERT_TRUE(s);
    const QString file = path("ours.rtf");
    // Starts from the sample file and not from a made-up string, so unrtf sees whatever styles a
    // real document brings along.
    ASSERT_TRUE(s->writeRTFDToFile(ns(file), NO));
    // unrtf's text output knows no \uN (it prints the fallback); its HTML
    // output has them all. Compared as text, runs of white space as one.
    QProcess p;
    p.start(unrtf, {"--html", file});
    ASSERT_TRUE(p.waitForFinished(xtest::kPatienceMs));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Loading the page into a text document strips the tags and decodes the entities, which leaves
    // plain text to compare.
    QTextDocument html;
    html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
    // Brings both sides to the same form: no-break spaces become ordinary ones, and simplified()
    // trims the ends and turns each run of spaces, tabs and line ends into one space. "a\n\n b"
    // and "a b" compare as equal.
    auto words = [](QString text) {
        text.replace(QChar(0x00A0), u' ');
        return text.simplified().toStdString();
    };
    EXPECT_EQ(words(html.toPlainText()), words(QString::fromStdU16String(s->string()->units())));
}

// The sample document laid out and painted, kept for a person to look at.
TEST_F(RichText, RendersDocumentForInspection) {
    auto s = readPath(fixture("sample.rtf"));
    ASSERT_TRUE(s);
    auto picture = readPath(fixture("sample.rtfd"));
    ASSERT_TRUE(picture);
    // The string that was read is not to be edited, so the picture's text is appended to a mutable
    // copy.
    auto all = rt::mutableCopyAs<NSMutableAttributedString>(s.get());
    // A line end in between keeps the second document from running on in the last paragraph of the
    // first.
    all->appendAttributedString(rt::owned(NSAttributedString::alloc()->initWithString(ns("\n"))).get());
    all->appendAttributedString(picture.get());
    QTextDocument doc;
    XRichText::toDocument(all.get(), doc);
    // The width has to be set before the size is asked for, because the height depends on where
    // the lines wrap.
    doc.setTextWidth(480);
    // 480 points of text plus a margin of 10 on each side make 500, and the height gets the same
    // 20 extra.
    QImage image(QSize(500, int(doc.size().height()) + 20), QImage::Format_RGB32);
    // A new QImage has undefined contents, and stray pixels could be taken for the colours
    // searched for below.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved and its pixels are read.
        QPainter painter(&image);
        painter.translate(10, 10);
        doc.drawContents(&painter);
    }
    // mkpath also succeeds when the folder is already there, so the test can be run again.
    ASSERT_TRUE(QDir().mkpath(X_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(X_ARTIFACT_DIR "/rtf-sample.png"));
    // Something was drawn in red (the red word) and in the picture's blue.
    bool red = false, blue = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are loose because the edges of smoothed letters blend with the white
            // background, and few pixels may have the full red.
            red = red || (c.red() > 150 && c.green() < 80 && c.blue() < 80);
            // The picture is a flat area, so at least one pixel must have its exact colour.
            blue = blue || c == QColor(30, 60, 200);
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
}

} // namespace
