// Loading the configuration and filling the product records.
#include "ProductInfoController.h"

#include "PropertyListFile.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <cstring>

namespace {

// Converts the string as ASCII into field (size bytes with the terminator);
// false, with the field untouched, when it does not fit or is not ASCII.
bool copyASCII(CFStringRef string, char *field, size_t size) {
    // size counts the terminator, so a 32-byte field takes at most 31 characters; sizes above this
    // buffer's 64 are turned down before the conversion.
    char buffer[64];
    if (!string || size > sizeof buffer || !CFStringGetCString(string, buffer, CFIndex(size), kCFStringEncodingASCII))
        return false;
    // Only the text and its terminator are copied, so the bytes behind them keep what the caller
    // put there.
    memcpy(field, buffer, strlen(buffer) + 1);
    return true;
}

// Copies at most four bytes and no terminator over a field already filled with spaces: EN becomes
// E, N and two spaces, and an unset variable leaves four spaces.
void copyEnvironment(const char *name, char *field) {
    const char *value = getenv(name);
    if (!value) return;
    const size_t n = strnlen(value, 4);
    memcpy(field, value, n);
}

} // namespace

// The records are zeroed before anything can fail, so those not filled later read as empty. ready
// turns true only after both loading steps, and the second reads the configuration stored by the
// first.
ProductInfoController::ProductInfoController() : ready(false), skipInstall(false) {
    memset(&installerPInfo, 0, sizeof installerPInfo);
    memset(&relatedPInfo, 0, sizeof relatedPInfo);
    memset(&lowerVersionPInfo, 0, sizeof lowerVersionPInfo);
    const char *name = "ProductInfoController";
    if (!SetupInstance()) {
        debug.Print("%s : SetupInstance()\n", name);
        return;
    }
    if (!GetProductInfoDataFromPlist()) {
        debug.Print("%s : GetProductInfoDataFromPlist()\n", name);
        return;
    }
    ready = true;
}

Boolean ProductInfoController::SetupInstance() {
    const char *name = "SetupInstance";
    // The main bundle is that of the running application, not of the plug-in, so the configuration
    // is looked for in the application's resources.
    CFBundleRef main = CFBundleGetMainBundle();
    rt::Owned<CFURLRef> url(
        main ? CFBundleCopyResourceURL(main, CFSTR("ProductInfoController"), CFSTR("plist"), CFSTR("Configuration"))
             : nullptr);
    if (!url) {
        debug.Print("%s : CFBundleCopyResourceURL()\n", name);
        return false;
    }
    rt::Owned<CFDictionaryRef> dictionary;
    if (!GetURLContentToDictionary(url.get(), dictionary.out())) {
        debug.Print("%s : GetURLContentToDictionary()\n", name);
        return false;
    }
    // configuration takes a reference of its own, because dictionary releases its one when the
    // method returns.
    configuration.assign(dictionary.get());
    if (!configuration) {
        debug.Print("%s : CFRetain()\n", name);
        return false;
    }
    return true;
}

// On success the caller owns the dictionary; on failure it gets null. The failure kind only
// chooses the log line, as the pointer alone decides the result.
Boolean ProductInfoController::GetURLContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary) {
    const char *name = "GetURLContentToDictionary";
    *dictionary = nullptr;
    if (!url) return false;
    PropertyListFailure failure;
    rt::Owned<CFStringRef> error;
    *dictionary = CopyDictionaryAtURL(url, failure, error.out());
    if (failure == PropertyListFailure::Read) debug.Print("%s : CFURLCreateDataAndPropertiesFromResource()\n", name);
    if (failure == PropertyListFailure::Parse) debug.Print("%s : CFPropertyListCreateFromXMLData()\n", name);
    return *dictionary != nullptr;
}

// One of the four entries is enough for true; a missing product is logged and its record stays
// zeroed.
Boolean ProductInfoController::GetProductInfoDataFromPlist() {
    const char *name = "GetProductInfoDataFromPlist";
    CFDictionaryRef productInfo = GetDictionaryValue(configuration.get(), CFSTR("ProductInfo"));
    if (!productInfo) {
        debug.Print("%s : CFDictionaryGetValueIfPresent()\n", name);
        return false;
    }
    bool any = false;
    // Lower_Version gets no locale, because the comparison takes nothing but the version from that
    // record.
    struct {
        CFStringRef key;
        product_info *record;
        bool withLocale;
    } records[] = {{CFSTR("Installer"), &installerPInfo, true},
                   {CFSTR("Related"), &relatedPInfo, true},
                   {CFSTR("Lower_Version"), &lowerVersionPInfo, false}};
    for (const auto &r : records) {
        CFDictionaryRef product = GetDictionaryValue(productInfo, r.key);
        if (!product) {
            debug.Print("%s : CFDictionaryGetValueIfPresent()\n", name);
            continue;
        }
        any = true;
        // This call clears the whole record, so the locale has to be filled in after it.
        GetProductInfoFromDictionary(product, r.record);
        if (r.withLocale) GetLocaleDataFromEnvironmentVariable(r.record->region, r.record->language);
    }
    if (CFStringRef path = GetStringValue(productInfo, CFSTR("AppInfo"))) {
        any = true;
        applicationPath.assign(path);
        if (!applicationPath) debug.Print("%s : CFRetain()\n", name);
    } else {
        debug.Print("%s : CFDictionaryGetValueIfPresent()\n", name);
    }
    return any;
}

