#pragma once
// Test support: the damage that hides an NTFS volume's files from its MFT
// while their records stay on the disk.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/endian.h"

namespace zova::test {

// Cuts the run list of $MFT's $DATA after its first `keep` clusters: its
// first run is shortened and ends the list, and the highest VCN follows.
// False when the record does not look as mkntfs writes it.
inline bool CutMftRuns(const std::string& image, int64_t volumeAt, int64_t keep) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t boot[512];
  if (!f.seekg(volumeAt).read(reinterpret_cast<char*>(boot), sizeof boot)) return false;
  const int64_t cluster = int64_t(LoadLe16(boot + 11)) * boot[13];
  const int8_t perRecord = int8_t(boot[0x40]);
  const int64_t recordSize = perRecord < 0 ? int64_t(1) << -perRecord : perRecord * cluster;
  const int64_t at = volumeAt + int64_t(LoadLe64(boot + 0x30)) * cluster;
  std::vector<uint8_t> r(static_cast<size_t>(recordSize));
  if (!f.seekg(at).read(reinterpret_cast<char*>(r.data()), recordSize)) return false;
  for (size_t off = LoadLe16(r.data() + 0x14); off + 0x40 < r.size();) {
    const uint32_t type = LoadLe32(r.data() + off), length = LoadLe32(r.data() + off + 4);
    if (type == 0xFFFFFFFF || length == 0) return false;
    if (type != 0x80) {
      off += length;
      continue;
    }
    const size_t runs = off + LoadLe16(r.data() + off + 0x20);
    const int lengthBytes = r[runs] & 0xF, offsetBytes = r[runs] >> 4;
    // The bytes changed must stay clear of the first sector's fixup.
    if (runs + 1 + lengthBytes + offsetBytes >= 510 || lengthBytes == 0) return false;
    for (int i = 0; i < lengthBytes; ++i) r[runs + 1 + i] = uint8_t(keep >> (8 * i));
    r[runs + 1 + lengthBytes + offsetBytes] = 0;
    StoreLe64(r.data() + off + 0x18, uint64_t(keep - 1));
    return bool(f.seekp(at).write(reinterpret_cast<const char*>(r.data()), recordSize));
  }
  return false;
}

}  // namespace zova::test
