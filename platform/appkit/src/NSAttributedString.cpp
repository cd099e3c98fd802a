/*
 * Stores text together with a list of attribute runs, each a length and a dictionary, whose
 * lengths add up to the length of the text. Lookups walk the runs from a remembered position.
 * Range edits check the range, split runs so that its ends fall on run boundaries, swap or change
 * the runs between them, and then merge equal neighbours. The text itself is replaced in the same
 * step whenever characters change. Rich text is read and written by way of a QTextDocument.
 */
#include <AppKit/NSAttributedString.h>

#include "RichText.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

#include <QTextDocument>

#include <algorithm>

NSString *const NSFontAttributeName = XSTR("NSFont");
NSString *const NSForegroundColorAttributeName = XSTR("NSColor");
NSString *const NSBackgroundColorAttributeName = XSTR("NSBackgroundColor");
NSString *const NSUnderlineStyleAttributeName = XSTR("NSUnderline");
NSString *const NSStrikethroughStyleAttributeName = XSTR("NSStrikethrough");
NSString *const NSSuperscriptAttributeName = XSTR("NSSuperScript");
NSString *const NSParagraphStyleAttributeName = XSTR("NSParagraphStyle");
NSString *const NSAttachmentAttributeName = XSTR("NSAttachment");
NSString *const NSDocumentTypeDocumentAttribute = XSTR("DocumentType");
NSString *const NSRTFTextDocumentType = XSTR("NSRTF");
NSString *const NSRTFDTextDocumentType = XSTR("NSRTFD");
NSString *const NSPlainTextDocumentType = XSTR("NSPlainText");

X_IMPLEMENT_CLASS(NSAttributedString, NSObject, )
X_IMPLEMENT_CLASS(NSMutableAttributedString, NSAttributedString, )

namespace {

// Gives a run its own unchanging dictionary, so later edits to the caller's one do not reach the
// text. Null becomes an empty dictionary, which is why run attributes can be used without null
// checks.
rt::Owned<NSDictionary *> frozen(const NSDictionary *attributes) {
    if (!attributes) return rt::retained(NSDictionary::dictionary());
    return rt::copyAs<NSDictionary>(attributes);
}

// Runs often share one dictionary, so the pointer test spares many full comparisons.
bool sameAttributes(const NSDictionary *a, const NSDictionary *b) { return a == b || a->isEqual(b); }

// Both sides hold UTF-16, so the units are copied without conversion. The explicit length keeps
// embedded NULs.
QString qstring(const NSString *s) {
    const std::u16string &u = s->units();
    return QString(reinterpret_cast<const QChar *>(u.data()), qsizetype(u.size()));
}

NSDictionary *documentAttributesOf(const QString &type) {
    return NSDictionary::dictionaryWithObject(NSString::stringWithUnits(type.toStdU16String()),
                                              NSDocumentTypeDocumentAttribute);
}

} // namespace

NSAttributedString::NSAttributedString() : string_(NSMutableString::make()) {}
NSAttributedString::~NSAttributedString() = default;

NSAttributedString *NSAttributedString::initWithString(const NSString *string) {
    return initWithString(string, nullptr);
}

NSAttributedString *NSAttributedString::initWithString(const NSString *string, const NSDictionary *attributes) {
    string_ = NSMutableString::make(string ? string->units() : std::u16string());
    runs_.clear();
    // Empty text has no runs, so attributes given with it are dropped.
    if (string_->length()) runs_.push_back({string_->length(), frozen(attributes)});
    edited();
    return this;
}

NSAttributedString *NSAttributedString::initWithAttributedString(const NSAttributedString *other) {
    adopt(other);
    return this;
}

// Takes over another string's content; null gives empty text. The characters are copied because
// string_ can be edited in place, whereas the run dictionaries can be shared: edits put a new
// dictionary in a run instead of changing the old one.
void NSAttributedString::adopt(const NSAttributedString *other) {
    string_ = NSMutableString::make(other ? other->string_->units() : std::u16string());
    runs_ = other ? other->runs_ : std::vector<Run>();
    edited();
}

// Null or unreadable data fails the initialisation and leaves *documentAttributes untouched; it is
// filled in after success.
NSAttributedString *NSAttributedString::initWithRTF(const NSData *rtf, NSDictionary **documentAttributes) {
    if (!rtf) return rt::initFailed(this);
    QTextDocument doc;
    const QByteArray bytes(static_cast<const char *>(rtf->bytes()), qsizetype(rtf->length()));
    if (!richtext::readRTF(bytes, doc)) return rt::initFailed(this);
    auto read = richtext::fromDocument(doc);
    adopt(read.get());
    if (documentAttributes) *documentAttributes = documentAttributesOf(QStringLiteral("NSRTF"));
    return this;
}

