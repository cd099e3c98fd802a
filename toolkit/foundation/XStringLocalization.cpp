/*
 * Looks up a key in a bundle's string tables, with localizeTable doing the look-up for the other
 * functions. The multi-table search passes XUnlocalizedValueString as the default to tell a
 * missing key from a found one, and goes on to the next table until one has the key.
 */
#include <Toolkit/XStringLocalization.h>

NSString *const XUnlocalizedValueString = NSString::makeConstant("XUnlocalizedValueString");

namespace XStringLocalization {

NSString *localize(const NSString *receiver) { return localizeTable(receiver, nil, nil, receiver); }

NSString *localizeTable(const NSString *receiver, const NSBundle *bundle, const NSString *table,
                        const NSString *value) {
    if (!bundle) bundle = NSBundle::mainBundle();
    if (!bundle || !receiver) return const_cast<NSString *>(value);
    return bundle->localizedStringForKey(receiver, value, table);
}

NSString *localizeTables(const NSString *receiver, const NSBundle *bundle, const NSString *value,
                         const NSString *firstTable, ...) {
    va_list tables;
    va_start(tables, firstTable);
    NSString *text = localizeTablesv(receiver, bundle, value, firstTable, tables);
    va_end(tables);
    return text;
}

NSString *localizeTablesv(const NSString *receiver, const NSBundle *bundle, const NSString *value,
                          const NSString *firstTable, va_list tables) {
    NSString *fallback = value ? const_cast<NSString *>(value) : XSTR("");
    // Walking a copy leaves the caller's list unconsumed. The loop leaves by break, not return, so
    // that va_end is reached.
    va_list rest;
    va_copy(rest, tables);
    const NSString *table = firstTable;
    NSString *found = nil;
    for (;;) {
        NSString *text = localizeTable(receiver, bundle, table, XUnlocalizedValueString);
        // Compared by text, not by pointer, so an entry whose translation is this very text also
        // counts as missing.
        if (text && !text->isEqualToString(XUnlocalizedValueString)) {
            found = text;
            break;
        }
        table = va_arg(rest, const NSString *);
        if (!table) break;
    }
    va_end(rest);
    return found ? found : fallback;
}

} // namespace XStringLocalization
