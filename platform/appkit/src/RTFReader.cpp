// The RTF reader: a single pass over the bytes that keeps a stack of group
// states and writes runs of text, paragraphs and pictures into a Qt text
// document. Everything it keeps is bounded by the limits in XRichText.h.
#include "RichText.h"
#include "RichTextSupport.h"

#include <CoreFoundation/CFString.h>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <vector>

namespace richtext {
namespace {

// Past this many runs of differently formatted text, further format changes
// are ignored (the text is kept): each run costs the document a fragment.
constexpr int kMaxRuns = 100000;

// What the bytes of a group mean. A nested group inherits its parent's destination, and nothing
// inside a Skip group changes it, so the skipping lasts until that group closes.
enum class Dest { Text, Skip, FontTable, ColorTable, Pict, Attachment };

// Colours and fonts are kept as table numbers and resolved in formatOf, so the tables may change
// without touching this state. The default size of 24 half-points is 12 points.
struct CharState {
    int font = -1; // -1: the default font
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int foreground = 0, background = 0; // colour table index; 0 = automatic
    int vertical = 0;                   // 1 superscript, -1 subscript
    bool operator==(const CharState &) const = default;
};

// Applied to a block when its paragraph ends, not when the control words are read.
struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
    QList<QTextOption::Tab> tabs;
    // The kind of the next tab stop, set by \tqr, \tqc or \tqdec and used up by the \tx or \tb
    // that follows.
    QTextOption::TabType nextTab = QTextOption::LeftTab;
};

// An opening brace pushes a copy and a closing brace drops it, which is how formatting changed
// inside a group ends with the group.
struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    bool star = false; // \* seen: the group is skipped unless it is a known destination
};

struct Font {
    QString name;
    int charset = -1;
};

// Gathered while the destination is Pict and turned into an image by insertPicture when the group
// closes.
struct Picture {
    enum Kind { None, Png, Jpeg, Other } kind = None;
    QByteArray data;
    // The first hexadecimal digit of a byte whose second has not arrived, or -1.
    int nibble = -1;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
};

struct AttachmentRef {
    QString name;
    int width = 0, height = 0; // twips
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHex accepts; others give a meaningless number.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Destinations read as text would only add noise; they are skipped whole.
bool isSkippedDestination(const QByteArray &w) {
    // The instruction of a field is listed but its result is not, so a field shows its result as
    // plain text. Skipping "nonshppict" avoids a second copy of a picture given under "shppict".
    static const QSet<QByteArray> names = {
        "stylesheet",
        "info",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "filetbl",
        "pgdsctbl",
        "fldinst",
        "nonshppict",
        "objdata",
        "txe",
        "comment",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "doccomm",
        "xe",
        "tc",
        "bkmkstart",
        "bkmkend",
        "annotation",
        "atnid",
        "atnauthor",
        "private",
        "generator",
        "userprops",
        "ftnsep",
        "ftnsepc",
        "aftnsep",
        "aftnsepc",
    };
    return names.contains(w);
}

// Control words that stand for one character.
char16_t namedCharacter(const QByteArray &w) {
    // Table cells end in a tab and controlWord ends a paragraph at each row, so a table comes out
    // as tab-separated lines.
    static const QHash<QByteArray, char16_t> named = {
        {"tab", u'\t'},      {"line", 0x2028},    {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},
        {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005}, {"cell", u'\t'},       {"nestcell", u'\t'},
    };
    // Zero means that the word names no character.
    return named.value(w, 0);
}

// run() walks the input and hands each piece to textByte, controlWord or controlSymbol, which act
// by the destination of the top group. Text passes through two buffers: raw bytes gather in bytes_
// until flushBytes decodes them, and decoded text gathers in run_ until flushRun writes it in one
// format. A change of encoding, format or position must flush what came before it, bytes first, or
// text lands in the wrong place or style.
class Reader {
  public:
    // The input and the document are held by reference and must outlive the reader.
    Reader(const QByteArray &in, QTextDocument &doc, const QString &dir)
        : in_(in), doc_(doc), cursor_(&doc), dir_(dir) {}

    bool run();
    const QString &error() const { return error_; }

  private:
    // Input.
    const QByteArray &in_;
    qsizetype pos_ = 0;

