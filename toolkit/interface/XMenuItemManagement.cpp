#include <Toolkit/XMenuItemManagement.h>

#include <AppKit/NSMenu.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <algorithm>

namespace XMenuItemManagement {

NSMenuItem *itemWithTagsArguments(NSMenu *receiver, int firstTag, va_list *arguments) {
    if (firstTag == 0 || !arguments) return nullptr;
    NSMenu *menu = receiver;
    int tag = firstTag;
    for (;;) {
        NSMenuItem *item = menu ? menu->itemWithTag(tag) : nullptr;
        if (!item) return nullptr;
        tag = va_arg(*arguments, int);
        if (tag == 0) return item;
        menu = item->submenu();
    }
}

NSMenuItem *itemWithTags(NSMenu *receiver, int firstTag, ...) {
    va_list arguments;
    va_start(arguments, firstTag);
    NSMenuItem *item = itemWithTagsArguments(receiver, firstTag, &arguments);
    va_end(arguments);
    return item;
}

void setItemTitles(NSMenu *receiver, const NSArray *titles) {
    if (!receiver || !titles) return;
    const NSUInteger n = std::min(titles->count(), NSUInteger(receiver->numberOfItems()));
    for (NSUInteger i = 0; i < n; ++i)
        if (auto *title = XCast<NSString>(titles->objectAtIndex(i)))
            receiver->itemAtIndex(NSInteger(i))->setTitle(title);
}

} // namespace XMenuItemManagement
