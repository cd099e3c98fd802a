// Counts, indices and the not-found marker of the toolkit's interfaces:
// unsigned 32-bit, with NSNotFound as 0x7FFFFFFF.
#pragma once

#include <cstdint>

inline constexpr uint32_t XNotFound = 0x7FFFFFFF;
