// The product information record exchanged with the product registry.
#pragma once

#include <Tessaly/Tessaly.h>

#include <cstddef>

// The build stops if the layout shifts: two 32-byte names, three 4-byte fields ending at 76, three
// spare bytes, the flag byte at 79 and eight more bytes make 88.
static_assert(sizeof(product_info) == 88, "product_info is 88 bytes");
static_assert(offsetof(product_info, group) == 0);
static_assert(offsetof(product_info, name) == 32);
static_assert(offsetof(product_info, region) == 64);
static_assert(offsetof(product_info, language) == 68);
static_assert(offsetof(product_info, version) == 72);
static_assert(offsetof(product_info, spare0) == 76);
static_assert(offsetof(product_info, flags) == 79);
static_assert(offsetof(product_info, spare1) == 80);
