// NSDictionary(XDictionaryCreate): dictionaries read from a bundle's resource
// file or from XML property-list data. The init forms take an alloc'd
// receiver and answer it (owned) or nil with the receiver released; the class
// forms answer an autoreleased dictionary of the class they are given.
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>

namespace XDictionaryCreate {

// -initWithResource:ofBundle: the resource is named with its extension; a
// nil bundle is the main bundle.
NSDictionary *initWithResource(NSDictionary *receiver, const NSString *name, const NSBundle *bundle);
NSDictionary *dictionaryWithResource(Class receiver, const NSString *name, const NSBundle *bundle);
// -initWithXMLData: nil unless the data holds a property list whose top
// level is a dictionary.
NSDictionary *initWithXMLData(NSDictionary *receiver, const NSData *data);
NSDictionary *dictionaryWithXMLData(Class receiver, const NSData *data);

} // namespace XDictionaryCreate
