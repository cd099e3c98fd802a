// The alias record's bytes: the one writer and the strict reader.
// docs/aliases.md has the layout.
#pragma once

#include "FilesInternal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xalias {

constexpr uint16_t kVersion = 1;
constexpr size_t kFixedSize = 84;
constexpr size_t kMaxRecordSize = 65535;
constexpr size_t kMaxPathLength = 4095;
constexpr size_t kMaxNameLength = 255;

constexpr uint16_t kFlagFolder = 0x0001;
constexpr uint16_t kFlagTargetBirth = 0x0002;
constexpr uint16_t kFlagParentBirth = 0x0004;
constexpr uint16_t kFlagRelative = 0x0008;
constexpr uint16_t kFlagNamesLink = 0x0010;
constexpr uint16_t kKnownFlags = 0x001F;

struct Record {
    uint32_t userType = 0;
    bool isFolder = false;
    bool namesLink = false; // the target is a symbolic link itself
    uint32_t fileSystemType = 0;
    uint64_t fileSystemID = 0;
    xfiles::Identity target;
    xfiles::Identity parent;
    std::string path; // absolute, canonical
    std::string name; // the last component of path
    bool hasRelative = false;
    std::string relative; // from the folder of the file the record was made for
};

// The record's bytes; false when a path or name is longer than a record holds.
bool encode(const Record &record, std::vector<uint8_t> &out);
// Reads size bytes (a handle's whole block) strictly; false for anything that
// is not a well-formed record of this version.
bool decode(const uint8_t *bytes, size_t size, Record &out);

} // namespace xalias
