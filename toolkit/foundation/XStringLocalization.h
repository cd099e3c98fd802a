// NSString(XStringLocalization): the receiver as a key of a bundle's string
// tables. Results are not owned by the caller.
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

#include <cstdarg>

// The default value of a table look-up: a result equal to it means that the
// key is missing from the table. Its text is "XUnlocalizedValueString".
extern NSString *const XUnlocalizedValueString;

namespace XStringLocalization {

// -localize: the main bundle's default table, the receiver as the default.
NSString *localize(const NSString *receiver);
// -localize:table:value: a nil bundle is the main bundle, a nil table the
// default one.
NSString *localizeTable(const NSString *receiver, const NSBundle *bundle, const NSString *table, const NSString *value);
// -localize:value:tables: the text of the first table, in order, that holds
// the key (the first table is always tried, nil meaning the default table);
// the tables after the first are nil-terminated. Else the value, or "" for a
// nil value.
//   XStringLocalization::localizeTables(key, nil, nil, XSTR("Errors"), XSTR("Localizable"), nil)
NSString *localizeTables(const NSString *receiver, const NSBundle *bundle, const NSString *value,
                         const NSString *firstTable, ...);
// -localize:value:table:tablesv: the same over an argument list.
NSString *localizeTablesv(const NSString *receiver, const NSBundle *bundle, const NSString *value,
                          const NSString *firstTable, va_list tables);

} // namespace XStringLocalization
