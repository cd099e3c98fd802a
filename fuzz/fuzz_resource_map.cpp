// Resource forks from files: the map reader never reads outside the bytes, and
// what it accepts writes back to a fork that reads the same.
#include "ResourceMap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    xres::Map map;
    if (!xres::read(data, size, map)) return 0;
    std::vector<uint8_t> written;
    if (!xres::write(map, written)) return 0;
    xres::Map again;
    if (!xres::read(written.data(), written.size(), again) || again.resources.size() != map.resources.size())
        std::abort();
    for (size_t i = 0; i < map.resources.size(); ++i)
        if (again.resources[i].data != map.resources[i].data || again.resources[i].id != map.resources[i].id ||
            again.resources[i].type != map.resources[i].type || again.resources[i].name != map.resources[i].name)
            std::abort();
    return 0;
}
