/*
 * Opens and closes resource forks while keeping track of which resource file is current, and reads
 * version records from the current one.
 */
#include <Toolkit/XResourceFiles.h>

#include <cstring>

ResFileRefNum gAppResRef = -1;

ResFileRefNum RFOpen(const FSRef *ref, Boolean forWriting) {
    if (!ref) return -1;
    // Recorded once, before the current file changes, so later opens do not replace it with a file
    // opened here.
    if (gAppResRef == -1) gAppResRef = CurResFile();
    if (forWriting) {
        HFSUniStr255 name;
        // The result is ignored: an existing fork makes this fail harmlessly, and the open below
        // decides.
        if (FSGetResourceForkName(&name) == noErr) FSCreateFork(ref, name.length, name.unicode);
    }
    ResFileRefNum file = FSOpenResFile(ref, forWriting ? fsRdWrPerm : fsRdPerm);
    if (file == -1) return -1;
    UseResFile(file);
    return file;
}

void RFClose(ResFileRefNum *refNum) {
    if (!refNum || *refNum == -1) return;
    if (gAppResRef != -1) UseResFile(gAppResRef);
    CloseResFile(*refNum);
    *refNum = -1;
}

Boolean RFGetVersion(ResID resourceID, VersRec *out) {
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    Handle h = Get1Resource(XFourCC("vers"), resourceID);
    if (!h) return false;
    const Size size = GetHandleSize(h);
    const auto *bytes = reinterpret_cast<const UInt8 *>(*h);
    if (size < 8) return false;
    const Size shortLength = bytes[6];
    // The fixed part is 6 bytes plus two length bytes. With a short string of 3, the long string's
    // length byte sits at offset 10, so 11 bytes are needed before it may be read.
    if (size < 8 + shortLength) return false;
    const UInt8 *longString = bytes + 7 + shortLength;
    if (size < 8 + shortLength + Size(longString[0])) return false;
    std::memcpy(out, bytes, 6);
    return PascalStringCopy(bytes + 6, out->shortVersion) && PascalStringCopy(longString, out->longVersion);
}

Boolean PascalStringCopy(ConstStr255Param source, StringPtr destination) {
    if (!source || !destination) return false;
    // A length byte of 5 copies 6 bytes.
    std::memmove(destination, source, size_t(source[0]) + 1);
    return true;
}
