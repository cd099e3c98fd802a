/* Wendrik: a companion library of the installer's frameworks. Loading it
 * has no effect of its own. */
#ifndef WENDRIK_WENDRIK_H
#define WENDRIK_WENDRIK_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library's name and version, "Wendrik 1.0". */
__attribute__((visibility("default"))) const char *WendrikVersion(void);

#ifdef __cplusplus
}
#endif

#endif
