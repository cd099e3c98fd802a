// Menus: the application's menu bar as an interface file sets it
// (SetMenuBarFromNib). The root menu holds the menu bar's menus as the
// submenus of its items; an item is numbered from 1. The menu bar is not
// drawn: its menus are reached through the root menu.
#pragma once

#include <Carbon/HIToolboxTypes.h>

enum : OSStatus { menuItemNotFoundErr = -5620 };

CF_EXTERN_C_BEGIN
// The root menu of the menu bar with a reference for the caller
// (ReleaseMenu); null when no menu bar was set.
CF_EXPORT MenuRef AcquireRootMenu(void);
CF_EXPORT OSStatus RetainMenu(MenuRef menu);
CF_EXPORT OSStatus ReleaseMenu(MenuRef menu);
// 0 for a null menu.
CF_EXPORT UInt16 CountMenuItems(MenuRef menu);
// menuItemNotFoundErr for an index outside 1...CountMenuItems.
CF_EXPORT OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand *outCommandID);
// A new string the caller releases.
CF_EXPORT OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef *outString);
CF_EXPORT OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef *outString);
// The item's submenu, borrowed (it lives as long as its menu), null for none.
CF_EXPORT OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef *outHierMenu);
CF_EXTERN_C_END
