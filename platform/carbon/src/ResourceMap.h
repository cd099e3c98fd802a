// The classic resource fork layout, read and written in memory.
//
//   header (16)   data offset, map offset, data length, map length (big-endian)
//   data          per resource: length (4) and bytes
//   map           header copy (16), next map (4), file number (2),
//                 attributes (2), type list offset (2), name list offset (2);
//                 type list: count - 1 (2), per type: type (4), count - 1 (2),
//                 reference list offset (2, from the type list);
//                 reference: ID (2), name offset (2, from the name list;
//                 0xFFFF none), attributes (1), data offset (3), handle (4);
//                 name list: Pascal strings.
//
// The reader checks every offset and count against the bytes it has: a
// field that points outside the fork, a resource that overlaps the end, a type
// listed twice or two resources of one type and ID make the whole fork unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xres {

struct Resource {
    uint32_t type = 0;
    int16_t id = 0;
    bool hasName = false;
    std::string name; // the Pascal string's bytes
    uint8_t attributes = 0;
    std::vector<uint8_t> data;
};

struct Map {
    uint16_t attributes = 0;
    std::vector<Resource> resources; // types in map order, then references in order
};

// False for bytes that are no resource map.
bool read(const uint8_t *bytes, size_t length, Map &out);
// The fork's bytes; false when it cannot be written in the layout (data past
// the 24-bit offsets, more than 65,536 types or references of one type).
bool write(const Map &map, std::vector<uint8_t> &out);

} // namespace xres