    // Output.
    QTextDocument &doc_;
    QTextCursor cursor_;
    QString dir_;
    QString run_;
    QByteArray bytes_; // text bytes not yet decoded, in bytesEncoding_
    uint32_t bytesEncoding_ = kCFStringEncodingWindowsLatin1;
    QTextCharFormat runFormat_;
    CharState runState_; // what runFormat_ was made of
    // The value of tables_ when runFormat_ was made. The same CharState can mean another format
    // once a table has changed.
    int runTables_ = 0;
    bool haveRunState_ = false;
    int tables_ = 0; // changes of the font and colour tables and \deff
    // Set when the character state may differ from runState_; appendDecoded compares the two at
    // the next text, so changes with no text between them cost nothing.
    bool formatDirty_ = true;
    int runs_ = 0;
    // Starts at 1 because an empty document already has one block.
    int paragraphs_ = 1;
    int pictures_ = 0;
    // Bytes of picture and attachment data kept in the document so far, measured against
    // kMaxEmbeddedBytes.
    qsizetype embedded_ = 0;
    // Pixels charged against kMaxDecodedPixels so far, over all images.
    qsizetype pixels_ = 0;
    QString error_;

    // State.
    std::vector<Group> stack_;
    uint32_t codePage_ = kCFStringEncodingWindowsLatin1;
    int defaultFont_ = 0;
    // Packed in order of definition; fontIndex_ leads from a font number to its place here.
    std::vector<Font> fonts_;
    std::vector<int> fontIndex_; // font number -> fonts_ position, sparse
    int currentFont_ = -1;       // the font table entry being read
    std::vector<QColor> colors_;
    // Components of the colour being read; -1 means not given.
    int red_ = -1, green_ = -1, blue_ = -1;
    Picture pict_;
    AttachmentRef attachment_;
    int skipChars_ = 0;            // fallback characters after \u still to skip
    bool dropPlaceholder_ = false; // the character after an attachment group stands for it

    Group &top() { return stack_.back(); }

    // Returns false so that callers can report and stop in one statement. run() ends its loop on
    // it.
    bool fail(const char *why) {
        error_ = QString::fromLatin1(why);
        return false;
    }

    // Null for a number the font table never defined, which callers treat as having no font
    // information.
    const Font *fontFor(int number) const {
        if (number < 0 || number >= int(fontIndex_.size()) || fontIndex_[number] < 0) return nullptr;
        return &fonts_[fontIndex_[number]];
    }
    int effectiveFont() const { return stack_.back().ch.font < 0 ? defaultFont_ : stack_.back().ch.font; }

    uint32_t textEncoding() const {
        // Charsets 0 and 1, an unset charset and one without a known encoding leave the choice to
        // the document's code page.
        if (const Font *f = fontFor(effectiveFont()); f && f->charset > 1) {
            uint32_t e = encodingOfCharset(f->charset);
            if (e != kCFStringEncodingInvalidId) return e;
        }
        return codePage_;
    }

    // Decodes with the encoding the bytes were read under, not the current one. Bytes are gathered
    // rather than decoded singly because a character may take several of them.
    void flushBytes() {
        if (bytes_.isEmpty()) return;
        QString text = decodeBytes(bytes_, bytesEncoding_);
        bytes_.clear();
        appendDecoded(text);
    }

