// NSObject (XDraggingInfoObject): typed data from a drag. The receiver is a
// drag's information object (anything that answers draggingPasteboard). Each
// reader answers nil when the receiver has no dragging pasteboard, the type
// is nil or the pasteboard's types do not list it; only then does it read.
#pragma once

#include <Runtime/NSObject.h>

class NSData;
class NSString;

namespace XDraggingInfoObject {

// Autoreleased: dataForType: of the dragging pasteboard.
NSData *pasteboardDataForType(NSObject *receiver, const NSString *type);
// Autoreleased: propertyListForType:.
id pasteboardPropertyListForType(NSObject *receiver, const NSString *type);
// Autoreleased: stringForType:.
NSString *pasteboardStringForType(NSObject *receiver, const NSString *type);

} // namespace XDraggingInfoObject
