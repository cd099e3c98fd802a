/*
 * Turns a folder of bundles into a table of External Code interfaces, keyed by bundle name.
 * loadFolder takes each bundle through the CFPlugIn steps of URL, plug-in, factory, instance and
 * interface; a bundle that fails one adds a line to problems and is skipped. find and names read
 * the table that loadFolder fills. A pointer from find is borrowed from the table, so it must not
 * be used after releaseAll.
 */
#include "PlugInHost.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <filesystem>

namespace host {

namespace fs = std::filesystem;

void PlugInHost::loadFolder(const std::string &folder, std::vector<std::string> &problems) {
    std::error_code ec;
    std::vector<fs::path> bundles;
    // A folder that cannot be opened gives an empty loop and no entry in problems.
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".bundle") bundles.push_back(entry.path());
    // Directory order is unspecified; sorting fixes the order of loading and of the problem lines.
    std::sort(bundles.begin(), bundles.end());

    for (const fs::path &path : bundles) {
        const std::string name = path.stem().string();
        const std::string text = path.string();
        rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8 *>(text.data()), CFIndex(text.size()), true));
        rt::Owned<CFPlugInRef> plugIn(url ? CFPlugInCreate(nullptr, url.get()) : nullptr);
        if (!plugIn) {
            problems.push_back(name + ": not a bundle");
            continue;
        }
        rt::Owned<CFArrayRef> factories(CFPlugInFindFactoriesForPlugInTypeInPlugIn(kExternalCodeTypeID, plugIn.get()));
        if (!factories || CFArrayGetCount(factories.get()) == 0) {
            problems.push_back(name + ": registers no External Code factory");
            continue;
        }
        // Borrowed from the array, so it is valid only while factories lives. Further factories
        // are ignored.
        auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories.get(), 0));
        auto unknown = static_cast<IUnknownVTbl **>(CFPlugInInstanceCreate(nullptr, factory, kExternalCodeTypeID));
        if (!unknown) {
            problems.push_back(name + ": its factory made no instance");
            continue;
        }
        XcodFunctionBlock **interface = nullptr;
        // A successful query hands out a reference of its own, so the one from creation is
        // released whatever the result.
        const HRESULT result = (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kExternalCodeInterfaceID),
                                                          reinterpret_cast<LPVOID *>(&interface));
        (*unknown)->Release(unknown);
        if (result != S_OK || !interface) {
            problems.push_back(name + ": does not answer the External Code interface");
            continue;
        }
        if (!(*interface)->XCodMain) {
            (*interface)->Release(interface);
            problems.push_back(name + ": has no XCodMain");
            continue;
        }
        // The slot is made after the last check, so no bundle that failed one gets an entry. If
        // the name was loaded before, the old interface is released before its plug-in is
        // replaced.
        Loaded &slot = loaded_[name];
        slot.interface = Interface(interface);
        slot.plugIn = std::move(plugIn);
    }
}

XcodFunctionBlock **PlugInHost::find(const std::string &name) const {
    auto it = loaded_.find(name);
    return it == loaded_.end() ? nullptr : it->second.interface.get();
}

std::vector<std::string> PlugInHost::names() const {
    std::vector<std::string> out;
    for (const auto &[name, slot] : loaded_)
        out.push_back(name);
    return out;
}

void PlugInHost::releaseAll() { loaded_.clear(); }

} // namespace host
