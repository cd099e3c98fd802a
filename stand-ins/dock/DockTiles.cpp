// Reading the Dock's tiles and resolving their alias records.
#include "DockTiles.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <vector>

namespace {

const CFStringRef kDomain = CFSTR("com.apple.dock");
const CFStringRef kApps = CFSTR("persistent-apps");

// Accepts a null dictionary, so nested lookups can be chained without a check at each level: a
// missing outer dictionary simply makes the inner values null. The result is borrowed and lives
// only as long as the dictionary that holds it.
template <class T> T valueOf(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type) {
    const void *value = nullptr;
    if (!dictionary || !CFDictionaryGetValueIfPresent(dictionary, key, &value) || !value) return nullptr;
    return CFGetTypeID(value) == type ? static_cast<T>(value) : nullptr;
}

// Copies the UTF-16 units, so length counts units and not visible characters. The extra unit keeps
// the buffer non-empty for an empty string; no terminator is needed, as the length is passed on.
// Null becomes an empty string.
QString toQString(CFStringRef s) {
    if (!s) return {};
    CFIndex length = CFStringGetLength(s);
    std::vector<UniChar> units(size_t(length) + 1);
    CFStringGetCharacters(s, CFRangeMake(0, length), units.data());
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(length));
}

// The Alias Manager works on handles, so the bytes are first copied into one, which is disposed of
// whether or not the alias resolves. Every failure gives an empty path, which is what
// DockTile::resolved() tests. The changed flag is not used: a moved item is found, but its stored
// record is not updated.
QString resolveAlias(CFDataRef data) {
    if (!data || CFDataGetLength(data) <= 0) return {};
    Handle handle = nullptr;
    if (PtrToHand(CFDataGetBytePtr(data), &handle, CFDataGetLength(data)) != noErr) return {};
    FSRef ref;
    Boolean changed = false;
    QString path;
    if (FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &ref, &changed) == noErr) {
        UInt8 buffer[4096];
        if (FSRefMakePath(&ref, buffer, sizeof buffer) == noErr)
            path = QString::fromUtf8(reinterpret_cast<char *>(buffer));
    }
    DisposeHandle(handle);
    return path;
}

// Null when the key is absent or holds something other than an array. Ownership moves from value
// to the returned owner through take(), so the array is released once.
rt::Owned<CFArrayRef> copyApps() {
    CFPreferencesAppSynchronize(kDomain); // the file as it is now
    rt::Owned<CFPropertyListRef> value(CFPreferencesCopyAppValue(kApps, kDomain));
    if (!value || CFGetTypeID(value.get()) != CFArrayGetTypeID()) return {};
    return rt::Owned<CFArrayRef>(static_cast<CFArrayRef>(value.take()));
}

} // namespace

// Entries that are not dictionaries are skipped. In the others a missing or wrongly typed field
// just leaves its string empty, so a tile whose alias is gone still appears in the list,
// unresolved.
QVector<DockTile> ReadDockTiles() {
    QVector<DockTile> tiles;
    rt::Owned<CFArrayRef> apps = copyApps();
    if (!apps) return tiles;
    for (CFIndex i = 0, n = CFArrayGetCount(apps.get()); i < n; ++i) {
        const void *item = CFArrayGetValueAtIndex(apps.get(), i);
        if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) continue;
        auto tile = static_cast<CFDictionaryRef>(item);
        auto tileData = valueOf<CFDictionaryRef>(tile, CFSTR("tile-data"), CFDictionaryGetTypeID());
        auto fileData = valueOf<CFDictionaryRef>(tileData, CFSTR("file-data"), CFDictionaryGetTypeID());
        DockTile t;
        t.label = toQString(valueOf<CFStringRef>(tileData, CFSTR("file-label"), CFStringGetTypeID()));
        t.storedPath = toQString(valueOf<CFStringRef>(fileData, CFSTR("_CFURLString"), CFStringGetTypeID()));
        t.resolvedPath = resolveAlias(valueOf<CFDataRef>(fileData, CFSTR("_CFURLAliasData"), CFDataGetTypeID()));
        // Without a label, the stored path "/Applications/Mail.app" is shown as "Mail.app". The
        // label field itself stays empty, because RemoveDockTile compares it with the stored
        // value.
        t.shownLabel = t.label.isEmpty() ? t.storedPath.section('/', -1) : t.label;
        tiles.push_back(t);
    }
    return tiles;
}

// Fetches the list anew instead of trusting a position from an earlier read, since another program
// may have reordered it. The comparison uses the stored label and path, not the shown or resolved
// ones, which can differ from what the file holds. False means that no entry matched or that the
// change could not be written.
bool RemoveDockTile(const DockTile &tile) {
    rt::Owned<CFArrayRef> apps = copyApps();
    if (!apps) return false;
    for (CFIndex i = 0, n = CFArrayGetCount(apps.get()); i < n; ++i) {
        const void *item = CFArrayGetValueAtIndex(apps.get(), i);
        if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) continue;
        auto tileData =
            valueOf<CFDictionaryRef>(static_cast<CFDictionaryRef>(item), CFSTR("tile-data"), CFDictionaryGetTypeID());
        auto fileData = valueOf<CFDictionaryRef>(tileData, CFSTR("file-data"), CFDictionaryGetTypeID());
        if (toQString(valueOf<CFStringRef>(tileData, CFSTR("file-label"), CFStringGetTypeID())) != tile.label ||
            toQString(valueOf<CFStringRef>(fileData, CFSTR("_CFURLString"), CFStringGetTypeID())) != tile.storedPath)
            continue;
        // The fetched array is immutable, so the edit is made on a copy. The copy keeps the order,
        // so index i names the same entry in both.
        rt::Owned<CFMutableArrayRef> edited(CFArrayCreateMutableCopy(nullptr, 0, apps.get()));
        if (!edited) return false;
        CFArrayRemoveValueAtIndex(edited.get(), i);
        CFPreferencesSetAppValue(kApps, edited.get(), kDomain);
        return CFPreferencesAppSynchronize(kDomain);
    }
    return false;
}

void WriteFirstDockPreferences() {
    CFPreferencesAppSynchronize(kDomain);
    rt::Owned<CFPropertyListRef> apps(CFPreferencesCopyAppValue(kApps, kDomain));
    // Any existing value ends the function, even an empty list, so a user who removed every tile
    // does not count as new.
    if (apps) return;
    rt::Owned<CFArrayRef> empty(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    CFPreferencesSetAppValue(kApps, empty.get(), kDomain);
    rt::Owned<CFPropertyListRef> others(CFPreferencesCopyAppValue(CFSTR("persistent-others"), kDomain));
    // The second list is checked on its own, so one that already exists is kept even when the
    // applications list was missing.
    if (!others) CFPreferencesSetAppValue(CFSTR("persistent-others"), empty.get(), kDomain);
    CFPreferencesAppSynchronize(kDomain);
}