// Unlike initWithRTF, the document type is whatever the reader reports for the file.
NSAttributedString *NSAttributedString::initWithPath(const NSString *path, NSDictionary **documentAttributes) {
    if (!path) return rt::initFailed(this);
    QTextDocument doc;
    QString type;
    if (!richtext::readDocumentFile(qstring(path), doc, &type, nullptr)) return rt::initFailed(this);
    auto read = richtext::fromDocument(doc);
    adopt(read.get());
    if (documentAttributes) *documentAttributes = documentAttributesOf(type);
    return this;
}

NSString *NSAttributedString::string() const { return string_ ? string_.get() : NSString::string(); }
NSUInteger NSAttributedString::length() const { return string_ ? string_->length() : 0; }

void NSAttributedString::checkRange(NSRange range, const char *method) const {
    // Compares by subtraction because location + length can wrap. For length 10, the range {5,
    // largest NSUInteger} would add up to 4 and seem to fit, but its length is clearly more than
    // 10 - 5. The empty range at the very end is accepted, which is what appending needs.
    if (range.location > length() || range.length > length() - range.location)
        NSException::raise(NSRangeException, "%s: range {%lu, %lu} out of bounds; string length %lu", method,
                           range.location, range.length, length());
}

// Finds the run holding index and where it starts. For run lengths 3, 4, 2, index 5 gives run 1
// starting at 3; index 9, the end, gives runs_.size() and 9.
size_t NSAttributedString::runAt(NSUInteger index, NSUInteger *start) const {
    size_t i = 0;
    NSUInteger at = 0;
    // Resumes from the last run found, so reading forward does not rescan from the start. An index
    // before it starts over at run 0. The hint holds just as long as the runs before it keep their
    // lengths.
    if (hintRun_ < runs_.size() && index >= hintStart_) {
        i = hintRun_;
        at = hintStart_;
    }
    while (i < runs_.size() && index >= at + runs_[i].length)
        at += runs_[i++].length;
    if (i < runs_.size()) {
        hintRun_ = i;
        hintStart_ = at;
    }
    if (start) *start = at;
    return i;
}

NSDictionary *NSAttributedString::attributesAtIndex(NSUInteger index, NSRange *effectiveRange) const {
    // Stricter than checkRange: the end position has no character and so no run. Past this check
    // runAt returns a valid run.
    if (index >= length())
        NSException::raise(NSRangeException, "attributesAtIndex: index %lu out of bounds; string length %lu", index,
                           length());
    NSUInteger start = 0;
    const size_t i = runAt(index, &start);
    if (effectiveRange) *effectiveRange = NSMakeRange(start, runs_[i].length);
    return runs_[i].attributes.get();
}

// The range returned is the longest stretch over which this one attribute keeps its value, not the
// stored run. With runs {0,3} bold red, {3,4} bold blue and {7,2} plain, asking for bold at 4
// starts from 3 to 7, grows left to 0, stops at 7 and gives {0,7}.
id NSAttributedString::attributeAtIndex(const NSString *name, NSUInteger index, NSRange *effectiveRange) const {
    NSRange run;
    NSDictionary *attributes = attributesAtIndex(index, &run);
    id value = attributes->objectForKey(name);
    if (effectiveRange) {
        // Neighbouring runs may differ in other attributes but agree on this one.
        NSUInteger from = run.location, to = NSMaxRange(run);
        auto same = [&](NSDictionary *d) {
            id v = d->objectForKey(name);
            // Two missing values also match, so the extent of an absent attribute can be found
            // too.
            return v == value || (v && value && v->isEqual(value));
        };
        NSRange r;
        while (from > 0 && same(attributesAtIndex(from - 1, &r)))
            from = r.location;
        while (to < length() && same(attributesAtIndex(to, &r)))
            to = NSMaxRange(r);
        *effectiveRange = NSMakeRange(from, to - from);
    }
    return value;
}

NSAttributedString *NSAttributedString::attributedSubstringFromRange(NSRange range) const {
    checkRange(range, "attributedSubstringFromRange:");
    auto sub = NSAttributedString::make();
    sub->string_ = NSMutableString::make(string_ ? string_->units().substr(range.location, range.length) : u"");
    NSUInteger at = 0;
    for (const Run &r : runs_) {
        // Keeps the overlap of each run with the range. For run lengths 3, 4, 2 and range {2,4},
        // the runs give 2 to 3, 3 to 6 and nothing, so the new lengths are 1 and 3. The receiver's
        // own runs are not split.
        const NSUInteger from = std::max(at, range.location), to = std::min(at + r.length, NSMaxRange(range));
        if (from < to) sub->runs_.push_back({to - from, r.attributes});
        at += r.length;
    }
    return sub.autorelease();
}

