// NSControl (XControl): translating a control's string value through a
// strings table, the current value being the key (see
// XObjectControlLocalize.h for the lookup).
#pragma once

class NSBundle;
class NSControl;
class NSString;

namespace XControl {

void localizeStringValue(NSControl *receiver, const NSString *value, const NSString *table, NSBundle *bundle);
void localizeStringValue(NSControl *receiver);

} // namespace XControl
