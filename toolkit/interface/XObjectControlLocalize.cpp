/*
 * Reads an object's title by selector, looks it up in a bundle and writes the result back by
 * selector. The one-argument form passes nulls and so takes the defaults of the full one.
 */
#include <Toolkit/XObjectControlLocalize.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

namespace XObjectControlLocalize {

void localizeTitle(NSObject *receiver, const NSString *value, const NSString *table, NSBundle *bundle) {
    static SEL title = X_SEL("title");
    static SEL setTitle = X_SEL("setTitle:");
    // Both selectors are checked before either is performed, so an object with a readable but
    // fixed title is left before any lookup.
    if (!receiver || !receiver->respondsToSelector(title) || !receiver->respondsToSelector(setTitle)) return;
    if (!bundle) bundle = NSBundle::mainBundle();
    if (!bundle) return;
    auto *key = XCast<NSString>(receiver->performSelector(title));
    if (!key) return;
    NSString *translated = bundle->localizedStringForKey(key, value, table);
    if (translated) receiver->performSelector(setTitle, translated);
}

void localizeTitle(NSObject *receiver) { localizeTitle(receiver, nullptr, nullptr, nullptr); }

} // namespace XObjectControlLocalize
