// NSMenu (XMenuItemManagement): finding an item by a path of tags through
// submenus, and setting the titles of the first items.
#pragma once

#include <cstdarg>

class NSArray;
class NSMenu;
class NSMenuItem;

namespace XMenuItemManagement {

// The item tagged firstTag in the menu, then the item with the next tag in
// that item's submenu, and so on until a tag of 0. Nil for a first tag of
// 0, a tag not found, or an item without submenu on the way.
NSMenuItem *itemWithTags(NSMenu *receiver, int firstTag, ...);
// The same with the further tags in an argument list (nil: none, and the
// answer is nil).
NSMenuItem *itemWithTagsArguments(NSMenu *receiver, int firstTag, va_list *arguments);
// Item i gets titles[i] for every i below both counts.
void setItemTitles(NSMenu *receiver, const NSArray *titles);

} // namespace XMenuItemManagement