    QTextCharFormat formatOf(const CharState &ch) const {
        QTextCharFormat f;
        if (const Font *font = fontFor(ch.font < 0 ? defaultFont_ : ch.font); font && !font->name.isEmpty())
            f.setFontFamilies(QStringList{font->name});
        f.setFontPointSize(ch.halfPoints / 2.0);
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        // Index 0 is automatic. An index past the table, or an entry that was left blank, likewise
        // sets no colour.
        if (ch.foreground > 0 && ch.foreground < int(colors_.size()) && colors_[ch.foreground].isValid())
            f.setForeground(colors_[ch.foreground]);
        if (ch.background > 0 && ch.background < int(colors_.size()) && colors_[ch.background].isValid())
            f.setBackground(colors_[ch.background]);
        if (ch.vertical > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (ch.vertical < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        return f;
    }

    // Text for the document in the current character format.
    void appendDecoded(const QString &text) {
        if (text.isEmpty()) return;
        if (dropPlaceholder_) {
            dropPlaceholder_ = false;
            // The flag is already cleared, so this recurses once at most. Any other first
            // character also uses the flag up and is kept.
            if (text.startsWith(QChar(0x00AC))) return appendDecoded(text.mid(1));
        }
        if (formatDirty_) {
            formatDirty_ = false;
            const CharState &ch = top().ch;
            // Comparing the small states first avoids building a QTextCharFormat when nothing has
            // changed.
            const bool changed = !haveRunState_ || !(ch == runState_) || tables_ != runTables_;
            // Past the limit a new format is still taken when run_ is empty, as no run has to be
            // split for it.
            if (changed && (runs_ < kMaxRuns || run_.isEmpty())) {
                QTextCharFormat f = formatOf(ch);
                // Different states can give equal formats, for instance two colour numbers that
                // are both undefined. The run then simply goes on.
                if (f != runFormat_) {
                    // Must come before runFormat_ is replaced, since the waiting text belongs to
                    // the old format.
                    flushRun();
                    runFormat_ = f;
                    ++runs_;
                }
                runState_ = ch;
                runTables_ = tables_;
                haveRunState_ = true;
            }
        }
        run_ += text;
    }

    // Pending bytes go first, to keep the characters in the order of the input.
    void appendText(const QString &text) {
        flushBytes();
        appendDecoded(text);
    }

    // Text as the document takes it: no control characters but the tab (a
    // newline would start a paragraph behind the reader's back), no frame
    // markers, no lone surrogates.
    static void repairText(QString &s) {
        // Compacts in place: out never passes i, so no unread character is overwritten.
        qsizetype out = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t u = s[i].unicode();
            if (u < 0x20 && u != u'\t') continue;
            QChar c = u == 0x2029                    ? QChar(QChar::LineSeparator)
                      : (u == 0xFDD0 || u == 0xFDD1) ? QChar(QChar::ReplacementCharacter)
                                                     : s[i];
            s[out++] = c;
        }
        s.truncate(out);
        for (qsizetype i = 0; i < s.size(); ++i) {
            QChar c = s[i];
            if (c.isHighSurrogate()) {
                if (i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                    ++i;
                    continue;
                }
                s[i] = QChar(QChar::ReplacementCharacter);
            } else if (c.isLowSurrogate()) {
                s[i] = QChar(QChar::ReplacementCharacter);
            }
        }
    }

    void flushRun() {
        if (run_.isEmpty()) return;
        repairText(run_);
        if (run_.isEmpty()) return;
        cursor_.insertText(run_, runFormat_);
        run_.clear();
    }

    // Decoded bytes are appended to run_, so the run has to be written second.
    void flushAll() {
        flushBytes();
        flushRun();
    }

    // Twips become points by dividing by 20: a left indent of 720 gives a margin of 36.
    QTextBlockFormat blockFormat() const {
        const ParaState &p = stack_.back().para;
        QTextBlockFormat f;
        f.setAlignment(p.alignment);
        f.setLeftMargin(p.left / 20.0);
        f.setRightMargin(p.right / 20.0);
        f.setTextIndent(p.first / 20.0);
        f.setTopMargin(p.before / 20.0);
        f.setBottomMargin(p.after / 20.0);
        if (!p.tabs.isEmpty()) f.setTabPositions(p.tabs);
        return f;
    }

    bool endParagraph() {
        flushAll();
        // The block just finished gets the settings in force at its end. The block inserted next
        // starts with the same format until its own end replaces it.
        cursor_.setBlockFormat(blockFormat());
        // Counts the block about to be inserted, so the limit is checked before the document
        // grows.
        if (++paragraphs_ > kMaxParagraphs) return fail("too many paragraphs");
        cursor_.insertBlock();
        return true;
    }

    void markDirty() { formatDirty_ = true; }

    bool pushGroup() {
        // Bounds memory, since each level holds a full copy of the state, tab stops included.
        if (int(stack_.size()) >= kMaxGroupDepth) return fail("groups nested too deeply");
        flushBytes();
        Group g = stack_.back();
        // The mark belongs to the group it was written in and is not inherited.
        g.star = false;
        stack_.push_back(std::move(g));
        // Fallback characters are not counted across a brace, in either direction.
        skipChars_ = 0;
        return true;
    }

    void popGroup();
    bool controlWord(const QByteArray &word, bool hasParam, int param);
    bool controlSymbol(char c);
    void textByte(char c);
    bool binary(qsizetype n);
    void insertPicture();
    void insertAttachment();
    void insertImage(const QImage &image, const QByteArray &data, double width, double height, const QString &name);
    bool decodeImage(const QByteArray &data, QImage &image);
};

void Reader::popGroup() {
    // The base entry has to stay, because top() and blockFormat() read the stack without checking
    // it.
    if (stack_.size() <= 1) return; // a stray closing brace
    // Must happen before the pop: appendDecoded takes the format from the top group, which is
    // still the one these bytes were written in.
    flushBytes();
    Group closed = stack_.back();
    stack_.pop_back();
    skipChars_ = 0;
    if (closed.dest == Dest::FontTable && stack_.back().dest != Dest::FontTable) currentFont_ = -1;
    // Compares with the parent because nested groups inherit the destination. Closing a group
    // inside a picture inserts nothing; closing the picture itself does so once. Fonts and
    // attachments follow the same rule.
    if (closed.dest == Dest::Pict && stack_.back().dest != Dest::Pict) insertPicture();
    if (closed.dest == Dest::Attachment && stack_.back().dest != Dest::Attachment) insertAttachment();
    // The parent's format is in force again. Nothing needs rebuilding if the closed group left it
    // as it was.
    if (!(closed.ch == stack_.back().ch)) markDirty();
}

// Takes one byte of content, whether plain or from an escape, and stores it as the top group's
// destination requires.
void Reader::textByte(char c) {
    Group &g = top();
    switch (g.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable: {
        // No entry is open: before the first \f, after the closing semicolon, or when the table is
        // full.
        if (currentFont_ < 0) return;
        if (c == ';') {
            Font &done = fonts_[fontIndex_[currentFont_]];
            done.name = done.name.trimmed();
            // Tells appendDecoded that a font number may now resolve to another name.
            ++tables_;
            currentFont_ = -1;
            return;
        }
        Font &f = fonts_[fontIndex_[currentFont_]];
        // Longer names are cut at 256 characters. Bytes are taken as Latin-1, with a question mark
        // for those that do not print.
        if (f.name.size() < 256) f.name += QChar(uchar(c)).isPrint() ? QChar(uchar(c)) : QChar(u'?');
        return;
    }
    case Dest::ColorTable:
        if (c == ';') {
            if (int(colors_.size()) < kMaxTableEntries) {
                // A semicolon with no components is the automatic colour. It still takes a place,
                // so that the later numbers stay right.
                if (red_ < 0 && green_ < 0 && blue_ < 0)
                    colors_.push_back(QColor());
                else
                    colors_.push_back(
                        QColor(std::clamp(red_, 0, 255), std::clamp(green_, 0, 255), std::clamp(blue_, 0, 255)));
                ++tables_;
            }
            // Reset even when the table is full, so that components never leak into the next
            // entry.
            red_ = green_ = blue_ = -1;
        }
        return;
    case Dest::Pict:
        // White space between the digits is passed over, and data past the limit is dropped.
        if (!isHex(c) || pict_.data.size() >= kMaxPictureBytes) return;
        if (pict_.nibble < 0) {
            pict_.nibble = hexValue(c);
        } else {
            // Digits '8' and '9' make the byte 0x89.
            pict_.data.append(char(pict_.nibble << 4 | hexValue(c)));
            pict_.nibble = -1;
        }
        return;
    case Dest::Attachment:
        if (attachment_.name.size() < 1024) attachment_.name += QChar(uchar(c));
        return;
    case Dest::Text:
        break;
    }
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    // Of the control characters the tab alone is text. Bare line breaks do not reach this point,
    // as run() drops them.
    if (uchar(c) < 0x20) {
        if (c == '\t') appendText(QStringLiteral("\t"));
        return;
    }
    // Looked up per byte because the font, and with it the charset, may have changed. Bytes of two
    // encodings cannot share the buffer.
    uint32_t enc = textEncoding();
    if (enc != bytesEncoding_) {
        flushBytes();
        bytesEncoding_ = enc;
    }
    bytes_.append(c);
}

bool Reader::binary(qsizetype n) {
    // Clamping keeps a negative or oversized count within the input, so pos_ cannot pass the end.
    n = std::clamp<qsizetype>(n, 0, in_.size() - pos_);
    if (top().dest == Dest::Pict) {
        // Data past the picture limit is not stored, but the position still moves over all n
        // bytes.
        qsizetype room = kMaxPictureBytes - pict_.data.size();
        pict_.data.append(in_.constData() + pos_, std::min(n, std::max<qsizetype>(room, 0)));
    }
    pos_ += n;
    return true;
}

// Handles a backslash followed by a character that is not a letter. run() has already moved past
// that character.
bool Reader::controlSymbol(char c) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(c);
        return true;
    case '*':
        // Takes effect at the next control word, which names the destination.
        top().star = true;
        return true;
    case '\'': {
        // Both digits must be there; otherwise the escape is dropped and whatever follows is read
        // as usual. \'e9 gives the byte 0xE9, which is decoded later together with its neighbours.
        if (pos_ + 1 < in_.size() && isHex(in_[pos_]) && isHex(in_[pos_ + 1])) {
            char b = char(hexValue(in_[pos_]) << 4 | hexValue(in_[pos_ + 1]));
            pos_ += 2;
            if (top().dest == Dest::Text) {
                if (skipChars_ > 0) {
                    --skipChars_;
                    return true;
                }
                textByte(b);
            } else if (top().dest != Dest::Pict) {
                textByte(b);
            }
        }
        return true;
    }
    case '\n':
    case '\r':
        // A backslash before a line break acts as \par. With CR LF the CR comes here and run()
        // drops the LF, so one paragraph ends, not two.
        return top().dest == Dest::Text && !top().star ? endParagraph() : true;
    default:
        break;
    }
    // The symbols below stand for characters, which have no use in tables, pictures or
    // attachments.
    if (top().dest != Dest::Text) return true;
    if (skipChars_ > 0) {
        --skipChars_;
        return true;
    }
    switch (c) {
    case '~':
        appendText(QString(QChar(0x00A0)));
        break;
    case '-':
        appendText(QString(QChar(0x00AD)));
        break;
    case '_':
        appendText(QString(QChar(0x2011)));
        break;
    case '\t':
        appendText(QStringLiteral("\t"));
        break;
    default:
        break;
    }
    return true;
}

