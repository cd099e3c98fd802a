/*
 * Turns the bytes of a resource fork into a Map and back, with no state shared between the two
 * directions. read copies names and data out, so the Map does not depend on the input buffer, and
 * it stops at the first field that fails a check. write first groups the resources by type and
 * adds up their sizes, so that it can refuse what the 16-bit and 24-bit fields cannot hold before
 * it sizes the output; then it fills the zeroed bytes at running offsets. Resources of one type
 * come out together, so a Map with mixed types is read back in another order.
 */
#include "ResourceMap.h"

#include <map>
#include <set>
#include <utility>

namespace xres {
namespace {

constexpr size_t kHeader = 16;
constexpr size_t kMapHeader = 28;
constexpr size_t kTypeEntry = 8;
constexpr size_t kRefEntry = 12;
constexpr size_t kMaxDataOffset = 0xFFFFFF;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}
void put24(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 16);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x);
}
void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

// [offset, offset + count) lies within [0, limit).
bool inside(size_t offset, size_t count, size_t limit) { return offset <= limit && count <= limit - offset; }

} // namespace

bool read(const uint8_t *bytes, size_t length, Map &out) {
    // On false, out may hold the resources read before the bad field, so callers must not use it.
    out = Map{};
    if (!bytes || length < kHeader) return false;
    const size_t dataOffset = be32(bytes), mapOffset = be32(bytes + 4);
    const size_t dataLength = be32(bytes + 8), mapLength = be32(bytes + 12);
    // Both ranges must lie in the buffer before anything is read through map or data. inside()
    // subtracts instead of adding, so a huge offset cannot wrap round.
    if (!inside(dataOffset, dataLength, length) || !inside(mapOffset, mapLength, length) || mapLength < kMapHeader)
        return false;
    const uint8_t *map = bytes + mapOffset;
    const uint8_t *data = bytes + dataOffset;
    out.attributes = be16(map + 22);
    const size_t typeList = be16(map + 24), nameList = be16(map + 26);
    if (!inside(typeList, 2, mapLength) || nameList > mapLength) return false;
    // Counts are stored less one, so a stored 0 stands for one type.
    const size_t types = size_t(be16(map + typeList)) + 1;
    if (be16(map + typeList) == 0xFFFF) return true; // an empty map
    if (!inside(typeList + 2, types * kTypeEntry, mapLength)) return false;
    std::set<std::pair<uint32_t, int16_t>> seen;
    std::set<uint32_t> seenTypes;
    size_t total = 0;
    for (size_t t = 0; t < types; ++t) {
        const uint8_t *entry = map + typeList + 2 + t * kTypeEntry;
        const uint32_t type = be32(entry);
        if (!seenTypes.insert(type).second) return false; // one entry per type
        const size_t count = size_t(be16(entry + 4)) + 1;
        const size_t refs = typeList + be16(entry + 6);
        if (!inside(refs, count * kRefEntry, mapLength)) return false;
        total += count;
        // The running total also limits types whose reference lists overlap: a map of 1,200 bytes
        // can list at most 100 references, however many types point at the same ones.
        if (total * kRefEntry > mapLength) return false; // references cannot outnumber the map's bytes
        for (size_t r = 0; r < count; ++r) {
            const uint8_t *ref = map + refs + r * kRefEntry;
            Resource res;
            res.type = type;
            res.id = int16_t(be16(ref));
            if (!seen.insert({type, res.id}).second) return false;
            const uint16_t nameOffset = be16(ref + 2);
            res.attributes = ref[4];
            const size_t at = be24(ref + 5);
            // The four length bytes are checked before they are read, and then the data they
            // announce.
            if (!inside(at, 4, dataLength)) return false;
            const size_t size = be32(data + at);
            if (!inside(at + 4, size, dataLength)) return false;
            res.data.assign(data + at + 4, data + at + 4 + size);
            if (nameOffset != 0xFFFF) {
                const size_t name = nameList + nameOffset;
                // First the length byte is checked, then as many bytes as it gives. An empty name
                // still sets hasName.
                if (!inside(name, 1, mapLength) || !inside(name + 1, map[name], mapLength)) return false;
                res.hasName = true;
                res.name.assign(reinterpret_cast<const char *>(map + name + 1), map[name]);
            }
            out.resources.push_back(std::move(res));
        }
    }
    return true;
}

