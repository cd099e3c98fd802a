// NSMenu (XMenuLocalize): translating a menu's title and every title of its
// item tree, submenus to any depth, through a strings table (see
// XObjectControlLocalize.h for the lookup). Separators are left alone. A
// default value applies to every title the table lacks.
#pragma once

#include <Runtime/NSObject.h>

#include <cstdint>

class NSArray;
class NSBundle;
class NSMenu;
class NSMenuItem;
class NSString;

namespace XMenuLocalize {

// The localization arguments handed to each step of the walk.
struct Arguments {
    const NSString *value;
    const NSString *table;
    NSBundle *bundle;
};

void localizeItemTitles(NSMenu *receiver, const NSString *value, const NSString *table, NSBundle *bundle);
void localizeItemTitles(NSMenu *receiver);
// One step of the walk: translates the item's submenu title and its own
// title and answers the submenu's items (nil for no item, a separator or
// no arguments). userData is an Arguments record; the stop flag is never
// set.
NSArray *localizeItemTitleTree(NSMenu *receiver, NSArray *roots, NSMenuItem *item, BOOL *stop, uint32_t depth,
                               void *userData);

} // namespace XMenuLocalize
