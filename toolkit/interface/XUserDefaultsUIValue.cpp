/*
 * Turns a stored Boolean into a cell state; a null receiver gives the off state.
 */
#include <Toolkit/XUserDefaultsUIValue.h>

#include <AppKit/NSControl.h>
#include <Foundation/NSUserDefaults.h>

namespace XUserDefaultsUIValue {

NSInteger cellStateForBoolKey(const NSUserDefaults *receiver, const NSString *key) {
    return receiver && receiver->boolForKey(key) ? NSOnState : NSOffState;
}

} // namespace XUserDefaultsUIValue
