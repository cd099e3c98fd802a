// The stored form of a compiled script (typeOSAGenericStorage):
//
//   "XOSA"  version:u16 (1)  flags:u16 (0)  length:u32  crc32:u32   header
//   body (length bytes, crc32 over them):
//     lines:u32  lineStart:u32[lines]        (non-decreasing, the first 0)
//     node := kind:u8 op:u8 start:u32 end:u32 fields:u8
//             [num: IEEE double as u64 when fields & 1]
//             [textLength:u32 text when fields & 2]
//             kids:u32 node[kids]
// All numbers big-endian. The reader takes all of it or nothing: the header,
// the checksum and every bound are checked, nothing may follow the tree, and
// the tree must then pass the same checks as a freshly compiled one.
#include "Script.h"

#include <Carbon/OSA.h>

#include <cstring>

namespace osa {

namespace {

// Turns a program into bytes and back. store writes the body first, because the header needs its
// length and checksum. load tests the header and checksum before it parses anything, reads the
// line starts and the tree through Reader, and hands the tree to prepare, which rebuilds the
// slots, globals and handlers that are not stored. Writer and Reader must agree field by field, so
// a change to one needs the same change in the other.
constexpr uint16_t kVersion = 1;
constexpr size_t kHeader = 16;
constexpr size_t kMaxBody = 64u << 20;
// A node without number, text or kids: kind 1, op 1, start 4, end 4, fields 1 and kid count 4 make
// 15 bytes.
constexpr size_t kMinNode = 15;

// The common reflected CRC-32, as used by zlib. The table is filled once, by the initializer of a
// function-local static, which the language guarantees to run a single time even with several
// threads.
uint32_t crc32(const unsigned char *p, size_t n) {
    static uint32_t table[256];
    static const bool ready = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct Writer {
    std::vector<unsigned char> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    // Writes a node before its children, recursively. Slots are left out, as prepare works them
    // out again after loading.
    void node(const Node &n) {
        u8(uint8_t(n.kind));
        u8(n.op);
        u32(uint32_t(n.start));
        u32(uint32_t(n.end));
        uint8_t fields = (n.num != 0 ? 1 : 0) | (!n.text.empty() ? 2 : 0);
        u8(fields);
        if (fields & 1) {
            uint64_t bits;
            memcpy(&bits, &n.num, sizeof bits);
            u64(bits);
        }
        if (fields & 2) {
            u32(uint32_t(n.text.size()));
            out.insert(out.end(), n.text.begin(), n.text.end());
        }
        u32(uint32_t(n.kids.size()));
        for (const auto &k : n.kids)
            node(*k);
    }
};

// Errors are sticky: once ok is false, further reads return 0 and do not advance. Callers can thus
// read several fields and test ok once at the end.
struct Reader {
    const unsigned char *p;
    size_t left;
    size_t nodes = 0;
    bool ok = true;

    // Only checks that n bytes remain; the caller moves p and reduces left.
    bool take(size_t n) {
        if (!ok || n > left) return ok = false;
        return true;
    }
    uint8_t u8() {
        if (!take(1)) return 0;
        --left;
        return *p++;
    }
    uint16_t u16() {
        // Reads the high half in its own statement, because the order in which two calls within
        // one expression run is not fixed.
        uint16_t hi = u8();
        return uint16_t(hi << 8 | u8());
    }
    uint32_t u32() {
        uint32_t hi = u16();
        return hi << 16 | u16();
    }
    uint64_t u64() {
        uint64_t hi = u32();
        return hi << 32 | u32();
    }

    std::unique_ptr<Node> node(int depth) {
        // The depth and node limits apply while reading, before prepare sees the tree, so that a
        // deeply nested body cannot exhaust the stack here.
        if (!ok || depth > kMaxNesting || ++nodes > kMaxNodes || left < kMinNode) {
            ok = false;
            return nullptr;
        }
        auto n = std::make_unique<Node>();
        uint8_t kind = u8();
        if (kind > uint8_t(K::Last)) {
            ok = false;
            return nullptr;
        }
        n->kind = K(kind);
        n->op = u8();
        uint32_t start = u32(), end = u32();
        if (start > 0x7FFFFFFF || end > 0x7FFFFFFF || end < start) {
            ok = false;
            return nullptr;
        }
        n->start = int32_t(start);
        n->end = int32_t(end);
        uint8_t fields = u8();
        if (fields & ~3u) {
            ok = false;
            return nullptr;
        }
        if (fields & 1) {
            uint64_t bits = u64();
            memcpy(&n->num, &bits, sizeof bits);
        }
        if (fields & 2) {
            uint32_t length = u32();
            // Zero length is refused because the writer sets this bit only for text that is not
            // empty.
            if (!take(length) || length == 0) {
                ok = false;
                return nullptr;
            }
            n->text.assign(reinterpret_cast<const char *>(p), length);
            p += length;
            left -= length;
        }
        uint32_t kids = u32();
        // Bounds the count before memory is reserved: with 45 bytes left, at most 3 kids can
        // follow.
        if (!ok || kids > left / kMinNode) {
            ok = false;
            return nullptr;
        }
        n->kids.reserve(kids);
        for (uint32_t k = 0; k < kids && ok; ++k)
            n->kids.push_back(node(depth + 1));
        return ok ? std::move(n) : nullptr;
    }
};

} // namespace

std::vector<unsigned char> store(const Program &program) {
    Writer body;
    body.u32(uint32_t(program.lineStarts.size()));
    for (int32_t l : program.lineStarts)
        body.u32(uint32_t(l));
    body.node(*program.root);
    Writer all;
    all.out = {'X', 'O', 'S', 'A'};
    all.u16(kVersion);
    all.u16(0);
    all.u32(uint32_t(body.out.size()));
    all.u32(crc32(body.out.data(), body.out.size()));
    all.out.insert(all.out.end(), body.out.begin(), body.out.end());
    return all.out;
}

int load(const unsigned char *bytes, size_t length, Program &out) {
    out = Program();
    if (!bytes || length < kHeader || memcmp(bytes, "XOSA", 4) != 0) return errOSABadStorageType;
    Reader header{bytes + 4, kHeader - 4};
    uint16_t version = header.u16(), flags = header.u16();
    uint32_t bodyLength = header.u32(), crc = header.u32();
    // Tested ahead of flags and length, so a later format is reported as too new and not as
    // corrupt.
    if (version > kVersion) return errOSADataFormatTooNew;
    if (version < 1) return errOSADataFormatObsolete;
    // The length must match exactly; the subtraction cannot wrap, since length is at least kHeader
    // by now.
    if (flags != 0 || bodyLength > kMaxBody || bodyLength != length - kHeader) return errOSACorruptData;
    const unsigned char *body = bytes + kHeader;
    if (crc32(body, bodyLength) != crc) return errOSACorruptData;
    Reader r{body, bodyLength};
    uint32_t lines = r.u32();
    if (!r.ok || lines == 0 || lines > r.left / 4) return errOSACorruptData;
    out.lineStarts.reserve(lines);
    int32_t last = 0;
    for (uint32_t k = 0; k < lines; ++k) {
        uint32_t l = r.u32();
        if (l > 0x7FFFFFFF || int32_t(l) < last || (k == 0 && l != 0)) return errOSACorruptData;
        last = int32_t(l);
        out.lineStarts.push_back(last);
    }
    out.root = r.node(0);
    // Bytes left over after the tree count as damage.
    if (!r.ok || !out.root || r.left != 0) {
        out = Program();
        return errOSACorruptData;
    }
    ScriptError e;
    // The detailed message is dropped; the caller learns only that the data is corrupt.
    if (!prepare(out, e)) {
        out = Program();
        return errOSACorruptData;
    }
    return noErr;
}

} // namespace osa
