// The registry's calls: the checks that installers make before installing,
// and the records they write afterwards.
#include "Registry.h"

#include <cstring>

using namespace tessaly;

namespace {

constexpr uint32_t kUnusableCode = kTessalyNoRecord | kTessalyUnusable;
constexpr uint32_t kRegistryErrorCode = kTessalyNoRecord | kTessalyRegistryError;

// Whether an installed row is in a locale related to the target's: the same
// language and region, unless the target's flags leave either unchecked.
bool related(const Row &row, const Product &target) {
    // Only the target's flags count; those stored with the row are not looked at. With both
    // uncheck flags set, every row is related.
    return ((target.flags & kProductInfoUncheckLanguage) || row.language == target.language) &&
           ((target.flags & kProductInfoUncheckRegion) || row.region == target.region);
}

// Of the related rows, the one with the newest version; null when none.
const Row *newestRelated(const std::vector<Row> &rows, const Product &target) {
    const Row *best = nullptr;
    // A tie keeps the earlier row, so equal versions go to the first in rowsOf's language and
    // region order. The result points into rows and is good only while that vector is unchanged.
    for (const Row &r : rows)
        if (related(r, target) && (!best || compareVersions(r.version, best->version) > 0)) best = &r;
    return best;
}

void clear(product_info *record) {
    if (record) memset(record, 0, sizeof *record);
}

// The code and the return value are independent: ChkVersionProduct can return 1 with a nonzero
// code, for instance when a newer version than the target's is there.
uint8_t answer(uint32_t *result, uint32_t code, bool ok) {
    if (result) *result = code;
    return ok ? 1 : 0;
}

// The key and path of a location write: the record's group and locale with
// the given name; false (with the last error) for missing or unterminated
// arguments.
bool locationOf(const product_info *record, const char *name, const tessaly_location *location, Product &key,
                std::string &path) {
    if (!record || !name || !location || !productOf(*record, key)) {
        setLastError("the record names no product, or an argument is missing");
        return false;
    }
    key.name.assign(name, strnlen(name, sizeof record->name));
    // strnlen gives the full array size when there is no terminator, so the longest accepted path
    // is one byte shorter than the array.
    const size_t pathLength = strnlen(location->path, sizeof location->path);
    if (key.name.empty() || pathLength == 0 || pathLength == sizeof location->path) {
        setLastError("the name or the application's path is empty or not terminated");
        return false;
    }
    path.assign(location->path, pathLength);
    return true;
}

} // namespace

