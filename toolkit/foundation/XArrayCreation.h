// NSArray(XArrayCreation): arrays read from a bundle's resource file or from
// XML property-list data. The init forms take an alloc'd receiver and answer
// it (owned) or nil with the receiver released; the class forms answer an
// autoreleased array of the class they are given (NSMutableArray gives a
// mutable array).
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>

namespace XArrayCreation {

// -initWithResource:ofBundle: the resource is named with its extension
// ("Items.plist"); a nil bundle is the main bundle.
NSArray *initWithResource(NSArray *receiver, const NSString *name, const NSBundle *bundle);
NSArray *arrayWithResource(Class receiver, const NSString *name, const NSBundle *bundle);
// -initWithXMLData: nil unless the data holds a property list whose top
// level is an array.
NSArray *initWithXMLData(NSArray *receiver, const NSData *data);
NSArray *arrayWithXMLData(Class receiver, const NSData *data);

} // namespace XArrayCreation
