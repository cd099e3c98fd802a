// The texts of ProductGate's alerts: the localized strings of the
// installer's resources, with the constant strings put in wherever their key
// stands between percent signs.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

class StringsContainer {
  public:
    StringsContainer();
    StringsContainer(const StringsContainer &) = delete;
    StringsContainer &operator=(const StringsContainer &) = delete;

    // The finished text of the key (owned), or null.
    CFMutableStringRef GetStringFromContent(CFStringRef key);

    Boolean GetLocalizedStrings();
    Boolean GetConstantStrings();
    Boolean CopyStringsContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary);

  private:
    Boolean loaded;
    rt::Owned<CFDictionaryRef> localizedStrings;
    rt::Owned<CFDictionaryRef> constantStrings;
    rt::Owned<CFArrayRef> constantKeys;
};
