// EXPECT: StringEncodingInternal\.h
// The platform libraries' private headers are not on a plug-in's include path.
#include <CoreFoundation/StringEncodingInternal.h>