// The order of the checks matters: binary data, then \* groups, then words of a special
// destination, and last the words of ordinary text. Words that match nothing are ignored. False
// means a limit was hit.
bool Reader::controlWord(const QByteArray &w, bool hasParam, int param) {
    Group &g = top();
    // Comes before the Skip test because raw bytes may contain braces and backslashes. They have
    // to be jumped over even in a skipped group, or the nesting would go wrong.
    if (w == "bin") return binary(hasParam ? param : 0);

    // A \* group is skipped unless its destination is one the reader knows.
    if (g.star) {
        g.star = false;
        // The group stays a text group, so that the \pict group nested in it is read.
        if (w == "shppict") return true;
        g.dest = Dest::Skip;
        return true;
    }
    if (g.dest == Dest::Skip) return true;
    // Text read so far belongs to the state before this word.
    if (g.dest == Dest::Text) flushBytes();

    if (g.dest == Dest::FontTable) {
        // The upper bound on the number limits how far fontIndex_ can be resized by one large \f.
        if (w == "f" && hasParam && param >= 0 && param < kMaxTableEntries * 16) {
            if (int(fonts_.size()) >= kMaxTableEntries) {
                // With no entry open, the name and charset that follow are ignored rather than put
                // on the previous font.
                currentFont_ = -1;
                return true;
            }
            // New slots hold -1, meaning undefined, which fontFor and the test below rely on.
            if (param >= int(fontIndex_.size())) fontIndex_.resize(param + 1, -1);
            if (fontIndex_[param] < 0) {
                fontIndex_[param] = int(fonts_.size());
                fonts_.push_back({});
            } else {
                // A number defined again starts afresh in its old place, so its old charset does
                // not stay behind.
                fonts_[fontIndex_[param]] = {};
            }
            currentFont_ = param;
        } else if (w == "fcharset" && currentFont_ >= 0) {
            fonts_[fontIndex_[currentFont_]].charset = param;
        }
        return true;
    }
    if (g.dest == Dest::ColorTable) {
        if (w == "red")
            red_ = param;
        else if (w == "green")
            green_ = param;
        else if (w == "blue")
            blue_ = param;
        return true;
    }
    if (g.dest == Dest::Pict) {
        if (w == "pngblip")
            pict_.kind = Picture::Png;
        else if (w == "jpegblip")
            pict_.kind = Picture::Jpeg;
        else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "dibitmap" || w == "wbitmap" ||
                 w == "pmmetafile")
            pict_.kind = Picture::Other;
        else if (w == "picw")
            pict_.picw = param;
        else if (w == "pich")
            pict_.pich = param;
        else if (w == "picwgoal")
            pict_.goalw = param;
        else if (w == "pichgoal")
            pict_.goalh = param;
        else if (w == "picscalex")
            pict_.scalex = param;
        else if (w == "picscaley")
            pict_.scaley = param;
        return true;
    }
    if (g.dest == Dest::Attachment) {
        if (w == "width")
            attachment_.width = param;
        else if (w == "height")
            attachment_.height = param;
        return true;
    }

    // Destinations.
    if (w == "fonttbl") {
        g.dest = Dest::FontTable;
        currentFont_ = -1;
        return true;
    }
    if (w == "colortbl") {
        g.dest = Dest::ColorTable;
        // A new colour table replaces the earlier one instead of extending it.
        colors_.clear();
        red_ = green_ = blue_ = -1;
        return true;
    }
    if (w == "pict") {
        flushBytes();
        g.dest = Dest::Pict;
        pict_ = Picture();
        return true;
    }
    if (w == "NeXTGraphic") {
        flushBytes();
        g.dest = Dest::Attachment;
        attachment_ = AttachmentRef();
        return true;
    }
    if (isSkippedDestination(w)) {
        g.dest = Dest::Skip;
        return true;
    }

    // Document settings.
    if (w == "ansi") {
        codePage_ = kCFStringEncodingWindowsLatin1;
        return true;
    }
    if (w == "mac") {
        codePage_ = encodingOfCodePage(10000);
        return true;
    }
    if (w == "pc") {
        codePage_ = encodingOfCodePage(437);
        return true;
    }
    if (w == "pca") {
        codePage_ = encodingOfCodePage(850);
        return true;
    }
    if (w == "ansicpg") {
        uint32_t e = encodingOfCodePage(param);
        // An unknown code page keeps the one already set.
        if (e != kCFStringEncodingInvalidId) codePage_ = e;
        return true;
    }
    if (w == "deff") {
        defaultFont_ = std::max(param, 0);
        // States whose font is -1 now mean another font, so an equal CharState must not pass as
        // unchanged.
        ++tables_;
        markDirty();
        return true;
    }

    // Unicode.
    if (w == "uc") {
        // Belongs to the group, so its closing brace brings the former count back.
        g.uc = std::clamp(param, 0, 16);
        return true;
    }
    if (w == "u") {
        if (skipChars_ > 0) {
            --skipChars_;
            return true;
        }
        int v = param;
        // The parameter is a signed 16-bit number: -10179 becomes 55357, which is 0xD83D, the
        // first half of a surrogate pair. Values outside 16 bits become the replacement character.
        if (v < 0 && v >= -32768) v += 65536;
        appendText(QString(QChar(v >= 0 && v <= 0xFFFF ? char16_t(v) : char16_t(QChar::ReplacementCharacter))));
        skipChars_ = g.uc;
        return true;
    }

    // Characters.
    if (skipChars_ > 0) {
        --skipChars_;
        return true;
    }
    if (const char16_t ch = namedCharacter(w)) {
        appendText(QString(QChar(ch)));
        return true;
    }
    if (w == "par" || w == "sect" || w == "page" || w == "row" || w == "nestrow") return endParagraph();

    // Character formatting.
    CharState &ch = g.ch;
    const CharState before = ch;
    // A bare \b switches on, \b0 switches off.
    const bool on = !hasParam || param != 0;
    if (w == "plain") {
        ch = CharState();
    } else if (w == "b")
        ch.bold = on;
    else if (w == "i")
        ch.italic = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "ulth" || w == "ulw" || w == "ulwave")
        ch.underline = on;
    else if (w == "ulnone")
        ch.underline = false;
    else if (w == "strike")
        ch.strike = on;
    else if (w == "f")
        ch.font = std::max(param, 0);
    else if (w == "fs")
        ch.halfPoints = std::clamp(hasParam ? param : 24, 2, 2000);
    else if (w == "cf")
        ch.foreground = std::max(param, 0);
    else if (w == "cb" || w == "highlight" || w == "chcbpat")
        ch.background = std::max(param, 0);
    else if (w == "super")
        ch.vertical = 1;
    else if (w == "sub")
        ch.vertical = -1;
    else if (w == "nosupersub")
        ch.vertical = 0;
    // A word that changed the character state cannot also be a paragraph word. One that left it
    // unchanged falls through and matches nothing below.
    if (!(before == ch)) {
        markDirty();
        return true;
    }

    // Paragraph formatting.
    ParaState &p = g.para;
    constexpr int kMaxTwips = 100000;
    // The clamp keeps indents and spacing within a range the layout can take. Negative values stay
    // possible for indents, as a hanging first line needs them.
    auto twips = [&] { return std::clamp(param, -kMaxTwips, kMaxTwips); };
    // Also clears the tab stops and any pending tab kind.
    if (w == "pard")
        p = ParaState();
    else if (w == "ql")
        p.alignment = Qt::AlignLeft;
    else if (w == "qr")
        p.alignment = Qt::AlignRight;
    else if (w == "qc")
        p.alignment = Qt::AlignHCenter;
    else if (w == "qj" || w == "qd")
        p.alignment = Qt::AlignJustify;
    else if (w == "li")
        p.left = twips();
    else if (w == "ri")
        p.right = twips();
    else if (w == "fi")
        p.first = twips();
    else if (w == "sb")
        p.before = std::max(twips(), 0);
    else if (w == "sa")
        p.after = std::max(twips(), 0);
    else if (w == "tqr")
        p.nextTab = QTextOption::RightTab;
    else if (w == "tqc")
        p.nextTab = QTextOption::CenterTab;
    else if (w == "tqdec")
        p.nextTab = QTextOption::DelimiterTab;
    else if (w == "tx" || w == "tb") {
        // \tqr\tx2880 adds a right tab at 144 points. Stops past the limit are ignored.
        if (p.tabs.size() < kMaxTabStops) {
            QTextOption::Tab tab(std::clamp(param, 0, kMaxTwips) / 20.0, p.nextTab,
                                 p.nextTab == QTextOption::DelimiterTab ? QChar(u'.') : QChar());
            p.tabs.append(tab);
        }
        // The kind applies to one stop, and is used up even when the list is full.
        p.nextTab = QTextOption::LeftTab;
    }
    return true;
}

