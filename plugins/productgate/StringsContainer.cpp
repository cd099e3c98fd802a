/*
 * Loads two strings files from the main bundle and builds finished texts from them. The
 * constructor reads the localized strings first and then the constants, and GetStringFromContent
 * later looks up a localized text and replaces the markers in a fresh copy. Both files go through
 * CopyStringsContentToDictionary, which relies on CopyDictionaryAtURL for reading and parsing. The
 * loaded flag joins the two phases: while it is false, no text is given out.
 */
#include "StringsContainer.h"

#include "PropertyListFile.h"

#include <Carbon/Files.h>
#include <CoreFoundation/CFBundle.h>
#include <Runtime/Owned.h>

#include <cstdio>
#include <cstdlib>

// Only the localized strings are required. When the constants fail, the object still counts as
// loaded, and texts can come back with their markers left in. Errors go to standard error, as a
// constructor has no result to return.
StringsContainer::StringsContainer() : loaded(false) {
    const char *name = "StringsContainer";
    if (!GetLocalizedStrings()) {
        fprintf(stderr, "%s : GetLocalizedStrings()\n", name);
        return;
    }
    if (!GetConstantStrings()) fprintf(stderr, "%s : GetConstantStrings()\n", name);
    loaded = true;
}

Boolean StringsContainer::GetLocalizedStrings() {
    const char *name = "GetLocalizedStrings";
    CFBundleRef main = CFBundleGetMainBundle();
    // These owners are declared outside the branches because localization only borrows from one of
    // them and must stay valid until the URL lookup below.
    rt::Owned<CFStringRef> lprojName;
    rt::Owned<CFArrayRef> localizations, preferred;
    CFStringRef localization = nullptr;
    // The environment variable overrides the user's language order. With Zv_lproj set to "de", the
    // strings of the "de" localization are looked up directly, and the preferred list is not
    // consulted.
    if (const char *lproj = getenv("Zv_lproj")) {
        lprojName.reset(CFStringCreateWithCString(nullptr, lproj, kCFStringEncodingUTF8));
        if (!lprojName) {
            fprintf(stderr, "%s : CFStringCreateWithCString()", name);
            return false;
        }
        localization = lprojName.get();
    } else {
        localizations.reset(main ? CFBundleCopyBundleLocalizations(main) : nullptr);
        if (!localizations) {
            fprintf(stderr, "%s : CFBundleCopyBundleLocalizations()", name);
            return false;
        }
        // Orders the bundle's localizations by the user's language preferences, so the first entry
        // is the best match.
        preferred.reset(CFBundleCopyPreferredLocalizationsFromArray(localizations.get()));
        if (!preferred) {
            fprintf(stderr, "%s : CFBundleCopyPreferredLocalizationsFromArray()", name);
            return false;
        }
        // Belongs to the ordered list.
        localization = CFArrayGetCount(preferred.get()) > 0
                           ? static_cast<CFStringRef>(CFArrayGetValueAtIndex(preferred.get(), 0))
                           : nullptr;
        if (!localization) {
            fprintf(stderr, "%s : CFArrayGetValueAtIndex()", name);
            return false;
        }
    }
    rt::Owned<CFURLRef> url(main ? CFBundleCopyResourceURLForLocalization(main, CFSTR("Localizable"), CFSTR("strings"),
                                                                          nullptr, localization)
                                 : nullptr);
    if (!url) {
        fprintf(stderr, "%s : CFBundleCopyResourceURLForLocalization()", name);
        return false;
    }
    if (!CopyStringsContentToDictionary(url.get(), localizedStrings.out())) {
        fprintf(stderr, "%s : CopyStringsContentToDictionary()", name);
        return false;
    }
    return true;
}