// A bad range raises in attributedSubstringFromRange. The dictionary argument is unused.
NSData *NSAttributedString::RTFFromRange(NSRange range, const NSDictionary *) const {
    QTextDocument doc;
    richtext::toDocument(attributedSubstringFromRange(range), doc);
    const QByteArray rtf = richtext::writeRTF(doc);
    return NSData::dataWithBytes(rtf.constData(), NSUInteger(rtf.size()));
}

BOOL NSAttributedString::writeRTFDToFile(const NSString *path, BOOL atomically) const {
    if (!path) return NO;
    QTextDocument doc;
    richtext::toDocument(this, doc);
    return richtext::writeFile(doc, qstring(path), atomically) ? YES : NO;
}

// Equal content may be cut into runs differently, so the lists are walked in step by the shorter
// remainder. Runs of 3 and 4 against a single 7 with the same attributes: the first step uses 3
// and leaves 4 on the right, the second uses 4 and ends both. The texts were found equal first, so
// both lists cover the same length.
BOOL NSAttributedString::isEqualToAttributedString(const NSAttributedString *other) const {
    if (other == this) return YES;
    if (!other || !string()->isEqualToString(other->string())) return NO;
    size_t i = 0, j = 0;
    NSUInteger left = 0, right = 0; // what remains of the current runs
    while (i < runs_.size() && j < other->runs_.size()) {
        if (!left) left = runs_[i].length;
        if (!right) right = other->runs_[j].length;
        if (!sameAttributes(runs_[i].attributes.get(), other->runs_[j].attributes.get())) return NO;
        const NSUInteger n = std::min(left, right);
        left -= n;
        right -= n;
        if (!left) ++i;
        if (!right) ++j;
    }
    return YES;
}

BOOL NSAttributedString::isEqual(const NSObject *other) const {
    if (!other || !other->isKindOfClass(NSAttributedString::class_())) return NO;
    return isEqualToAttributedString(static_cast<const NSAttributedString *>(other));
}

// Hashes the text alone. Equal strings have equal text, so they hash alike; strings that differ
// just in attributes collide, which the rules for hashes allow.
NSUInteger NSAttributedString::hash() const { return string()->hash(); }

NSString *NSAttributedString::description() const { return string()->description(); }

id NSAttributedString::copy() const {
    // An immutable string can serve as its own copy. The exact class test sends mutable strings
    // and other subclasses to the real copy below, as they could change later. Either way the
    // caller owns a reference.
    if (getClass() == NSAttributedString::class_()) return const_cast<NSAttributedString *>(this)->retain();
    NSAttributedString *c = NSAttributedString::alloc();
    c->adopt(this);
    return c;
}

id NSAttributedString::mutableCopy() const {
    NSMutableAttributedString *c = NSMutableAttributedString::alloc();
    c->adopt(this);
    return c;
}

// Makes a run start at index and returns its position. With run lengths 3, 4, 2, index 5 gives 3,
// 2, 2, 2 and returns 2; index 3 is already a boundary and returns 1. The end returns
// runs_.size(), usable as an insertion point.
size_t NSAttributedString::splitAt(NSUInteger index) {
    NSUInteger start = 0;
    const size_t i = runAt(index, &start);
    if (i == runs_.size() || start == index) return i;
    Run tail{runs_[i].length - (index - start), runs_[i].attributes};
    runs_[i].length = index - start;
    runs_.insert(runs_.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
    edited();
    return i + 1;
}

// Restores the tidy form after an edit: no empty runs and no equal neighbours. Lengths 3 and 2
// with the same attributes followed by 1 with others become 5 and 1. Positions obtained from
// splitAt are void afterwards.
void NSAttributedString::coalesce() {
    std::vector<Run> merged;
    merged.reserve(runs_.size());
    for (Run &r : runs_) {
        if (!r.length) continue;
        if (!merged.empty() && sameAttributes(merged.back().attributes.get(), r.attributes.get()))
            merged.back().length += r.length;
        else
            merged.push_back(std::move(r));
    }
    runs_ = std::move(merged);
    edited();
}

// Mutable.

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const NSString *string) {
    checkRange(range, "replaceCharactersInRange:withString:");
    // Held by reference, as erasing the runs below may drop the last other one.
    rt::Owned<NSDictionary *> inherited;
    if (range.length)
        inherited.assign(attributesAtIndex(range.location, nullptr));
    else if (range.location > 0)
        inherited.assign(attributesAtIndex(range.location - 1, nullptr));
    else if (length())
        inherited.assign(attributesAtIndex(0, nullptr));
    else
        inherited = frozen(nullptr);
    const NSUInteger n = string ? string->length() : 0;
    // The start is split first: splitting at the end adds a run at or behind from, so from stays
    // right. In the other order, to could be one too low.
    const size_t from = splitAt(range.location), to = splitAt(NSMaxRange(range));
    runs_.erase(runs_.begin() + std::ptrdiff_t(from), runs_.begin() + std::ptrdiff_t(to));
    if (n) runs_.insert(runs_.begin() + std::ptrdiff_t(from), Run{n, inherited});
    string_->replaceCharactersInRange(range, string ? string : NSString::string());
    coalesce();
}

