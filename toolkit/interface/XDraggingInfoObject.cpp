#include <Toolkit/XDraggingInfoObject.h>

#include <AppKit/NSPasteboard.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace {

// The receiver's dragging pasteboard when it lists the type, else nil.
NSPasteboard *pasteboardCarrying(NSObject *receiver, const NSString *type) {
    const SEL draggingPasteboard = X_SEL("draggingPasteboard");
    if (!receiver || !receiver->respondsToSelector(draggingPasteboard)) return nullptr;
    NSPasteboard *pasteboard = XCast<NSPasteboard>(receiver->performSelector(draggingPasteboard));
    if (!pasteboard || !type) return nullptr;
    NSArray *types = pasteboard->types();
    return types && types->containsObject(type) ? pasteboard : nullptr;
}

} // namespace

namespace XDraggingInfoObject {

NSData *pasteboardDataForType(NSObject *receiver, const NSString *type) {
    NSPasteboard *pasteboard = pasteboardCarrying(receiver, type);
    return pasteboard ? pasteboard->dataForType(type) : nullptr;
}

id pasteboardPropertyListForType(NSObject *receiver, const NSString *type) {
    NSPasteboard *pasteboard = pasteboardCarrying(receiver, type);
    return pasteboard ? pasteboard->propertyListForType(type) : nullptr;
}

NSString *pasteboardStringForType(NSObject *receiver, const NSString *type) {
    NSPasteboard *pasteboard = pasteboardCarrying(receiver, type);
    return pasteboard ? pasteboard->stringForType(type) : nullptr;
}

} // namespace XDraggingInfoObject
