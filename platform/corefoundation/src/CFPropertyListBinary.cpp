// The binary form of property lists ("bplist00"): reader and writer.
//
// Layout: the 8-byte header, the objects, the offset table (one offset per
// object, offsetIntSize bytes each, big-endian) and a 32-byte trailer: 6
// unused bytes, offsetIntSize, objectRefSize, the number of objects, the
// top object's number and the offset table's offset (8 bytes each).
#include "CFPropertyListInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <cstring>

namespace xplist {
namespace {

// Reads and writes binary property lists. Reading starts at the trailer: document() checks its
// fields, sizes the per-object tables and asks for the top object; object() finds the bytes
// through the offset table, make() decodes them and container() calls back into object() for its
// references. Writing takes two passes, flatten() numbering the objects and object() then emitting
// them, since the width of a reference depends on how many objects there are. Caches, stacks and
// budget are shared by the whole recursion, so a reader or writer instance serves one document.
constexpr size_t kTrailerSize = 32;

// Builds the value from the most significant byte down, for any size from 1 to 8: 01 2C gives 1 *
// 256 + 44 = 300. The caller must have checked that size bytes are there.
uint64_t readBigEndian(const uint8_t *p, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Goes through an integer, so the result does not depend on the machine's byte order, and copies
// the bits with memcpy because a pointer cast would break the aliasing rules.
double readDouble(const uint8_t *p) {
    uint64_t bits = readBigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Holds the state of one parse. The input bytes are borrowed and must outlive the reader, and
// document() has to run first because it fills in the sizes and tables that the other methods
// index without checking again.
class BinaryReader {
  public:
    BinaryReader(const uint8_t *bytes, size_t length, CFOptionFlags mutability)
        : b_(bytes), n_(length), make_(mutability), mutability_(mutability) {}
    NSObject *document();
    std::string error;

  private:
    const uint8_t *b_;
    size_t n_;
    Builder make_;
    CFOptionFlags mutability_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    // table_ is also the end of the object area: the bounds checks on objects compare against it,
    // not against the end of the file.
    uint64_t count_ = 0, top_ = 0, table_ = 0;
    // One flag per object, set while that container is being filled. Meeting a set flag again
    // means that the container refers back to itself.
    std::vector<uint8_t> busy_;
    // The same string object may serve as a key, which is immutable, and as a value, which may
    // have to be mutable, so the two uses are cached apart.
    std::vector<rt::Owned<NSObject *>> cache_, keyCache_;
    // Stacks of owned references shared by nested containers; each container works above the
    // height it found on entry.
    std::vector<NSObject *> keys_, values_;
    uint64_t budget_ = 0;
    int depth_ = 0;

    // Keeps the first message, which is the one nearest the cause, and returns null so that
    // callers can fail and return in one statement.
    NSObject *fail(const std::string &what) {
        if (error.empty()) error = what;
        return nullptr;
    }
    NSObject *failAt(uint64_t index, const std::string &what) {
        return fail("object " + std::to_string(index) + ": " + what);
    }
    // Tells whether later references may share one object. A mutable object must not be shared, or
    // a change in one place would show in another. With mutability 0 everything is shared, with 1
    // arrays and dictionaries are made anew, and with other values data and strings are too.
    bool cacheable(uint8_t type) const {
        if (mutability_ == 0) return true;
        if (type == 0xA || type == 0xD) return false;
        return mutability_ == 1 || (type != 0x4 && type != 0x5 && type != 0x6);
    }
    // Start and element count of a data, string or container object.
    bool lengthOf(uint64_t index, const uint8_t *p, uint64_t elementSize, uint64_t &count, const uint8_t *&start);
    NSObject *object(uint64_t index, bool asKey);
    NSObject *make(uint64_t index, const uint8_t *p, bool asKey);
    NSObject *container(uint64_t index, const uint8_t *p, bool dictionary);
};

NSObject *BinaryReader::document() {
    // The smallest size let through is 8 + 1 + 32 = 41 bytes: header, one object byte and trailer.
    // It also keeps the trailer pointer below inside the buffer.
    if (n_ < 8 + 1 + kTrailerSize) return fail("the file is too short (" + std::to_string(n_) + " bytes)");
    if (std::memcmp(b_, "bplist00", 8) != 0) return fail("unsupported version (the header is not \"bplist00\")");
    const uint8_t *t = b_ + n_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBigEndian(t + 8, 8);
    top_ = readBigEndian(t + 16, 8);
    table_ = readBigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8) return fail("invalid offset size " + std::to_string(offsetSize_));
    if (refSize_ < 1 || refSize_ > 8) return fail("invalid object reference size " + std::to_string(refSize_));
    if (count_ < 1) return fail("the file holds no objects");
    if (top_ >= count_)
        return fail("the top object " + std::to_string(top_) + " is not one of the " + std::to_string(count_) +
                    " objects");
    const uint64_t tableEnd = n_ - kTrailerSize;
    // 9 leaves room for the header and at least one object byte before the table.
    if (table_ < 9 || table_ > tableEnd) return fail("the offset table lies outside the file");
    // Dividing avoids the overflow that count_ * offsetSize_ could have with a huge count. The
    // check also keeps count_ below the file size, which bounds the three allocations that follow.
    if (count_ > (tableEnd - table_) / offsetSize_)
        return fail("the offset table of " + std::to_string(count_) + " entries runs past the trailer");
    busy_.assign(count_, 0);
    cache_.assign(count_, nullptr);
    keyCache_.assign(count_, nullptr);
    // Allows 16 references per byte of input, but at least 1048576, so files of up to 65536 bytes
    // all get the minimum.
    budget_ = std::max<uint64_t>(uint64_t(n_) * 16, 1u << 20);
    return object(top_, false);
}

// A low nibble below 15 is the count itself; 15 means that an integer object holding the count
// follows. 5F 11 01 00 has a 2-byte length, so count is 256 and start is p + 4. On failure the
// message is set and the outputs must not be used.
bool BinaryReader::lengthOf(uint64_t index, const uint8_t *p, uint64_t elementSize, uint64_t &count,
                            const uint8_t *&start) {
    const uint8_t *end = b_ + table_;
    uint8_t info = p[0] & 0x0F;
    if (info != 0x0F) {
        count = info;
        start = p + 1;
    } else {
        if (p + 2 > end || (p[1] >> 4) != 0x1 || (p[1] & 0x0F) > 3) {
            failAt(index, "malformed length");
            return false;
        }
        unsigned size = 1u << (p[1] & 0x0F);
        if (p + 2 + size > end) {
            failAt(index, "length runs past the end of the objects");
            return false;
        }
        count = readBigEndian(p + 2, size);
        start = p + 2 + size;
    }
    // Compares by division because count may be any 64-bit value and count * elementSize could
    // wrap around. Callers can then allocate and index by count without further checks.
    if (count > uint64_t(end - start) / elementSize) {
        failAt(index, "length " + std::to_string(count) + " runs past the end of the objects");
        return false;
    }
    return true;
}

// Returns a reference that the caller owns, or null with error set. A cached object is handed out
// with an extra retain, yet still uses up budget, as the budget is charged before the caches are
// tried.
NSObject *BinaryReader::object(uint64_t index, bool asKey) {
    if (index >= count_)
        return fail("reference to object " + std::to_string(index) + " beyond the " + std::to_string(count_) +
                    " objects");
    // Every reference counts, so that shared containers cannot multiply
    // the work beyond a bound in proportion to the file's size.
    if (budget_-- == 0) return fail("shared references expand beyond the size limit");
    if (asKey && keyCache_[index]) return keyCache_[index]->retain();
    if (!asKey && cache_[index]) return cache_[index]->retain();
    if (busy_[index]) return failAt(index, "reference cycle");
    const uint8_t *entry = b_ + table_ + index * offsetSize_;
    uint64_t offset = readBigEndian(entry, offsetSize_);
    // The offset must fall between the header and the offset table, so reading the marker at p[0]
    // stays in bounds.
    if (offset < 8 || offset >= table_)
        return fail("offset table entry " + std::to_string(index) + " points outside the file");
    const uint8_t *p = b_ + offset;
    uint8_t type = p[0] >> 4;
    // Checked before decoding, so a container or number used as a key is refused without being
    // built.
    if (asKey && type != 0x5 && type != 0x6) return failAt(index, "a dictionary key that is not a string");
    NSObject *made = make(index, p, asKey);
    if (made && asKey)
        keyCache_[index].assign(made);
    else if (made && cacheable(type))
        cache_[index].assign(made);
    return made;
}

// Decodes the object at p by the high nibble of its marker. object() has made sure that p lies in
// the object area; the bytes after the marker are checked here against its end, or by lengthOf.
NSObject *BinaryReader::make(uint64_t index, const uint8_t *p, bool asKey) {
    const uint8_t *end = b_ + table_;
    uint8_t type = p[0] >> 4, info = p[0] & 0x0F;
    uint64_t count;
    const uint8_t *start;
    switch (type) {
    case 0x0:
        if (info == 0x8 || info == 0x9) return make_.boolean(info == 0x9);
        if (info == 0x0) return failAt(index, "null is not a property-list value");
        return failAt(index, "unknown marker byte");
    case 0x1: {
        if (info > 4) return failAt(index, "invalid integer size");
        unsigned size = 1u << info;
        if (p + 1 + size > end) return failAt(index, "integer runs past the end of the objects");
        // Sizes below 8 bytes are unsigned: the single byte FF is 255, not -1. Negative numbers
        // need the full 8 bytes, which is how the writer stores them.
        if (size < 8) return make_.integer(int64_t(readBigEndian(p + 1, size)));
        if (size == 8) return make_.integer(int64_t(readBigEndian(p + 1, 8)));
        // A 16-byte integer is accepted if its value fits 64 bits: a zero high half gives an
        // unsigned number, and a high half of all ones with the top bit of low set is a
        // sign-extended negative one.
        uint64_t high = readBigEndian(p + 1, 8), low = readBigEndian(p + 9, 8);
        if (high == 0) return make_.unsignedInteger(low);
        if (high == ~uint64_t(0) && (low >> 63)) return make_.integer(int64_t(low));
        return failAt(index, "integer beyond 64 bits");
    }
    case 0x2:
        if (info == 2 && p + 5 <= end) {
            uint32_t bits = uint32_t(readBigEndian(p + 1, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return make_.real(f);
        }
        if (info == 3 && p + 9 <= end) return make_.real(readDouble(p + 1));
        return failAt(index, "malformed real");
    case 0x3:
        if (info == 3 && p + 9 <= end) return make_.date(readDouble(p + 1));
        return failAt(index, "malformed date");
    case 0x4:
        if (!lengthOf(index, p, 1, count, start)) return nullptr;
        return make_.data(std::vector<uint8_t>(start, start + count));
    case 0x5: {
        if (!lengthOf(index, p, 1, count, start)) return nullptr;
        std::u16string units(count, u'\0');
        for (uint64_t i = 0; i < count; ++i) {
            // Bytes from 0x80 up have no meaning in ASCII, so the object is refused instead of
            // guessing an encoding.
            if (start[i] >= 0x80) return failAt(index, "a byte above 127 in an ASCII string");
            units[i] = start[i];
        }
        return asKey ? make_.key(std::move(units)) : make_.string(std::move(units));
    }
    case 0x6: {
        if (!lengthOf(index, p, 2, count, start)) return nullptr;
        std::u16string units(count, u'\0');
        for (uint64_t i = 0; i < count; ++i)
            units[i] = char16_t(start[2 * i] << 8 | start[2 * i + 1]);
        if (findUnpairedSurrogate(units) != std::u16string::npos)
            return failAt(index, "invalid UTF-16 (an unpaired surrogate)");
        return asKey ? make_.key(std::move(units)) : make_.string(std::move(units));
    }
    case 0x8:
        return failAt(index, "UID objects are not property-list values");
    case 0xA:
        return container(index, p, false);
    case 0xC:
        return failAt(index, "sets are not property-list values");
    case 0xD:
        return container(index, p, true);
    default:
        return failAt(index, "unknown object type");
    }
}

// Fills an array or dictionary by resolving its references through object(), which may come back
// here for nested containers. Both the success and the failure path bring the stacks, depth_ and
// the busy flag back to their state on entry.
NSObject *BinaryReader::container(uint64_t index, const uint8_t *p, bool dictionary) {
    uint64_t count;
    const uint8_t *start;
    if (!lengthOf(index, p, dictionary ? 2 * refSize_ : refSize_, count, start)) return nullptr;
    if (depth_ >= kMaxDepth) return failAt(index, "containers nested too deeply");
    ++depth_;
    busy_[index] = 1;
    // Positions are kept as indexes, since nested containers push onto the same vectors and may
    // move their storage.
    size_t keyBase = keys_.size(), valueBase = values_.size();
    bool ok = true;
    // The key references come first, then the value references. With 3 pairs and 2-byte
    // references, the keys take bytes 0 to 5 after start and the values begin at byte 6.
    const uint8_t *values = dictionary ? start + count * refSize_ : start;
    for (uint64_t i = 0; ok && i < count; ++i) {
        if (dictionary) {
            NSObject *k = object(readBigEndian(start + i * refSize_, refSize_), true);
            if (!k) {
                ok = false;
                break;
            }
            keys_.push_back(k);
        }
        NSObject *v = object(readBigEndian(values + i * refSize_, refSize_), false);
        if (!v) {
            ok = false;
            break;
        }
        values_.push_back(v);
    }
    busy_[index] = 0;
    --depth_;
    NSObject *made = nullptr;
    if (ok && dictionary) {
        // The builder has taken over these references, so the stacks are cut back with resize and
        // nothing is released again.
        made = make_.dictionary(keys_.data() + keyBase, values_.data() + valueBase, count);
        keys_.resize(keyBase);
        values_.resize(valueBase);
    } else if (ok) {
        made = make_.array(values_.data() + valueBase, count);
        values_.resize(valueBase);
    } else {
        // A failed value leaves one key more than there are values, so each stack is unwound to
        // its own base.
        releaseFrom(keys_, keyBase);
        releaseFrom(values_, valueBase);
    }
    return made;
}

// ---- writer ----

unsigned bytesFor(uint64_t v) {
    // Rounds up to 1, 2, 4 or 8 bytes, the widths whose exponent fits an integer marker: 255 takes
    // 1 byte, 256 takes 2 and 65536 takes 4.
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// flatten() must finish before object() is used, because references are written with a width that
// is known once the objects have been counted.
class BinaryWriter {
  public:
    explicit BinaryWriter(std::string &out) : out_(out) {}
    bool write(const NSObject *root);

  private:
    struct Item {
        // A plain pointer without a retain, so the tree must stay alive and unchanged until
        // write() returns.
        const NSObject *object;
        Kind kind;
        size_t firstChild = 0; // into children_; dictionaries: keys, then values
        size_t childCount = 0;
    };
    std::string &out_;
    std::vector<Item> items_;
    // The child numbers of the containers, one unbroken run per container; Item gives the start
    // and length of its run.
    std::vector<uint64_t> children_;
    std::unordered_map<std::string, uint64_t> unique_;
    unsigned refSize_ = 1;

    bool flatten(const NSObject *o, int depth, uint64_t &index);
    void put(uint64_t v, unsigned size) {
        for (unsigned i = size; i-- > 0;)
            out_ += char((v >> (8 * i)) & 0xFF);
    }
    void marker(uint8_t type, uint64_t count) {
        // Counts up to 14 fit in the marker, as 15 announces a separate length. For data, 14 bytes
        // give 4E, while 20 bytes give 4F 10 14.
        if (count < 15) {
            out_ += char(type << 4 | count);
            return;
        }
        out_ += char(type << 4 | 0x0F);
        unsigned size = bytesFor(count);
        // The low nibble of an integer marker is the power of two of its size, so 1, 2, 4 and 8
        // bytes become 0, 1, 2 and 3.
        out_ += char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
        put(count, size);
    }
    void object(const Item &item);
};

// The key under which equal scalars share one object.
std::string uniqueKey(const NSObject *o, Kind kind) {
    // The kind comes first, so that a string and a data object with the same bytes do not share an
    // entry.
    std::string key(1, char('0' + int(kind)));
    switch (kind) {
    case Kind::String: {
        const std::u16string &u = static_cast<const NSString *>(o)->units();
        key.append(reinterpret_cast<const char *>(u.data()), u.size() * 2);
        break;
    }
    case Kind::Data: {
        const std::vector<uint8_t> &d = static_cast<const NSData *>(o)->storage();
        key.append(d.begin(), d.end());
        break;
    }
    case Kind::Integer: {
        const NSNumber *n = static_cast<const NSNumber *>(o);
        // The sign mark separates a large unsigned number from the negative one with the same 64
        // bits. An equal small value stored once signed and once unsigned therefore gives two
        // objects.
        key += n->kind() == NSNumber::Kind::Unsigned ? 'u' : 's';
        uint64_t v = n->kind() == NSNumber::Kind::Unsigned ? n->unsignedStorage() : uint64_t(n->signedStorage());
        key.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case Kind::Real:
    case Kind::Date: {
        double v = kind == Kind::Real ? static_cast<const NSNumber *>(o)->doubleValue()
                                      : static_cast<const NSDate *>(o)->timeIntervalSinceReferenceDate();
        // Compares bit patterns, not values, so 0.0 and -0.0 remain separate objects and both
        // survive a round trip.
        key.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case Kind::Boolean:
        key += static_cast<const NSNumber *>(o)->boolValue() ? '1' : '0';
        break;
    default:
        break;
    }
    return key;
}

// Gives o a number in index and records it in items_, children after their container. Equal
// scalars get the number of the first one; containers are not merged. False means an unsupported
// object, a key that is not a string or too much nesting.
bool BinaryWriter::flatten(const NSObject *o, int depth, uint64_t &index) {
    if (depth > kMaxDepth) return false;
    Kind kind = kindOf(o);
    if (kind == Kind::Invalid) return false;
    if (kind != Kind::Array && kind != Kind::Dictionary) {
        std::string key = uniqueKey(o, kind);
        auto found = unique_.find(key);
        if (found != unique_.end()) {
            index = found->second;
            return true;
        }
        index = items_.size();
        items_.push_back({o, kind});
        unique_.emplace(std::move(key), index);
        return true;
    }
    // The number is taken before the children are visited, so a container precedes children that
    // are new and the root is number 0.
    index = items_.size();
    items_.push_back({o, kind});
    std::vector<uint64_t> mine;
    if (kind == Kind::Array) {
        const NSArray *a = static_cast<const NSArray *>(o);
        mine.reserve(a->count());
        for (id item : *a) {
            uint64_t child;
            if (!flatten(item, depth + 1, child)) return false;
            mine.push_back(child);
        }
    } else {
        const NSDictionary *d = static_cast<const NSDictionary *>(o);
        // Sized in advance so that one pass fills the keys in the first half and the values in the
        // second: with 3 pairs, pair 1 goes to slots 1 and 4. The vector does not grow meanwhile,
        // so the references passed to flatten stay valid.
        mine.resize(2 * d->count());
        size_t i = 0, n = d->count();
        for (const auto &e : *d) {
            if (kindOf(e.keyObject()) != Kind::String) return false;
            if (!flatten(e.keyObject(), depth + 1, mine[i]) || !flatten(e.valueObject(), depth + 1, mine[n + i]))
                return false;
            ++i;
        }
    }
    // The item is looked up again by number because the recursion may have moved items_. Adding
    // the child numbers only now keeps them in one run, after those of the nested containers.
    items_[index].firstChild = children_.size();
    items_[index].childCount = mine.size();
    children_.insert(children_.end(), mine.begin(), mine.end());
    return true;
}

void BinaryWriter::object(const Item &item) {
    const NSObject *o = item.object;
    switch (item.kind) {
    case Kind::Boolean:
        out_ += char(static_cast<const NSNumber *>(o)->boolValue() ? 0x09 : 0x08);
        break;
    case Kind::Integer: {
        const NSNumber *n = static_cast<const NSNumber *>(o);
        // Above INT64_MAX an 8-byte integer would read back as negative, so the value is written
        // in 16 bytes with a zero high half.
        if (n->kind() == NSNumber::Kind::Unsigned && n->unsignedStorage() > uint64_t(INT64_MAX)) {
            out_ += char(0x14);
            put(0, 8);
            put(n->unsignedStorage(), 8);
            break;
        }
        int64_t v = n->kind() == NSNumber::Kind::Unsigned ? int64_t(n->unsignedStorage()) : n->signedStorage();
        // Negative values take 8 bytes, since shorter integers are read as unsigned. 200 becomes
        // 10 C8, and -1 becomes 13 followed by eight FF bytes.
        unsigned size = v < 0 ? 8 : bytesFor(uint64_t(v));
        out_ += char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
        put(uint64_t(v), size);
        break;
    }
    case Kind::Real:
    case Kind::Date: {
        double v = item.kind == Kind::Real ? static_cast<const NSNumber *>(o)->doubleValue()
                                           : static_cast<const NSDate *>(o)->timeIntervalSinceReferenceDate();
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        out_ += char(item.kind == Kind::Real ? 0x23 : 0x33);
        put(bits, 8);
        break;
    }
    case Kind::Data: {
        const std::vector<uint8_t> &d = static_cast<const NSData *>(o)->storage();
        marker(0x4, d.size());
        out_.append(d.begin(), d.end());
        break;
    }
    case Kind::String: {
        const std::u16string &u = static_cast<const NSString *>(o)->units();
        // A single unit from 0x80 up switches the whole string to two bytes per unit. The count in
        // the marker is in units, not bytes, in both cases.
        bool ascii = true;
        for (char16_t c : u)
            if (c >= 0x80) {
                ascii = false;
                break;
            }
        marker(ascii ? 0x5 : 0x6, u.size());
        for (char16_t c : u) {
            if (!ascii) out_ += char(c >> 8);
            out_ += char(c & 0xFF);
        }
        break;
    }
    case Kind::Array:
    case Kind::Dictionary:
        // childCount of a dictionary covers keys and values, while the marker holds the number of
        // pairs, hence the half.
        marker(item.kind == Kind::Array ? 0xA : 0xD, item.kind == Kind::Array ? item.childCount : item.childCount / 2);
        for (size_t i = 0; i < item.childCount; ++i)
            put(children_[item.firstChild + i], refSize_);
        break;
    case Kind::Invalid:
        break;
    }
}

bool BinaryWriter::write(const NSObject *root) {
    uint64_t top;
    if (!flatten(root, 0, top)) return false;
    refSize_ = bytesFor(items_.size());
    // Assigning replaces earlier contents of out_. The offsets recorded below are sizes of out_,
    // so the header has to start at position 0.
    out_ = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.reserve(items_.size());
    for (const Item &item : items_) {
        offsets.push_back(out_.size());
        object(item);
    }
    uint64_t table = out_.size();
    // The table's own offset is larger than that of any object before it, so a width that holds it
    // holds them all.
    unsigned offsetSize = bytesFor(table);
    for (uint64_t off : offsets)
        put(off, offsetSize);
    // The trailer adds up to 6 + 1 + 1 + 3 * 8 = 32 bytes, the size from which the reader finds
    // its start.
    out_.append(6, '\0');
    out_ += char(offsetSize);
    out_ += char(refSize_);
    put(items_.size(), 8);
    put(top, 8);
    put(table, 8);
    return true;
}

} // namespace

// The caller owns the result. error is written on failure alone, with a prefix that names the form
// in front of the reader's message.
NSObject *parseBinary(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error) {
    BinaryReader reader(bytes, length, mutability);
    NSObject *result = reader.document();
    if (!result) error = "binary property list: " + reader.error;
    return result;
}

// Leaves out empty on failure, including anything it held before the call.
bool writeBinary(const NSObject *plist, std::string &out) {
    BinaryWriter writer(out);
    if (writer.write(plist)) return true;
    out.clear();
    return false;
}

} // namespace xplist
