// NSObject (XObjectControlLocalize): translating an object's title through a
// strings table, the current title being the key. Any object that publishes
// "title" and "setTitle:" (windows, menus, menu items, buttons, cells, table
// columns) can be translated; others are left alone.
#pragma once

class NSBundle;
class NSObject;
class NSString;

namespace XObjectControlLocalize {

// The bundle's localizedStringForKey:value:table: for the title (nil bundle:
// the main bundle; nil table: "Localizable"): the translation, else the
// default value when it is not empty, else the title as it was.
void localizeTitle(NSObject *receiver, const NSString *value, const NSString *table, NSBundle *bundle);
void localizeTitle(NSObject *receiver);

} // namespace XObjectControlLocalize
