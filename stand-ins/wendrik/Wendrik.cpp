/*
 * Gives callers a constant version string, which they must not free.
 */
#include "Wendrik.h"

extern "C" const char *WendrikVersion(void) { return "Wendrik 1.0"; }
