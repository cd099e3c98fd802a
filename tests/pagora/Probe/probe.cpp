// A bundle whose code, when loaded, leaves a mark: the file named by
// X_PROBE_MARKER.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void markLoaded() {
    if (const char *marker = std::getenv("X_PROBE_MARKER"))
        if (FILE *f = std::fopen(marker, "w")) std::fclose(f);
}
