// The comparison of the installer's product with the installed products,
// and the message that the configuration attaches to its result.
#include "ProductInfoController.h"

#include "PropertyListFile.h"
#include "SheetAlert.h"
#include "StringsContainer.h"

#include <CoreFoundation/CFNumber.h>
#include <Runtime/Owned.h>

#include <cstring>

namespace {

// Start value of the result; finding it still there after the mode has been handled means that no
// code was written, as with an unknown mode.
constexpr UInt32 kNoComparison = 0xFFFFFFFF;
// Replaces a code of 0 or an older bit where the comparison refuses; its message is configured
// under "0x80000000".
constexpr UInt32 kRefused = 0x80000000;
constexpr UInt32 kOlderBits = kTessalyOlderFirst | kTessalyOlderSecond | kTessalyOlderThird;

} // namespace

Boolean ProductInfoController::CompareInstallerPInfoWithCurrentPInfo() {
    const char *name = "CompareInstallerPInfoWithCurrentPInfo";
    UInt32 result = kNoComparison;
    Boolean answer = false;

    CFStringRef mode = GetStringValue(configuration.get(), CFSTR("ComparisonMode"));
    if (!mode) {
        debug.Print("%s : CFDictionaryGetValueIfPresent(1)\n", name);
        return false;
    }
    // This mode reports through skipInstall and shows no message, so the comparison's own return
    // value is dropped.
    if (CFEqual(mode, CFSTR("EX_INSTALLER"))) {
        CompareForExtensionInstaller(&result);
        return true;
    }
    if (CFEqual(mode, CFSTR("INSTALLER")))
        answer = CompareProductInfoCore(false, false, &result);
    else if (CFEqual(mode, CFSTR("UPDATER")))
        answer = CompareProductInfoCore(true, false, &result);
    else if (CFEqual(mode, CFSTR("ADDIN")))
        answer = CompareProductInfoCore(false, true, &result);

    if (result == kNoComparison) {
        debug.Print("%s : compareResult == ULONG_MAX", name);
        return answer;
    }
    // The code is the key of its entry in ComparisonResult: eight upper-case digits padded with
    // zeros, so 0 looks up "0x00000000".
    rt::Owned<CFStringRef> code(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("0x%08X"), unsigned(result)));
    if (!code) {
        debug.Print("%s : CFStringCreateWithFormat()\n", name);
        return answer;
    }
    // The first lookup that fails ends the step; its number names it.
    CFDictionaryRef results = nullptr, entry = nullptr;
    CFStringRef key = nullptr;
    CFBooleanRef display = nullptr;
    int failedLookup = 0;
    if (!(results = GetDictionaryValue(configuration.get(), CFSTR("ComparisonResult"))))
        failedLookup = 2;
    else if (!(entry = GetDictionaryValue(results, code.get())))
        failedLookup = 3;
    else if (!(key = GetStringValue(entry, CFSTR("Key"))))
        failedLookup = 4;
    else if (!(display = static_cast<CFBooleanRef>(GetValueOfType(entry, CFSTR("Display"), CFBooleanGetTypeID()))))
        failedLookup = 5;
    // A missing entry costs only the message; the comparison's answer still decides.
    if (failedLookup) {
        debug.Print("%s : CFDictionaryGetValueIfPresent(%d)\n", name, failedLookup);
        return answer;
    }
    if (!CFBooleanGetValue(display)) return answer;

    StringsContainer strings;
    rt::Owned<CFMutableStringRef> title, message, defaultText, cancelText;
    // A positive answer is put as a Yes/No question; a negative one offers OK and leaves
    // cancelText empty. The sheet's return value then replaces answer.
    if (answer) {
        title.reset(strings.GetStringFromContent(CFSTR("IDS_UI_PRDMSG_TITLE_INFO")));
        message.reset(strings.GetStringFromContent(key));
        defaultText.reset(strings.GetStringFromContent(CFSTR("IDS_UI_BUTTON_YES")));
        cancelText.reset(strings.GetStringFromContent(CFSTR("IDS_UI_BUTTON_NO")));
    } else {
        title.reset(strings.GetStringFromContent(CFSTR("IDS_UI_PRDMSG_TITLE_CAUTION")));
        message.reset(strings.GetStringFromContent(key));
        defaultText.reset(strings.GetStringFromContent(CFSTR("IDS_UI_BUTTON_OK")));
    }
    return ShowSheetAlert(title.get(), message.get(), defaultText.get(), cancelText.get());
}

// Looks for a related product first and checks the installer's version only if one is found. A
// false return still leaves the code in result, which the caller needs to pick the message.
Boolean ProductInfoController::CompareProductInfoCore(Boolean update, Boolean addin, UInt32 *result) {
    product_info scratch;
    memset(&scratch, 0, sizeof scratch);

    Boolean ok = ChkLanguageRelatedProduct(&installerPInfo, &scratch, result);
    if (*result & kTessalyRelated) {
        if (update) {
            ok = ChkVersionProduct(&installerPInfo, lowerVersionPInfo.version, &scratch, result);
            if (*result == 0) {
                *result = kRefused;
                return false;
            }
        } else {
            ok = ChkVersionProduct(&installerPInfo, nullptr, &scratch, result);
        }
    } else {
        // Another language, another region or both become one code, so a single configured entry
        // serves all three cases.
        if (*result & (kTessalyOtherLanguage | kTessalyOtherRegion)) *result = kTessalyOtherLanguage;
        if (update && *result == 0) {
            *result = kRefused;
            return false;
        }
    }
    if (!ok) return false;
    if (addin) {
        ok = ChkVersionProduct(&relatedPInfo, nullptr, &scratch, result);
        // An add-in also depends on the related product: a code of 0 or an older bit from its
        // check turns into kRefused, other codes stay.
        if (*result == 0 || (*result & kOlderBits)) *result = kRefused;
        return ok;
    }
    return true;
}

Boolean ProductInfoController::CompareForExtensionInstaller(UInt32 *result) {
    product_info scratch;
    // version[0] is 0 only if the configuration gave no version key, since a present key fills the
    // field with spaces first.
    if (relatedPInfo.group[0] && relatedPInfo.name[0] && relatedPInfo.version[0]) {
        memset(&scratch, 0, sizeof scratch);
        ChkVersionProduct(&relatedPInfo, nullptr, &scratch, result);
        // A related product with a record and no older bit settles it: the installation is skipped
        // and the installer's own product is not checked.
        if (!(*result & (kTessalyNoRecord | kOlderBits))) {
            skipInstall = true;
            return true;
        }
    }
    memset(&scratch, 0, sizeof scratch);
    ChkVersionProduct(&installerPInfo, nullptr, &scratch, result);
    if (*result == 0) {
        skipInstall = false;
        return true;
    }
    if (!(*result & kOlderBits)) return false;
    // Both are cleared so that the version check leaves nothing behind for the test of
    // kTessalyRelated.
    memset(&scratch, 0, sizeof scratch);
    *result = 0;
    ChkLanguageRelatedProduct(&installerPInfo, &scratch, result);
    if (*result & kTessalyRelated) {
        skipInstall = false;
        return true;
    }
    return false;
}