Boolean StringsContainer::GetConstantStrings() {
    const char *name = "GetConstantStrings";
    CFBundleRef main = CFBundleGetMainBundle();
    rt::Owned<CFURLRef> url(main ? CFBundleCopyResourceURL(main, CFSTR("Constant"), CFSTR("strings"), nullptr)
                                 : nullptr);
    if (!url) {
        fprintf(stderr, "%s : CFBundleCopyResourceURL()\n", name);
        return false;
    }
    FSRef ref;
    // An FSRef can only be made for an existing item, so this reports a missing file before any
    // reading starts. The reference itself is not used further.
    if (!CFURLGetFSRef(url.get(), &ref)) {
        fprintf(stderr, "%s : CFURLGetFSRef()\n", name);
        return false;
    }
    if (!CopyStringsContentToDictionary(url.get(), constantStrings.out())) {
        fprintf(stderr, "%s : CopyStringsContentToDictionary()\n", name);
        return false;
    }
    const CFIndex count = CFDictionaryGetCount(constantStrings.get());
    // Room for at least one pointer is requested, because malloc(0) may return null and an empty
    // dictionary would then look like a failed allocation.
    const void **keys = static_cast<const void **>(malloc(sizeof(void *) * size_t(count > 0 ? count : 1)));
    if (!keys) {
        fprintf(stderr, "%s : malloc()\n", name);
    } else {
        CFDictionaryGetKeysAndValues(constantStrings.get(), keys, nullptr);
        // The array retains the keys through its callbacks, so the plain C buffer can be freed
        // right after.
        constantKeys.reset(CFArrayCreate(nullptr, keys, count, &kCFTypeArrayCallBacks));
        free(keys);
    }
    return constantStrings && constantKeys;
}

// The caller owns the dictionary stored through the pointer. On failure the pointer holds null, so
// the result and the return value agree.
Boolean StringsContainer::CopyStringsContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary) {
    const char *name = "CopyStringsContentToDictionary";
    *dictionary = nullptr;
    if (!url) return false;
    PropertyListFailure failure;
    rt::Owned<CFStringRef> error;
    *dictionary = CopyDictionaryAtURL(url, failure, error.out());
    if (failure == PropertyListFailure::Read) {
        fprintf(stderr, "%s : CFURLCreateDataAndPropertiesFromResource()\n", name);
    } else if (failure == PropertyListFailure::Parse) {
        fprintf(stderr, "%s : CFPropertyListCreateFromXMLData()\n", name);
        if (error) CFShow(error.get());
    }
    return *dictionary != nullptr;
}

// Works in three steps: find the localized text, copy it, then run one replacement pass for each
// constant key. A constant that cannot be used is logged and skipped, so its marker stays in the
// text while the others are still replaced. The caller must release the result.
CFMutableStringRef StringsContainer::GetStringFromContent(CFStringRef key) {
    const char *name = "GetStringFromContent";
    if (!loaded) return nullptr;
    CFStringRef localized = GetStringValue(localizedStrings.get(), key);
    if (!localized) {
        fprintf(stderr, "%s : CFDictionaryGetValue()", name);
        return nullptr;
    }
    // The maximum length 0 means no limit, so the text can grow when a value is longer than its
    // marker.
    CFMutableStringRef text = CFStringCreateMutableCopy(nullptr, 0, localized);
    if (!text) {
        fprintf(stderr, "%s : CFStringCreateMutableCopy()", name);
        return nullptr;
    }
    // Without constant keys the count is 0, and the localized text is returned as it stands.
    const CFIndex count = constantKeys ? CFArrayGetCount(constantKeys.get()) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        auto constant = static_cast<CFStringRef>(CFArrayGetValueAtIndex(constantKeys.get(), i));
        if (!constant) {
            fprintf(stderr, "%s : CFArrayGetValueAtIndex()", name);
            continue;
        }
        CFStringRef value = GetStringValue(constantStrings.get(), constant);
        if (!value) {
            fprintf(stderr, "%s : CFDictionaryGetValue()", name);
            continue;
        }
        // In the format, "%%" yields one percent sign and "%@" the key, so the key NAME gives the
        // marker "%NAME%".
        rt::Owned<CFStringRef> marker(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%%%@%%"), constant));
        if (!marker) {
            fprintf(stderr, "%s : CFStringCreateWithFormat()", name);
            continue;
        }
        // The range is taken anew in each pass, because an earlier replacement may have changed
        // the length. A marker inside an inserted value is replaced only if its key comes later in
        // the list.
        CFStringFindAndReplace(text, marker.get(), value, CFRangeMake(0, CFStringGetLength(text)), 0);
    }
    return text;
}