// Returns false for data Qt cannot read and for images over the limits. The callers differ: a
// picture is then dropped, an attachment is kept as a file.
bool Reader::decodeImage(const QByteArray &data, QImage &image) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the image's header, so the limits are tested before memory for the
    // pixels is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) return false;
    const qsizetype pixels = qsizetype(size.width()) * size.height();
    // Subtracting from the limit, rather than adding to the total, keeps the sum from overflowing.
    if (pixels > kMaxDecodedPixels - pixels_) return false;
    // Charged before decoding and not given back on failure, so repeated broken images use up the
    // budget too.
    pixels_ += pixels;
    return reader.read(&image) && !image.isNull() && image.size() == size;
}

// Width and height are in points, and zero means the image's own size. The original data is stored
// in the format beside the decoded image.
void Reader::insertImage(const QImage &image, const QByteArray &data, double width, double height,
                         const QString &name) {
    // Text read before the picture has to be in the document before it.
    flushAll();
    ++pictures_;
    embedded_ += data.size();
    const QTextCharFormat current = formatOf(top().ch);
    if (image.isNull()) {
        // An attachment that is not an image: kept as its character and its file.
        QTextCharFormat f = current;
        f.setProperty(kAttachmentNameProperty, name);
        f.setProperty(kAttachmentDataProperty, data);
        cursor_.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), f);
        return;
    }
    // The counter was raised above, so the name is unique within the document.
    const QString url = QStringLiteral("rtf-image-%1").arg(pictures_);
    doc_.addResource(QTextDocument::ImageResource, QUrl(url), image);
    QTextImageFormat f;
    // The image takes on the surrounding character format; its own properties are set afterwards.
    f.merge(current);
    f.setName(url);
    f.setWidth(width > 0 ? width : image.width());
    f.setHeight(height > 0 ? height : image.height());
    if (!name.isEmpty()) f.setProperty(kAttachmentNameProperty, name);
    f.setProperty(kAttachmentDataProperty, data);
    cursor_.insertImage(f);
}

