/* Tessaly: the registry of installed products.
 *
 * Installers ask it whether a product may be installed over what the
 * machine has (ChkLanguageRelatedProduct, ChkVersionProduct) and record what
 * they installed (WriteProductInfo, WriteProductPath). Every check stores a
 * result code; README.md gives the meaning of each bit. */
#ifndef TESSALY_TESSALY_H
#define TESSALY_TESSALY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TESSALY_EXPORT __attribute__((visibility("default")))

/* A product record: 88 bytes, ASCII text. group and name are NUL-terminated;
 * region, language and version are space-padded on the right without a
 * terminator (version all zero bytes: no version). The spare bytes are
 * zero. */
typedef struct product_info {
    char group[32];
    char name[32];
    char region[4];
    char language[4];
    char version[4];
    uint8_t spare0[3];
    union {
        uint8_t flags; /* the flag byte as a whole */
        struct {       /* its bits, from bit 0 up */
            uint8_t reserved2 : 1;
            uint8_t reserved1 : 1;
            uint8_t uncheck_language : 1;
            uint8_t uncheck_region : 1;
            uint8_t update : 1;
            uint8_t registration : 1;
            uint8_t charged : 1;
            uint8_t additional : 1;
        };
    };
    uint8_t spare1[8];
} product_info;

/* The bits of product_info.flags as masks. */
enum {
    kProductInfoAdditional = 0x80,
    kProductInfoCharged = 0x40,
    kProductInfoRegistration = 0x20,
    kProductInfoUpdate = 0x10,
    kProductInfoUncheckRegion = 0x08,
    kProductInfoUncheckLanguage = 0x04,
    kProductInfoReserved1 = 0x02,
    kProductInfoReserved2 = 0x01
};

/* Result bits of the checks. */
enum {
    kTessalyNoRecord = 0x00000001u,      /* no installed record was compared */
    kTessalyRelated = 0x00000002u,       /* installed in a related locale */
    kTessalyUnusable = 0x00000004u,      /* the record names no product, or its text is not ASCII */
    kTessalyOtherLanguage = 0x00000010u, /* installed only in other languages */
    kTessalyOtherRegion = 0x00000020u,   /* installed in the language, but only in other regions */
    kTessalyRegistryError = 0x00000100u, /* the registry could not be read */
    kTessalyNewer = 0x00000200u,         /* the installed version is newer */
    kTessalyOlderFirst = 0x00001000u,    /* older, first differing at the first character */
    kTessalyOlderSecond = 0x00002000u,   /* ... at the second character */
    kTessalyOlderThird = 0x00004000u,    /* ... at the third character */
    kTessalyBelowLower = 0x00008000u     /* older than the lowest version an update accepts */
};

/* Where an installed application is: its POSIX path and its file identity
 * (volume reference, parent folder and node of the catalog). */
typedef struct tessaly_location {
    int16_t volume;
    uint32_t parent_id;
    uint32_t node_id;
    char path[1024];
} tessaly_location;

/* Checks. Each stores a result code through result; current receives the
 * installed record that was compared (zero bytes when there was none). The
 * answer is 0 or 1. */
TESSALY_EXPORT uint8_t ChkLanguageRelatedProduct(const product_info *target, product_info *current, uint32_t *result);
/* lower: null, or the four version bytes of the lowest version an update
 * accepts. */
TESSALY_EXPORT uint8_t ChkVersionProduct(const product_info *target, const char *lower, product_info *current,
                                         uint32_t *result);

/* Records the product (its version and flags) under its group, name,
 * language and region; previous receives the record it replaced. */
TESSALY_EXPORT uint8_t WriteProductInfo(const product_info *record, product_info *previous);
/* Records where the product's application is and its creator code. The
 * product, named by name with the record's group, language and region, must
 * have been recorded. */
TESSALY_EXPORT uint8_t WriteProductPath(const product_info *record, const char *name, const tessaly_location *location,
                                        const uint32_t *creator);
/* WriteProductInfo and, when location is not null, WriteProductPath for the
 * same product (name must be the record's) in one transaction: after a
 * failure or a kill the registry holds the old record with its old location,
 * or the new record with the new one. */
TESSALY_EXPORT uint8_t WriteProductRecord(const product_info *record, product_info *previous, const char *name,
                                          const tessaly_location *location, const uint32_t *creator);

/* ---- For the command-line tool and tests ---- */

/* One row of the registry, as the listing hands it out. */
typedef struct tessaly_entry {
    const char *group;
    const char *name;
    const char *language;
    const char *region;
    const char *version;
    uint8_t flags;
    const char *path; /* "" when none was recorded */
    int16_t volume;
    uint32_t parent_id;
    uint32_t node_id;
    uint32_t creator;
    int64_t updated; /* seconds since 1970 */
} tessaly_entry;

typedef void (*tessaly_entry_fn)(const tessaly_entry *entry, void *context);

/* The database path that the registry uses now (environment, then the
 * per-user default) into buffer; 0 when there is none or it does not fit. */
TESSALY_EXPORT uint8_t TessalyDatabasePath(char *buffer, size_t size);
/* Calls fn for every record, ordered by group, name, language and region;
 * 0 when the registry could not be read (a missing database is empty). */
TESSALY_EXPORT uint8_t TessalyListProducts(tessaly_entry_fn fn, void *context);
/* Removes the product in one locale (language and region as in the record,
 * NUL or space padded), or in every locale when anyLocale is not 0. removed
 * (may be null) receives the number of records removed. */
TESSALY_EXPORT uint8_t TessalyRemoveProduct(const product_info *record, int anyLocale, unsigned *removed);
/* The last failure of this process's registry calls, or "". */
TESSALY_EXPORT const char *TessalyLastError(void);

#ifdef __cplusplus
}
#endif

#endif
