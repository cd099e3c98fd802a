// libFuzzer target of the installer host's install-script reader: any bytes
// give a script or a message, never a crash.
#include "InstallScript.h"

#include <Runtime/NSAutoreleasePool.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rt::AutoreleasePool pool;
    host::InstallScript script;
    std::string error;
    const bool ok =
        host::parseInstallScript(std::string(reinterpret_cast<const char *>(data), size), "input", script, error);
    if (!ok && error.empty()) __builtin_trap();
    return 0;
}