void ProductInfoController::GetProductInfoFromDictionary(CFDictionaryRef srcDict, product_info *info) {
    if (!srcDict) {
        debug.Print("%s : srcDict == NULL", "GetProductInfoFromDictionary");
        return;
    }
    // Starting from zeros, a missing group or name stays empty and a missing flag stays 0.
    memset(info, 0, sizeof *info);
    copyASCII(GetStringValue(srcDict, CFSTR("group")), info->group, sizeof info->group);
    copyASCII(GetStringValue(srcDict, CFSTR("name")), info->name, sizeof info->name);

    const void *version = nullptr;
    // Presence and type are tested apart: a version key with an unusable value leaves four spaces,
    // an absent key leaves zeros, and CompareForExtensionInstaller tells the two apart by
    // version[0].
    if (CFDictionaryGetValueIfPresent(srcDict, CFSTR("version"), &version)) {
        memset(info->version, ' ', sizeof info->version);
        // The text goes through a buffer so that its terminator does not land in the padded field.
        // At most three characters fit: "1.0" becomes 1.0 and a space.
        char buffer[sizeof info->version] = {};
        if (version && CFGetTypeID(version) == CFStringGetTypeID() &&
            copyASCII(static_cast<CFStringRef>(version), buffer, sizeof buffer))
            memcpy(info->version, buffer, strlen(buffer));
    }

    CFDictionaryRef flags = GetDictionaryValue(srcDict, CFSTR("flags"));
    if (!flags) return;
    // Each key present sets its bit to its value, in this order.
    auto bit = [flags](CFStringRef key, auto set) {
        if (auto value = static_cast<CFBooleanRef>(GetValueOfType(flags, key, CFBooleanGetTypeID())))
            set(UInt8(CFBooleanGetValue(value) ? 1 : 0));
    };
    // The setters are lambdas because the address of a bit-field cannot be taken.
    bit(CFSTR("additional"), [info](UInt8 on) { info->additional = on; });
    bit(CFSTR("charged"), [info](UInt8 on) { info->charged = on; });
    bit(CFSTR("registration"), [info](UInt8 on) { info->registration = on; });
    bit(CFSTR("update"), [info](UInt8 on) { info->update = on; });
    bit(CFSTR("uncheck_language"), [info](UInt8 on) { info->uncheck_language = on; });
    bit(CFSTR("uncheck_region"), [info](UInt8 on) { info->uncheck_region = on; });
    bit(CFSTR("reserved1"), [info](UInt8 on) { info->reserved1 = on; });
    bit(CFSTR("reserved2"), [info](UInt8 on) { info->reserved2 = on; });
}

// Both arguments must have room for four bytes; they are padded with spaces and get no terminator.
void ProductInfoController::GetLocaleDataFromEnvironmentVariable(char *region, char *language) {
    memset(region, ' ', 4);
    memset(language, ' ', 4);
    copyEnvironment("Zv_region", region);
    copyEnvironment("Zv_language", language);
}

void ProductInfoController::OutputInstallerProductInfo() {
    // region, language and version may fill their four bytes without a terminator, so %s needs a
    // five-byte copy. The arrays belong to the method because the returned reference points into
    // them.
    auto field = [](const char *bytes, char(&out)[5]) {
        memcpy(out, bytes, 4);
        out[4] = '\0';
        return out;
    };
    char region[5], language[5], version[5];
    debug.Print("===========================================\n");
    debug.Print("\tTravun Installer\n");
    debug.Print("-------------------------------------------\n");
    debug.Print("    group : %s\n", installerPInfo.group);
    debug.Print("     name : %s\n", installerPInfo.name);
    debug.Print("   region : '%s'\n", field(installerPInfo.region, region));
    debug.Print(" language : '%s'\n", field(installerPInfo.language, language));
    debug.Print("  version : '%s'\n", field(installerPInfo.version, version));
    debug.Print("===========================================\n");
}
