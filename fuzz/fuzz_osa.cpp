// libFuzzer targets of the AppleScript component's readers:
//   fuzz_osa_compile  the compiler on source text: every input compiles or
//                     gives an error with a message; what compiles is stored,
//                     read back and stored again byte for byte.
//   fuzz_osa_storage  the reader of stored scripts: every input is refused
//                     whole or read into a checked tree, whose stored form
//                     reads back and stores again byte for byte.
#include "../platform/carbon/src/osa/Script.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void roundTrip(const osa::Program &program) {
    const std::vector<unsigned char> once = osa::store(program);
    osa::Program again;
    if (osa::load(once.data(), once.size(), again) != 0) abort();
    if (osa::store(again) != once) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    osa::Program program;
#ifdef X_FUZZ_OSA_COMPILE
    osa::ScriptError error;
    if (!osa::compile(std::string(reinterpret_cast<const char *>(data), size), program, error)) {
        if (error.message.empty() || error.start > error.end) abort();
        return 0;
    }
#else
    if (osa::load(data, size, program) != 0) {
        if (program.root) abort();
        return 0;
    }
#endif
    roundTrip(program);
    return 0;
}
