#pragma once
// Test support: FAT directory entries built field by field.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_lfn.h"

namespace zova::test {

using EntryBytes = std::array<uint8_t, kFatDirEntryBytes>;

// 2024-05-01 12:30:00 as a DOS date-time (date in the high word).
constexpr uint32_t kSomeDosTime = 0x58A163C0;

inline EntryBytes ShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size,
                             uint32_t written = kSomeDosTime) {
  EntryBytes e{};
  std::memcpy(e.data(), name11, kFatShortNameBytes);
  e[fat_entry::kAttributes] = attributes;
  StoreLe16(e.data() + fat_entry::kClusterHigh, uint16_t(cluster >> 16));
  StoreLe16(e.data() + fat_entry::kClusterLow, uint16_t(cluster));
  StoreLe32(e.data() + fat_entry::kWriteTime, written);
  StoreLe32(e.data() + fat_entry::kSize, size);
  return e;
}

// A long-name entry holding 13 units of `part` (NUL and FFFFh after it).
inline EntryBytes LfnEntry(uint8_t sequence, uint8_t checksum, const std::u16string& part) {
  EntryBytes e{};
  e[fat_lfn::kSequence] = sequence;
  e[fat_entry::kAttributes] = kFatAttrLongName;
  e[fat_lfn::kChecksum] = checksum;
  const size_t offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (size_t i = 0; i < 13; ++i) {
    const char16_t u = i < part.size() ? part[i] : i == part.size() ? 0 : 0xFFFF;
    StoreLe16(e.data() + offsets[i], u);
  }
  return e;
}

// The entries of a long name in on-disk order, then the short entry.
inline std::vector<uint8_t> NamedEntries(const std::u16string& longName, const EntryBytes& shortEntry) {
  const uint8_t sum = FatShortNameChecksum(shortEntry.data(), 0);
  const size_t parts = (longName.size() + 12) / 13;
  std::vector<uint8_t> out;
  for (size_t k = parts; k-- > 0;) {
    const uint8_t sequence = uint8_t((k + 1) | (k + 1 == parts ? fat_lfn::kLastPart : 0));
    const EntryBytes e = LfnEntry(sequence, sum, longName.substr(k * 13, 13));
    out.insert(out.end(), e.begin(), e.end());
  }
  out.insert(out.end(), shortEntry.begin(), shortEntry.end());
  return out;
}

inline void Append(std::vector<uint8_t>& out, const EntryBytes& e) { out.insert(out.end(), e.begin(), e.end()); }

}  // namespace zova::test
