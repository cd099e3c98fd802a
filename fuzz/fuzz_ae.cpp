// libFuzzer target of the flattened Apple event reader
// (Carbon/XAppleEventsIPC.h): every input is refused with nothing made, or
// read into a descriptor that is written back byte for byte.
#include <Carbon/XAppleEventsIPC.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AEDesc desc = kXAEDescNull;
    if (xae::unflatten(data, size, &desc) != noErr) {
        if (desc.dataHandle || desc.descriptorType != typeNull) abort();
        return 0;
    }
    std::vector<unsigned char> again;
    if (!xae::flatten(&desc, again)) abort();
    if (again.size() != size || memcmp(again.data(), data, size) != 0) abort();
    AEDisposeDesc(&desc);
    return 0;
}
