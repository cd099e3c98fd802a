// libFuzzer target of the alias record reader: every input is refused, or
// read into a record that is written back as the same bytes.
#include "AliasesInternal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    xalias::Record record;
    if (!xalias::decode(data, size, record)) return 0;
    std::vector<uint8_t> again;
    if (!xalias::encode(record, again)) abort();
    size_t total = (size_t(data[4]) << 8) | data[5];
    if (again.size() != total || memcmp(again.data(), data, total) != 0) abort();
    return 0;
}