void Reader::insertPicture() {
    // Taken out and reset first, so that the early returns below leave no old data for the next
    // picture.
    Picture p = std::move(pict_);
    pict_ = Picture();
    // Formats other than PNG and JPEG are dropped without an error.
    if (top().dest == Dest::Skip || (p.kind != Picture::Png && p.kind != Picture::Jpeg)) return;
    if (pictures_ >= kMaxPictures || embedded_ + p.data.size() > kMaxEmbeddedBytes) return;
    QImage image;
    if (!decodeImage(p.data, image)) return;
    // A scale of zero or less becomes 1 per cent, so it cannot make the size zero.
    const double sx = std::clamp(p.scalex, 1, 1000) / 100.0, sy = std::clamp(p.scaley, 1, 1000) / 100.0;
    // The wanted size in twips comes first, then the stated width, then the image's own.
    // \picwgoal1440 is 72 points, and \picscalex50 makes that 36.
    double w = p.goalw > 0 ? p.goalw / 20.0 : (p.picw > 0 ? p.picw : image.width());
    double h = p.goalh > 0 ? p.goalh / 20.0 : (p.pich > 0 ? p.pich : image.height());
    w = std::min(w * sx, double(kMaxImageSide));
    h = std::min(h * sy, double(kMaxImageSide));
    insertImage(image, p.data, w, h, {});
}