// The inserted text brings its own runs, which coalesce() may join to their neighbours at either
// side. A null string deletes the range.
void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const NSAttributedString *string) {
    checkRange(range, "replaceCharactersInRange:withAttributedString:");
    // Copied first: the argument may be the receiver.
    auto insert = rt::mutableCopyAs<NSMutableAttributedString>(string);
    const size_t from = splitAt(range.location), to = splitAt(NSMaxRange(range));
    runs_.erase(runs_.begin() + std::ptrdiff_t(from), runs_.begin() + std::ptrdiff_t(to));
    if (insert) runs_.insert(runs_.begin() + std::ptrdiff_t(from), insert->runs_.begin(), insert->runs_.end());
    string_->replaceCharactersInRange(range, insert ? insert->string() : NSString::string());
    coalesce();
}

// Drops every earlier attribute in the range, unlike addAttributes, so one new run can replace
// them all.
void NSMutableAttributedString::setAttributes(const NSDictionary *attributes, NSRange range) {
    checkRange(range, "setAttributes:range:");
    if (!range.length) return;
    const size_t from = splitAt(range.location), to = splitAt(NSMaxRange(range));
    runs_.erase(runs_.begin() + std::ptrdiff_t(from), runs_.begin() + std::ptrdiff_t(to));
    runs_.insert(runs_.begin() + std::ptrdiff_t(from), Run{range.length, frozen(attributes)});
    coalesce();
}

// Shared by the add and remove methods. A bad range raises even when it is empty, since the check
// comes first.
template <class F> void NSMutableAttributedString::editAttributes(NSRange range, F &&edit) {
    checkRange(range, "attribute edit");
    if (!range.length) return;
    const size_t from = splitAt(range.location), to = splitAt(NSMaxRange(range));
    for (size_t i = from; i < to; ++i) {
        // Works on a copy because the stored dictionary may be shared with other runs and strings.
        // Merging waits until the loop is over, as it would shift the positions i and to rely on.
        auto changed = rt::mutableCopyAs<NSMutableDictionary>(runs_[i].attributes.get());
        edit(changed.get());
        runs_[i].attributes = frozen(changed.get());
    }
    coalesce();
}

void NSMutableAttributedString::addAttribute(const NSString *name, id value, NSRange range) {
    if (!name || !value) NSException::raise(NSInvalidArgumentException, "addAttribute:value:range: nil name or value");
    editAttributes(range, [&](NSMutableDictionary *d) { d->setObject(value, const_cast<NSString *>(name)); });
}

void NSMutableAttributedString::addAttributes(const NSDictionary *attributes, NSRange range) {
    if (!attributes) return;
    // Names already present get the new value; attributes not mentioned are kept.
    editAttributes(range, [&](NSMutableDictionary *d) { d->addEntriesFromDictionary(attributes); });
}

void NSMutableAttributedString::removeAttribute(const NSString *name, NSRange range) {
    editAttributes(range, [&](NSMutableDictionary *d) { d->removeObjectForKey(name); });
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString *string) {
    // The empty range at the end passes checkRange, and a string may be appended to itself because
    // the callee copies its argument first.
    replaceCharactersInRange(NSMakeRange(length(), 0), string);
}

void NSMutableAttributedString::insertAttributedString(const NSAttributedString *string, NSUInteger index) {
    replaceCharactersInRange(NSMakeRange(index, 0), string);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
    // The cast picks the plain text overload; a bare nullptr would fit both.
    replaceCharactersInRange(range, static_cast<const NSString *>(nullptr));
}

void NSMutableAttributedString::setAttributedString(const NSAttributedString *string) {
    replaceCharactersInRange(NSMakeRange(0, length()), string);
}

// A short path for building text piece by piece. Only the old last run can equal the new one, so
// comparing that pair replaces a pass over all runs. Existing runs keep their starts, so the
// position runAt remembers stays right.
void NSMutableAttributedString::appendUnits(std::u16string_view units, const NSDictionary *attributes) {
    if (units.empty()) return;
    string_->mutableUnits().append(units);
    auto frozenAttributes = frozen(attributes);
    if (!runs_.empty() && sameAttributes(runs_.back().attributes.get(), frozenAttributes.get()))
        runs_.back().length += units.size();
    else
        runs_.push_back({units.size(), std::move(frozenAttributes)});
}