extern "C" {

uint8_t ChkLanguageRelatedProduct(const product_info *target, product_info *current, uint32_t *result) {
    clear(current);
    Product wanted;
    if (!target || !productOf(*target, wanted)) return answer(result, kUnusableCode, false);
    std::vector<Row> rows;
    {
        Transaction t(Transaction::Kind::Read);
        if (!t.ok() || !t.rowsOf(wanted.group, wanted.name, rows)) return answer(result, kRegistryErrorCode, false);
    }
    // A product that is not installed in any locale is a success with code 0, unlike in the
    // version check, which returns 0 with kTessalyNoRecord.
    if (rows.empty()) return answer(result, 0, true);
    if (const Row *r = newestRelated(rows, wanted)) {
        if (current) recordOf(*r, *current);
        return answer(result, kTessalyRelated, true);
    }
    uint32_t code = 0;
    for (const Row &r : rows) {
        // No row is related here, so a row whose language passes must differ in region. Wanting
        // en/US without flags, with de/US and en/GB installed, sets both codes; a row that differs
        // in both counts as language only.
        if (!(wanted.flags & kProductInfoUncheckLanguage) && r.language != wanted.language)
            code |= kTessalyOtherLanguage;
        else
            code |= kTessalyOtherRegion;
    }
    // The row handed back is the first by language and region, which need not be the newest.
    if (current) recordOf(rows.front(), *current);
    return answer(result, code, false);
}

uint8_t ChkVersionProduct(const product_info *target, const char *lower, product_info *current, uint32_t *result) {
    clear(current);
    Product wanted;
    std::string lowest;
    if (!target || !productOf(*target, wanted) || wanted.version.empty() ||
        (lower && !paddedField(lower, 4, 3, lowest)))
        return answer(result, kUnusableCode, false);
    std::vector<Row> rows;
    {
        Transaction t(Transaction::Kind::Read);
        if (!t.ok() || !t.rowsOf(wanted.group, wanted.name, rows)) return answer(result, kRegistryErrorCode, false);
    }
    const Row *installed = newestRelated(rows, wanted);
    if (!installed) return answer(result, kTessalyNoRecord, false);
    if (current) recordOf(*installed, *current);

    int at = 0;
    const int order = compareVersions(installed->version, wanted.version, &at);
    // at is 0 to 2, so the older codes are three neighbouring bits: 120 installed against a target
    // of 130 differs at position 1 and gives kTessalyOlderFirst << 1.
    uint32_t code = order == 0 ? 0 : order > 0 ? kTessalyNewer : (kTessalyOlderFirst << at);
    if (!lower) // is the target's version, or a newer one, there?
        return answer(result, code, order >= 0);
    // With a lowest version: can the installed version be updated to the target's?
    if (!lowest.empty() && compareVersions(installed->version, lowest) < 0)
        return answer(result, kTessalyBelowLower, false);
    // An older or equal version can be updated. With 120 installed and 130 wanted, a lower of 110
    // returns 1 here, while 125 has already returned kTessalyBelowLower. A blank lower sets no
    // limit but still asks this question.
    return answer(result, code, order <= 0);
}

uint8_t WriteProductInfo(const product_info *record, product_info *previous) {
    return WriteProductRecord(record, previous, nullptr, nullptr, nullptr);
}

uint8_t WriteProductPath(const product_info *record, const char *name, const tessaly_location *location,
                         const uint32_t *creator) {
    Product key;
    std::string path;
    if (!locationOf(record, name, location, key, path)) return 0;
    Transaction t(Transaction::Kind::Write);
    bool found = false;
    if (!t.ok() || !t.setLocation(key, path, location->volume, location->parent_id, location->node_id,
                                  creator ? *creator : 0, found))
        return 0;
    if (!found) {
        setLastError("the product has not been recorded");
        return 0;
    }
    return t.commit() ? 1 : 0;
}

uint8_t WriteProductRecord(const product_info *record, product_info *previous, const char *name,
                           const tessaly_location *location, const uint32_t *creator) {
    // previous is zeroed before record is read, so the two must not be the same struct.
    clear(previous);
    Product product, key;
    std::string path;
    if (!record || !productOf(*record, product)) {
        setLastError("the record names no product, or its text is not ASCII");
        return 0;
    }
    if (location && !locationOf(record, name, location, key, path)) return 0;
    // upsert uses product and setLocation uses key, so differing names would put the place on
    // another row.
    if (location && (key.name != product.name)) {
        setLastError("the name is not the record's");
        return 0;
    }
    // The record and its application's place change together or not at all.
    Transaction t(Transaction::Kind::Write);
    Row old;
    bool found = false, located = false;
    if (!t.ok() || !t.upsert(product, old, found)) return 0;
    if (location && !t.setLocation(key, path, location->volume, location->parent_id, location->node_id,
                                   creator ? *creator : 0, located))
        return 0;
    if (!t.commit()) return 0;
    // Filled only after the commit: a failed write, or a first record, leaves previous zeroed.
    if (found && previous) recordOf(old, *previous);
    return 1;
}

uint8_t TessalyDatabasePath(char *buffer, size_t size) {
    const std::string path = databasePath();
    // The terminator needs a byte too: a path of 10 characters takes a buffer of at least 11. A
    // short buffer is left untouched.
    if (path.empty() || !buffer || path.size() >= size) return 0;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

uint8_t TessalyListProducts(tessaly_entry_fn fn, void *context) {
    std::vector<Row> rows;
    {
        Transaction t(Transaction::Kind::Read);
        if (!t.ok() || !t.allRows(rows)) return 0;
    }
    for (const Row &r : rows) {
        // The strings are borrowed from rows, so the callback must copy what it wants to keep. The
        // read transaction is already closed when it runs.
        tessaly_entry e = {r.group.c_str(),   r.name.c_str(), r.language.c_str(), r.region.c_str(),
                           r.version.c_str(), r.flags,        r.path.c_str(),     r.volume,
                           r.parentID,        r.nodeID,       r.creator,          r.updated};
        if (fn) fn(&e, context);
    }
    return 1;
}

uint8_t TessalyRemoveProduct(const product_info *record, int anyLocale, unsigned *removed) {
    if (removed) *removed = 0;
    Product key;
    if (!record || !productOf(*record, key)) {
        setLastError("the record names no product, or its text is not ASCII");
        return 0;
    }
    Transaction t(Transaction::Kind::Write);
    unsigned n = 0;
    if (!t.ok() || !t.remove(key, anyLocale != 0, n) || !t.commit()) return 0;
    // Set only after the commit, so a failed call reports 0 even if rows had been deleted before
    // the rollback.
    if (removed) *removed = n;
    return 1;
}

} // extern "C"
