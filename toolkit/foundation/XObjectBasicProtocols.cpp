/*
 * Boxes an object's hash, cast to unsigned int, in a number object.
 */
#include <Toolkit/XObjectBasicProtocols.h>

namespace XObjectBasicProtocols {

NSNumber *hashNumber(const NSObject *receiver) {
    return receiver ? NSNumber::numberWithUnsignedInt(static_cast<unsigned int>(receiver->hash())) : nil;
}

} // namespace XObjectBasicProtocols
