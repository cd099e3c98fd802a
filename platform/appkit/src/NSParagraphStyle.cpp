/*
 * Holds the value objects that describe paragraph layout: tab stops, and a style that groups
 * alignment, indents, spacing and tabs. A plain style can be shared, so copying one just retains
 * it, while a mutable style is copied field by field through copyFrom. Tab lists set through
 * setTabStops are filtered and sorted by location, and addTabStop goes through the same path. An
 * unset list and an empty one count as the same in both isEqual and hash.
 */
#include <AppKit/NSParagraphStyle.h>

#include <Foundation/NSArray.h>

#include <algorithm>
#include <functional>
#include <vector>

X_IMPLEMENT_CLASS(NSTextTab, NSObject, )
X_IMPLEMENT_CLASS(NSParagraphStyle, NSObject, )
X_IMPLEMENT_CLASS(NSMutableParagraphStyle, NSParagraphStyle, )

NSTextTab *NSTextTab::initWithType(NSTextTabType type, CGFloat location) {
    type_ = type;
    location_ = location;
    return this;
}

BOOL NSTextTab::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    if (!other || !other->getClass()->isSubclassOf(NSTextTab::class_())) return NO;
    auto *t = static_cast<const NSTextTab *>(other);
    return t->type_ == type_ && t->location_ == location_;
}

NSUInteger NSTextTab::hash() const { return std::hash<double>{}(location_) ^ type_; }

NSParagraphStyle *NSParagraphStyle::defaultParagraphStyle() {
    // The local static is built on the first call and made immortal, so callers share one object
    // that is never freed.
    static NSParagraphStyle *style = [] {
        NSParagraphStyle *s = make().take();
        s->makeImmortal();
        return s;
    }();
    return style;
}

NSArray *NSParagraphStyle::tabStops() const { return tabStops_ ? tabStops_.get() : NSArray::array(); }

void NSParagraphStyle::copyFrom(const NSParagraphStyle *o) {
    // A null source means the default style, which resets the fields below.
    if (!o) o = defaultParagraphStyle();
    alignment_ = o->alignment_;
    firstLineHeadIndent_ = o->firstLineHeadIndent_;
    headIndent_ = o->headIndent_;
    tailIndent_ = o->tailIndent_;
    paragraphSpacing_ = o->paragraphSpacing_;
    paragraphSpacingBefore_ = o->paragraphSpacingBefore_;
    tabStops_ = o->tabStops_;
}

BOOL NSParagraphStyle::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    if (!other || !other->getClass()->isSubclassOf(NSParagraphStyle::class_())) return NO;
    auto *p = static_cast<const NSParagraphStyle *>(other);
    return p->alignment_ == alignment_ && p->firstLineHeadIndent_ == firstLineHeadIndent_ &&
           p->headIndent_ == headIndent_ && p->tailIndent_ == tailIndent_ &&
           p->paragraphSpacing_ == paragraphSpacing_ && p->paragraphSpacingBefore_ == paragraphSpacingBefore_ &&
           p->tabStops()->isEqual(tabStops());
}

// Equal styles must hash alike, so an unset tab list and an empty one both contribute 0. The
// spacing fields are left out, which only means styles differing just there collide. The shifts
// bind tighter than the xors.
NSUInteger NSParagraphStyle::hash() const {
    const std::hash<double> h;
    return NSUInteger(alignment_) ^ h(headIndent_) ^ h(firstLineHeadIndent_) << 1 ^ h(tailIndent_) << 2 ^
           (tabStops_ ? tabStops_->count() << 20 : 0);
}

id NSParagraphStyle::copy() const {
    // The test is for the exact class, not a subclass: a mutable style must yield a separate
    // object, or later edits would show through the copy.
    if (getClass() == NSParagraphStyle::class_()) return const_cast<NSParagraphStyle *>(this)->retain();
    NSParagraphStyle *s = NSParagraphStyle::alloc();
    s->copyFrom(this);
    return s;
}

id NSParagraphStyle::mutableCopy() const {
    NSMutableParagraphStyle *s = NSMutableParagraphStyle::alloc();
    s->setParagraphStyle(this);
    return s;
}

void NSMutableParagraphStyle::setTabStops(const NSArray *tabs) {
    std::vector<NSTextTab *> sorted;
    if (tabs)
        for (NSUInteger i = 0; i < tabs->count(); ++i)
            if (NSObject *o = tabs->objectAtIndex(i); o && o->getClass()->isSubclassOf(NSTextTab::class_()))
                sorted.push_back(static_cast<NSTextTab *>(o));
    // The sort is stable, so tabs at one location keep their given order. Adding a tab at 10 to
    // tabs at 10 and 40 gives old 10, new 10, 40.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](NSTextTab *a, NSTextTab *b) { return a->location() < b->location(); });
    tabStops_.assign(NSArray::arrayWithObjects(reinterpret_cast<const id *>(sorted.data()), sorted.size()));
}

void NSMutableParagraphStyle::addTabStop(NSTextTab *tab) {
    if (!tab) return;
    std::vector<id> all;
    NSArray *now = tabStops();
    for (NSUInteger i = 0; i < now->count(); ++i)
        all.push_back(now->objectAtIndex(i));
    all.push_back(tab);
    setTabStops(NSArray::arrayWithObjects(all.data(), all.size()));
}