bool write(const Map &in, std::vector<uint8_t> &out) {
    out.clear();
    // Types in the order they first appear; references of a type in order.
    std::vector<uint32_t> order;
    std::map<uint32_t, std::vector<const Resource *>> byType;
    size_t dataLength = 0, namesLength = 0;
    for (const Resource &r : in.resources) {
        // An empty list marks a type's first appearance. order is kept apart because byType alone
        // would give the types in numeric order.
        auto &list = byType[r.type];
        if (list.empty()) order.push_back(r.type);
        list.push_back(&r);
        if (list.size() > 0x10000 || r.name.size() > 255) return false;
        dataLength += 4 + r.data.size();
        if (r.hasName) namesLength += 1 + r.name.size();
    }
    // With at most 0xFFFF bytes of names the last one starts at 0xFFFE or lower, so no name offset
    // can be taken for the 0xFFFF of a nameless resource.
    if (order.size() > 0x10000 || dataLength > kMaxDataOffset + 1 || namesLength > 0xFFFF) return false;
    const size_t refsStart = 2 + order.size() * kTypeEntry; // from the type list
    const size_t refsLength = in.resources.size() * kRefEntry;
    const size_t typeListLength = refsStart + refsLength;
    // The name list follows the references and its offset has 16 bits. This is tighter than the
    // limits on counts: a single type can have 5,458 references, as 28 + 2 + 8 + 12 * 5,458 is
    // 65,534.
    if (kMapHeader + typeListLength > 0xFFFF) return false;
    // One resource with 3 data bytes and the name ab gives dataLength 7 and namesLength 3. Its map
    // is 28 + 22 + 3 = 53 bytes at offset 263, and the fork 316 bytes.
    const size_t mapLength = kMapHeader + typeListLength + namesLength;
    const size_t dataOffset = 256; // the classic header block
    const size_t mapOffset = dataOffset + dataLength;
    out.assign(mapOffset + mapLength, 0);
    for (size_t at : {size_t(0), mapOffset}) {
        put32(out, at, uint32_t(dataOffset));
        put32(out, at + 4, uint32_t(mapOffset));
        put32(out, at + 8, uint32_t(dataLength));
        put32(out, at + 12, uint32_t(mapLength));
    }
    const size_t map = mapOffset;
    put16(out, map + 22, in.attributes);
    put16(out, map + 24, uint16_t(kMapHeader));
    put16(out, map + 26, uint16_t(kMapHeader + typeListLength));
    const size_t typeList = map + kMapHeader;
    // Without types the subtraction wraps and the cast leaves 0xFFFF, which read() takes as an
    // empty map.
    put16(out, typeList, uint16_t(order.size() - 1)); // 0xFFFF for none
    // data and ref are positions in out, while name counts from the start of the name list. Each
    // must advance by the sizes added up above, or the parts would overlap.
    size_t data = dataOffset, ref = typeList + refsStart, name = 0;
    for (size_t t = 0; t < order.size(); ++t) {
        const auto &list = byType[order[t]];
        const size_t entry = typeList + 2 + t * kTypeEntry;
        put32(out, entry, order[t]);
        put16(out, entry + 4, uint16_t(list.size() - 1));
        put16(out, entry + 6, uint16_t(ref - typeList));
        for (const Resource *r : list) {
            put16(out, ref, uint16_t(r->id));
            put16(out, ref + 2, r->hasName ? uint16_t(name) : uint16_t(0xFFFF));
            out[ref + 4] = r->attributes;
            put24(out, ref + 5, uint32_t(data - dataOffset));
            put32(out, data, uint32_t(r->data.size()));
            std::copy(r->data.begin(), r->data.end(), out.begin() + long(data + 4));
            data += 4 + r->data.size();
            if (r->hasName) {
                const size_t at = map + kMapHeader + typeListLength + name;
                out[at] = uint8_t(r->name.size());
                std::copy(r->name.begin(), r->name.end(), out.begin() + long(at + 1));
                name += 1 + r->name.size();
            }
            ref += kRefEntry;
        }
    }
    return true;
}

} // namespace xres
