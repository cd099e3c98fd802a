// The clipboard (scrap) read whole.
#pragma once

#include <Carbon/Scrap.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>

// The current scrap, or null.
ScrapRef ScrapGetCurrentScrap(void);
// The flavour's bytes, owned; null when it is absent or empty.
CFMutableDataRef ScrapCopyDataOfFlavor(ScrapRef scrap, ScrapFlavorType flavor);
// The 'TEXT' flavour decoded in the system encoding, owned; or null.
CFMutableStringRef ScrapCopyString(ScrapRef scrap);
