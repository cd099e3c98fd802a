// The flattened form of Apple events (Carbon/XAppleEventsIPC.h), written
// and read through the public descriptor calls only.
#include <Carbon/XAppleEventsIPC.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace {

// Turns a descriptor tree into one string of bytes and back. After the magic, each descriptor is
// its type, a kind byte and a body that depends on the kind, with numbers written high byte first.
// Lists, records and events hold further descriptors, so the writing functions call each other
// recursively, and Reader mirrors them step for step; a change of layout has to be made on both
// sides. The reader checks lengths, counts, kinds and keywords as it goes, and unflatten also
// refuses bytes left over at the end.
constexpr unsigned char kMagic[4] = {'X', 'A', 'E', '1'};
// The outermost descriptor has depth 0, so depths 0 to 16 pass. Writer and reader share the limit,
// which bounds the recursion on both sides.
constexpr int kMaxDepth = 16;
// These numbers are stored in the flattened bytes, so changing one makes existing data unreadable.
enum Kind : unsigned char { kNoData = 0, kBytes = 1, kList = 2, kRecord = 3, kEvent = 4 };
// The smallest descriptor: type and kind.
constexpr size_t kSmallestDesc = 5;

void put32(std::vector<unsigned char> &out, UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// Disposes of a descriptor when it goes out of scope.
struct DescHolder {
    // Starts out null, so a holder that was never filled can still be disposed of.
    AEDesc desc = kXAEDescNull;
    DescHolder() = default;
    // A copy would dispose of the same data twice.
    DescHolder(const DescHolder &) = delete;
    DescHolder &operator=(const DescHolder &) = delete;
    ~DescHolder() { AEDisposeDesc(&desc); }
    // Passes ownership to the caller; the holder goes back to null so that its destructor leaves
    // the returned descriptor alone.
    AEDesc release() {
        AEDesc d = desc;
        desc = kXAEDescNull;
        return d;
    }
};

// Knows an event by its event class attribute, not by the descriptor's type.
bool isEvent(const AEDesc *d) {
    DescType type;
    Size size;
    AEEventClass cls;
    return AEGetAttributePtr(d, keyEventClassAttr, typeType, &type, &cls, sizeof cls, &size) == noErr;
}

bool writeDesc(const AEDesc *d, std::vector<unsigned char> &out, int depth);

// The items of a list, record or event: count, then each (with its keyword
// unless it is a list).
bool writeItems(const AEDesc *d, bool keyed, std::vector<unsigned char> &out, int depth) {
    long count = 0;
    if (AECountItems(d, &count) != noErr || count < 0) return false;
    put32(out, UInt32(count));
    // Apple event items are numbered from 1.
    for (long i = 1; i <= count; ++i) {
        DescHolder item;
        AEKeyword keyword = 0;
        if (AEGetNthDesc(d, i, typeWildCard, &keyword, &item.desc) != noErr) return false;
        if (keyed) put32(out, keyword);
        if (!writeDesc(&item.desc, out, depth + 1)) return false;
    }
    return true;
}

// Writes class, event ID, return ID, transaction ID, target and then the parameters, the order in
// which Reader::event takes them. Other attributes are not carried over.
bool writeEvent(const AEDesc *d, std::vector<unsigned char> &out, int depth) {
    AEEventClass cls = 0;
    AEEventID eventID = 0;
    AEReturnID returnID = 0;
    AETransactionID transactionID = 0;
    DescType type;
    Size size;
    if (AEGetAttributePtr(d, keyEventClassAttr, typeType, &type, &cls, sizeof cls, &size) ||
        AEGetAttributePtr(d, keyEventIDAttr, typeType, &type, &eventID, sizeof eventID, &size) ||
        AEGetAttributePtr(d, keyReturnIDAttr, typeSInt16, &type, &returnID, sizeof returnID, &size) ||
        AEGetAttributePtr(d, keyTransactionIDAttr, typeSInt32, &type, &transactionID, sizeof transactionID, &size))
        return false;
    put32(out, cls);
    put32(out, eventID);
    // Two bytes, high one first. Going through UInt16 keeps the bit pattern of a negative ID: -2
    // becomes FF FE.
    out.push_back(static_cast<unsigned char>(UInt16(returnID) >> 8));
    out.push_back(static_cast<unsigned char>(UInt16(returnID)));
    put32(out, UInt32(transactionID));
    DescHolder target;
    if (AEGetAttributeDesc(d, keyAddressAttr, typeWildCard, &target.desc) != noErr) return false;
    if (!writeDesc(&target.desc, out, depth + 1)) return false;
    return writeItems(d, true, out, depth);
}

bool writeDesc(const AEDesc *d, std::vector<unsigned char> &out, int depth) {
    if (depth > kMaxDepth) return false;
    put32(out, d->descriptorType);
    // Without a data handle only the type is kept. This differs from kBytes with length 0, where
    // the handle exists but is empty.
    if (!d->dataHandle) {
        out.push_back(kNoData);
        return true;
    }
    // Must come before the AECountItems test: an event also counts its parameters, and would be
    // written as a record without its attributes.
    if (isEvent(d)) {
        // Events are taken only at the top, a rule the reader enforces too.
        if (depth != 0) return false;
        out.push_back(kEvent);
        return writeEvent(d, out, depth);
    }
    long count;
    // Whether items can be counted decides between a container and plain bytes. A record may carry
    // a type of its own, so whatever is not typeAEList is written as a record.
    if (AECountItems(d, &count) == noErr) {
        const bool list = d->descriptorType == typeAEList;
        out.push_back(list ? kList : kRecord);
        return writeItems(d, !list, out, depth);
    }
    const Size size = AEGetDescDataSize(d);
    out.push_back(kBytes);
    put32(out, UInt32(size));
    // The data goes straight into the output. For 3 bytes at the top level, magic, type, kind and
    // length take 4 + 4 + 1 + 4, so at is 13 and the output grows to 16.
    const size_t at = out.size();
    out.resize(at + size_t(size));
    return size == 0 || AEGetDescData(d, out.data() + at, size) == noErr;
}

// The strict reader.
class Reader {
  public:
    // Borrows the bytes, which must outlive the reader.
    Reader(const unsigned char *p, size_t n) : p_(p), end_(p + n) {}

    bool magic() {
        if (left() < sizeof kMagic || memcmp(p_, kMagic, sizeof kMagic) != 0) return false;
        p_ += sizeof kMagic;
        return true;
    }
    bool atEnd() const { return p_ == end_; }

    bool desc(AEDesc *result, int depth) {
        *result = kXAEDescNull;
        if (depth > kMaxDepth) return false;
        UInt32 type;
        unsigned char kind;
        if (!u32(type) || !u8(kind)) return false;
        switch (kind) {
        case kNoData:
            result->descriptorType = type;
            return true;
        case kBytes: {
            UInt32 length;
            // The length is compared with what is left before p_ moves, so p_ cannot pass end_.
            if (!u32(length) || left() < length) return false;
            if (type == typeNull && length == 0) return false; // that is kNoData
            const unsigned char *bytes = p_;
            p_ += length;
            return AECreateDesc(type, bytes, Size(length), result) == noErr;
        }
        case kList:
        case kRecord: {
            // The writer picks kList by this type alone, so any other pairing did not come from
            // it.
            if ((kind == kList) != (type == typeAEList)) return false;
            DescHolder list;
            if (AECreateList(nullptr, 0, kind == kRecord, &list.desc) != noErr) return false;
            if (!items(&list.desc, kind == kRecord, depth)) return false;
            *result = list.release();
            // AECreateList gives a record the standard type; the stored one is put back here.
            result->descriptorType = type;
            return true;
        }
        case kEvent:
            return depth == 0 && type == typeAppleEvent && event(result, depth);
        default:
            return false;
        }
    }

  private:
    size_t left() const { return size_t(end_ - p_); }
    bool u8(unsigned char &v) {
        if (left() < 1) return false;
        v = *p_++;
        return true;
    }
    bool u32(UInt32 &v) {
        if (left() < 4) return false;
        v = UInt32(p_[0]) << 24 | UInt32(p_[1]) << 16 | UInt32(p_[2]) << 8 | UInt32(p_[3]);
        p_ += 4;
        return true;
    }

    // Items into a list, a record or an event's parameters.
    bool items(AEDesc *into, bool keyed, int depth) {
        // The count is held against the bytes left before any item is read: 90 bytes allow at most
        // 18 list items of 5 bytes or 10 keyed ones of 9.
        UInt32 count;
        if (!u32(count)) return false;
        // Each item takes at least its descriptor's head (and keyword).
        if (count > left() / (kSmallestDesc + (keyed ? 4 : 0))) return false;
        // Putting a parameter under a keyword already used replaces the first one, so a repeated
        // keyword is refused instead of losing data.
        std::set<AEKeyword> seen;
        for (UInt32 i = 0; i < count; ++i) {
            AEKeyword keyword = 0;
            // Keyword 0 is what list items have.
            if (keyed && (!u32(keyword) || keyword == 0 || !seen.insert(keyword).second)) return false;
            DescHolder item;
            if (!desc(&item.desc, depth + 1)) return false;
            // Index 0 appends, which keeps the list in its written order.
            OSErr err = keyed ? AEPutParamDesc(into, keyword, &item.desc) : AEPutDesc(into, 0, &item.desc);
            if (err != noErr) return false;
        }
        return true;
    }

    bool event(AEDesc *result, int depth) {
        UInt32 cls, eventID, transactionID;
        unsigned char r[2];
        if (!u32(cls) || !u32(eventID) || !u8(r[0]) || !u8(r[1]) || !u32(transactionID)) return false;
        const AEReturnID returnID = AEReturnID(UInt16(r[0] << 8 | r[1]));
        // AECreateAppleEvent would take this value as a request for a new ID, and the event would
        // no longer match its bytes.
        if (returnID == kAutoGenerateReturnID) return false; // a sent event has its own
        DescHolder target;
        if (!desc(&target.desc, depth + 1)) return false;
        DescHolder ev;
        if (AECreateAppleEvent(cls, eventID, &target.desc, returnID, AETransactionID(transactionID), &ev.desc) != noErr)
            return false;
        if (!items(&ev.desc, true, depth)) return false;
        *result = ev.release();
        return true;
    }

    const unsigned char *p_;
    const unsigned char *end_;
};

} // namespace

namespace xae {

// On failure out is left empty, so a half-written tree never reaches the caller.
bool flatten(const AEDesc *desc, std::vector<unsigned char> &out) {
    out.clear();
    if (!desc) return false;
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    if (writeDesc(desc, out, 0)) return true;
    out.clear();
    return false;
}

// The result stays null unless the magic, one whole descriptor and the exact end of the input all
// check out, in that order.
OSErr unflatten(const void *bytes, size_t length, AEDesc *result) {
    if (!result) return paramErr;
    *result = kXAEDescNull;
    if (!bytes) return errAECorruptData;
    Reader reader(static_cast<const unsigned char *>(bytes), length);
    DescHolder desc;
    if (!reader.magic() || !reader.desc(&desc.desc, 0) || !reader.atEnd()) return errAECorruptData;
    *result = desc.release();
    return noErr;
}

} // namespace xae
