// NSString(XStringAppleEvent): strings from 'TEXT' descriptors, and the
// open-document request to the application running from a path.
#pragma once

#include <Carbon/AppleEvents.h>
#include <Foundation/NSString.h>

namespace XStringAppleEvent {

// -initWithAEDesc: the receiver (alloc'd) with the descriptor's text in the
// default C string encoding, or nil with the receiver released.
NSString *initWithAEDesc(NSString *receiver, const AEDesc *desc);
// +stringWithAEDesc: an instance of the receiving class (a kind of
// NSString), autoreleased, or nil.
NSString *stringWithAEDesc(Class receiver, const AEDesc *desc);
// The same sent to NSString.
NSString *stringWithAEDesc(const AEDesc *desc);
// -sendOpenFile: YES when ('aevt', 'odoc') with the file's reference ('fsrf')
// was sent to the application running from the receiver's path ("~" in the
// file path is expanded). NO, sending nothing, when it does not run.
BOOL sendOpenFile(const NSString *path, const NSString *file);

} // namespace XStringAppleEvent
