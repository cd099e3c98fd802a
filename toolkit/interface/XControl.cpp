#include <Toolkit/XControl.h>

#include <AppKit/NSControl.h>
#include <Foundation/NSBundle.h>

namespace XControl {

void localizeStringValue(NSControl *receiver, const NSString *value, const NSString *table, NSBundle *bundle) {
    if (!receiver) return;
    if (!bundle) bundle = NSBundle::mainBundle();
    if (!bundle) return;
    NSString *translated = bundle->localizedStringForKey(receiver->stringValue(), value, table);
    if (translated) receiver->setStringValue(translated);
}

void localizeStringValue(NSControl *receiver) { localizeStringValue(receiver, nullptr, nullptr, nullptr); }

} // namespace XControl
