// The step of the probe plug-ins: records how it was called, and by refCon
// does one thing through the frame.
//   0  record only
//   1  set bit 0 of resultFlags
//   2  SetVariable("ProbeVariable", "set by <flavour>")       (ProductGate, DockEditor)
//   3  GetVariable of $X_PROBE_GET, default "InstallerName"   (ProductGate, DockEditor)
//   4  make an EC_Debug and Print through it                  (ProductGate, DockEditor)
//   5  record whether NSApplicationLoad has succeeded         (FileActions, DocumentShow)
//   6  an EC_Debug, then the file $X_PROBE_MARKER made, then   (ProductGate, DockEditor)
//      a second EC_Debug; both Print
// Records go to the file named by $X_PROBE_LOG, else to standard output.
#include "XcodFrame.h"

#if X_FRAME_REPORTS_TO_STDERR
#include "EC_Debug.h"
#endif
#if X_FRAME_CAPTURES_CALLBACKS
#include "VISECallbacks.h"
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void record(const char *format, ...) __attribute__((format(printf, 1, 2)));

void record(const char *format, ...) {
    const char *path = getenv("X_PROBE_LOG");
    FILE *out = path && *path ? fopen(path, "a") : stdout;
    if (!out) return;
    fprintf(out, "%s: ", X_FRAME_FLAVOR_NAME);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputc('\n', out);
    if (out == stdout)
        fflush(out);
    else
        fclose(out);
}

#if X_FRAME_CAPTURES_CALLBACKS
std::string pascal(const std::string &text) { return std::string(1, char(text.size())) + text; }
const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
#endif

} // namespace

void XPluginStep(ExternParmBlock *pb) {
    record("step refCon=%d message=%d resultFlags=0x%x", int(pb->refCon), int(pb->message), unsigned(pb->resultFlags));
    switch (pb->refCon) {
    case 1:
        pb->resultFlags |= kExternCodeResultFailed;
        break;
#if X_FRAME_CAPTURES_CALLBACKS
    case 2: {
        const std::string name = pascal("ProbeVariable"), value = pascal(std::string("set by ") + X_FRAME_FLAVOR_NAME);
        record("set status=%d", int(SetVariable(bytes(name), bytes(value))));
        break;
    }
    case 3: {
        const char *which = getenv("X_PROBE_GET");
        const std::string name = pascal(which && *which ? which : "InstallerName");
        unsigned char value[256];
        memset(value, 0xEE, sizeof value);
        GetVariable(bytes(name), value);
        // Untouched means every byte of the buffer, not only the length.
        if (std::all_of(value, value + sizeof value, [](unsigned char b) { return b == 0xEE; }))
            record("get untouched");
        else
            record("get length=%d value=%.*s", int(value[0]), int(value[0]), reinterpret_cast<char *>(value + 1));
        break;
    }
#endif
#if X_FRAME_REPORTS_TO_STDERR
    case 4: {
        EC_Debug debug;
        record("debug on=%d", int(debug.debugOn));
        debug.Print("probe debug output from %s\n", X_FRAME_NAME("XPluginStep", "void XPluginStep(ExternParmBlock*)"));
        break;
    }
    case 6: {
        EC_Debug first;
        if (const char *marker = getenv("X_PROBE_MARKER"); marker && *marker)
            if (FILE *f = fopen(marker, "w")) fclose(f);
        EC_Debug second;
        record("debug first=%d second=%d", int(first.debugOn), int(second.debugOn));
        first.Print("probe output of the first object\n");
        second.Print("probe output of the second object\n");
        break;
    }
#endif
#if X_FRAME_COCOA_STARTUP
    case 5:
        record("loadedNSApplication=%d", int(loadedNSApplication));
        break;
#endif
    default:
        break;
    }
}
