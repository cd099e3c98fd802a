// ProductGate's controller: the configuration, the product records made
// from it and from the locale, the comparison with the installed products
// and the record of the installed product.
#pragma once

#include "EC_Debug.h"
#include "ProductInfo.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

class ProductInfoController {
  public:
    // Loads the configuration and the product information; IsReady tells
    // whether it worked.
    ProductInfoController();
    ProductInfoController(const ProductInfoController &) = delete;
    ProductInfoController &operator=(const ProductInfoController &) = delete;

    Boolean IsReady() const { return ready; }
    Boolean SkipInstall() const { return skipInstall; }

    Boolean SetupInstance();
    Boolean GetURLContentToDictionary(CFURLRef url, CFDictionaryRef *dictionary);
    Boolean GetProductInfoDataFromPlist();
    void GetProductInfoFromDictionary(CFDictionaryRef srcDict, product_info *info);
    void GetLocaleDataFromEnvironmentVariable(char *region, char *language);
    void OutputInstallerProductInfo();

    // Whether the installation may go on (sets skipInstall in the
    // extension-installer mode).
    Boolean CompareInstallerPInfoWithCurrentPInfo();
    Boolean CompareProductInfoCore(Boolean update, Boolean addin, UInt32 *result);
    Boolean CompareForExtensionInstaller(UInt32 *result);

    // Records the installed product after the installation.
    Boolean WriteInstallerPInfo();

    const product_info &InstallerPInfo() const { return installerPInfo; }
    const product_info &RelatedPInfo() const { return relatedPInfo; }
    const product_info &LowerVersionPInfo() const { return lowerVersionPInfo; }
    CFStringRef ApplicationPath() const { return applicationPath.get(); }

  private:
    EC_Debug debug;
    Boolean ready;
    Boolean skipInstall;
    rt::Owned<CFDictionaryRef> configuration;
    rt::Owned<CFStringRef> applicationPath;
    product_info installerPInfo;
    product_info relatedPInfo;
    product_info lowerVersionPInfo;
};