void Reader::insertAttachment() {
    AttachmentRef a = std::move(attachment_);
    attachment_ = AttachmentRef();
    // Set before the early returns, because the placeholder character follows in the text even
    // when the file cannot be used.
    dropPlaceholder_ = true;
    const QString name = a.name.trimmed();
    if (dir_.isEmpty() || top().dest == Dest::Skip || pictures_ >= kMaxPictures) return;
    QByteArray data;
    // The last limit is the smaller of one picture's allowance and what is left of the total. A
    // file that cannot be read leaves nothing in the document.
    if (!readFileInside(dir_, name, std::min(kMaxPictureBytes, kMaxEmbeddedBytes - embedded_), data, nullptr)) return;
    QImage image;
    // A null image tells insertImage to keep the data as a plain attachment. The reset discards
    // anything a failed decoding left behind.
    if (!decodeImage(data, image)) image = QImage();
    const double w = std::clamp(a.width, 0, 100000) / 20.0, h = std::clamp(a.height, 0, 100000) / 20.0;
    insertImage(image, data, w, h, name);
}

bool Reader::run() {
    qsizetype start = 0;
    while (start < in_.size() && (in_[start] == ' ' || in_[start] == '\n' || in_[start] == '\r' || in_[start] == '\t'))
        ++start;
    if (in_.size() > kMaxRTFBytes) return fail("file too large");
    if (in_.mid(start, 5) != "{\\rtf") return fail("not RTF");
    pos_ = start;
    cursor_.beginEditBlock();
    // Closes the edit block however the function is left, as an open one would hold back the
    // document's updates.
    struct EndEdit {
        QTextCursor &c;
        ~EndEdit() { c.endEditBlock(); }
    } endEdit{cursor_};
    stack_.push_back(Group{});
    stack_.back().dest = Dest::Skip; // outside the outermost group nothing is read
    const qsizetype n = in_.size();
    const char *d = in_.constData();
    bool ok = true;
    bool opened = false;
    while (ok && pos_ < n) {
        const char c = d[pos_];
        if (c == '{') {
            ++pos_;
            if (!opened) {
                opened = true;
                // Input starts at a brace, so this runs on the first turn. The base entry and the
                // document's group make a stack of two, the size that the tests below rely on.
                stack_.back().dest = Dest::Text;
                stack_.push_back(stack_.back());
                continue;
            }
            ok = pushGroup();
        } else if (c == '}') {
            ++pos_;
            // Stops without popping, so the document's group still supplies the last paragraph's
            // format. Anything after the closing brace is ignored.
            if (stack_.size() == 2) {
                break; // the document ends with its outermost group
            }
            popGroup();
        } else if (c == '\\') {
            ++pos_;
            if (pos_ >= n) break;
            const char e = d[pos_];
            if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z')) {
                qsizetype s = pos_;
                while (pos_ < n && ((d[pos_] >= 'a' && d[pos_] <= 'z') || (d[pos_] >= 'A' && d[pos_] <= 'Z')))
                    ++pos_;
                // An overlong word is cut for comparison, while pos_ has moved past all of it.
                QByteArray word(d + s, std::min<qsizetype>(pos_ - s, 32));
                bool neg = false, hasParam = false;
                long long v = 0;
                // A hyphen is a sign only if a digit follows; otherwise it stays in the input as
                // text.
                if (pos_ < n && d[pos_] == '-' && pos_ + 1 < n && d[pos_ + 1] >= '0' && d[pos_ + 1] <= '9') {
                    neg = true;
                    ++pos_;
                }
                while (pos_ < n && d[pos_] >= '0' && d[pos_] <= '9') {
                    hasParam = true;
                    // Saturates instead of overflowing, and the negated value still fits an int.
                    v = std::min<long long>(v * 10 + (d[pos_] - '0'), 0x7fffffffLL);
                    ++pos_;
                }
                // One space ends the word and belongs to it; a second one is text.
                if (pos_ < n && d[pos_] == ' ') ++pos_;
                ok = controlWord(word, hasParam, int(neg ? -v : v));
            } else {
                ++pos_;
                ok = controlSymbol(e);
            }
        } else if (c == '\r' || c == '\n') {
            ++pos_;
        } else {
            ++pos_;
            textByte(c);
        }
    }
    if (ok) {
        // Unclosed groups end with the input; the last paragraph keeps the
        // settings in force there.
        flushAll();
        cursor_.setBlockFormat(blockFormat());
        // Popping inserts a picture or attachment whose group was never closed. It comes after the
        // block format is set, since it discards the state of the inner groups.
        while (stack_.size() > 2)
            popGroup();
        flushAll();
    }
    return ok;
}

} // namespace

// On failure the document is left empty and error, if given, is set. The document's undo setting
// is restored in both cases.
bool readRTF(const QByteArray &rtf, QTextDocument &doc, const QString &attachmentDir, QString *error) {
    doc.clear();
    // One edit block without undo: the cursor then neither lays the growing
    // paragraph out after every insertion nor keeps a copy of every step.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    bool ok;
    {
        // The inner scope ends the reader, and its cursor with it, before the document is cleared
        // again.
        Reader reader(rtf, doc, attachmentDir);
        ok = reader.run();
        if (!ok && error) *error = reader.error();
    }
    if (!ok) doc.clear();
    doc.setUndoRedoEnabled(undo);
    return ok;
}

} // namespace richtext
