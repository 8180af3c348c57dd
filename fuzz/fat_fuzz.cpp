// FAT and exFAT parsers over the input: its first sector as a boot sector
// of both kinds, the whole input as directory sectors, FAT sectors and
// exFAT entry sets, and as a volume whose root, label, chains and the run
// lists of objects are read through the record its boot sector gives.
// Nothing may crash, loop or read outside the buffers, and no run may reach
// past the highest cluster.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fs/fat/exfat_boot.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_cache.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_extents.h"
#include "fs/fat/fat_label.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_verify.h"

namespace {

constexpr size_t kSector = 512;
constexpr size_t kMaxBytes = 128 << 10;  // boot, FATs and a root; larger inputs only run slower
constexpr uint64_t kMaxWalkedClusters = 1 << 20;  // keeps free-run walks short
constexpr uint32_t kMaxClusterBytes = 1 << 20;
constexpr int kChainStarts = 16;

// Serves the parsers from memory like a device that ends early: bytes past the end of the input
// come back as zeros together with an error, so callers also meet failed reads.
class InputVolume : public zova::FatByteSource {
 public:
  explicit InputVolume(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  zova::DevStatus Read(int64_t position, std::span<uint8_t> out, zova::DevIoFlags) override {
    // Clearing first means a rejected or partial read leaves no stale bytes in out. With 700 bytes
    // held, a 512-byte read at 512 copies 188, leaves 324 zeros and returns kDevErrInvalidSector.
    std::fill(out.begin(), out.end(), 0);
    const int64_t size = int64_t(bytes_.size());
    if (position < 0 || position >= size) return zova::kDevErrInvalidSector;
    const size_t n = size_t(std::min<int64_t>(int64_t(out.size()), size - position));
    std::memcpy(out.data(), bytes_.data() + position, n);
    return n == out.size() ? zova::kDevOk : zova::kDevErrInvalidSector;
  }
  uint32_t TransferChunkBytes() override { return 4096; }

 private:
  std::vector<uint8_t> bytes_;
};

void Entries(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> all(data, size);
  for (size_t i = 0; (i + 1) * zova::kFatDirEntryBytes <= size; ++i) {
    const uint8_t* e = data + i * zova::kFatDirEntryBytes;
    // The first entry has no predecessor, and stepping back from it would read before the buffer,
    // so it gets a default record.
    const zova::FatLfnInfo before = i ? zova::FatLfnEntryInfo(e - zova::kFatDirEntryBytes) : zova::FatLfnInfo{};
    zova::FatCheckDirEntry(e, 0x0FFFFFF5, before.checksum, before.firstChar);
    char16_t longName[zova::kFatLongNameMax + 1];
    const int n = zova::FatLongNameAssemble(all, i, longName, zova::kFatAnyChecksum, (i & 1) != 0);
    // The length is tested first, so longName[n] cannot index past the array; n equal to the
    // maximum passes because the array has one extra unit for the terminator.
    if (n > zova::kFatLongNameMax || longName[n] != 0) std::abort();
    char16_t name[zova::kFatLongNameMax + 1];
    zova::FatEntryWideName(e, longName, n, true, int(e[0] % 40) + 1, name);
    zova::FatEntryWideName(e, nullptr, 0, false, -int(e[1] % 20), name);
  }
}

void ExfatSets(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> all(data, size);
  zova::ExfatCheckDirBuffer(all, kSector, true, 0xFFFFFFF6);
  zova::ExfatCheckDirBuffer(all, 0, false, 100);
  for (size_t at = 0; at + zova::kExfatEntryBytes <= size; at += zova::kExfatEntryBytes) {
    // Entries are 32 bytes, so this bit flips from one to the next and both values of the flag get
    // used: false at 0, true at 32, false at 64.
    zova::ExfatCheckEntrySet(all, at, (at & 32) != 0, 5000);
    zova::FatEntryRecord r;
    char16_t name[zova::kFatLongNameMax + 1];
    int length = 0;
    zova::ExfatEntrySetToFatEntry(all.subspan(at), r, name, &length);
    if (length > zova::kFatLongNameMax) std::abort();
  }
}

void Sectors(const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size; at += kSector) {
    const std::span<const uint8_t> s(data + at, std::min(kSector, size - at));
    zova::FatCheckDirSector(s, 70000, false);
    zova::FatCheckDirSector(s, 0, true);
    zova::FatCheckFat32Sector(s);
    zova::FatCheckFat16Sector(s);
    zova::FatCheckFatBlock(s, true, uint32_t(at / 4), 0x0FFFFFF5);
    zova::FatCheckFatBlock(s, false, uint32_t(at / 2), 65525);
  }
}

void Extents(InputVolume& volume, zova::FatTableCache& cache, const zova::FatParams& p, bool exfat) {
  zova::FatDataArea area;
  area.position = int64_t(uint64_t(p.dataStartSector) * p.bytesPerSector);
  area.clusterBytes = uint64_t(p.bytesPerSector) * p.sectorsPerCluster;
  // Cluster numbers start at 2, so 100 clusters end at number 101.
  area.highestCluster = uint64_t(p.clusterCount) + 1;
  area.exfat = exfat;
  area.fixedRoot = p.fatType == zova::kFatType12 || p.fatType == zova::kFatType16;
  for (uint32_t c = 0; c < 2 + kChainStarts; ++c) {
    zova::FatObject o;
    // Spreads the starts over 0 to highestCluster + 2, a range that takes in the reserved numbers
    // 0 and 1 and two numbers past the end. With highestCluster 101, c = 3 starts at 111 % 104 =
    // 7.
    o.firstCluster = c * 37 % (area.highestCluster + 3);
    o.directory = c & 1;
    o.deleted = c & 2;
    o.noFatChain = c & 4;
    // Adding c leaves a partial last cluster: c = 2 asks for six whole clusters and 2 bytes, while
    // c = 0 gives an empty object.
    o.size = uint64_t(c) * area.clusterBytes * 3 + c;
    zova::ExtentList list;
    zova::FatBuildExtents(cache, volume, area, o, list);
    // Positions and lengths are in clusters and the end is exclusive: with highestCluster 101 a
    // run at 100 may hold 2 clusters, not 3. Negative positions are passed over, and a run at 0 is
    // exempt where the root has its fixed area.
    for (const zova::ExtentEntry& e : list.items)
      if (e.devPos >= 0 && uint64_t(e.devPos) + uint64_t(e.Length()) > area.highestCluster + 1 &&
          !(e.devPos == 0 && area.fixedRoot))
        std::abort();
  }
}

void Volume(InputVolume& volume, const zova::FatParams& p, bool exfat) {
  if (uint64_t(p.bytesPerSector) * p.sectorsPerCluster > kMaxClusterBytes) return;
  char16_t label[12];
  bool abort = false;
  if (exfat) {
    zova::ExfatVolumeLabel(volume, p, zova::kIoNone, abort, label, 11);
    zova::ExfatVerifyRoot(volume, p, zova::kIoNone);
  } else {
    zova::FatVolumeLabel(volume, p, zova::kIoNone, abort, label, 11);
    zova::FatVerifyRoot(volume, p, zova::kIoNone);
  }
  // The label and root checks above do not depend on this limit; only the chain, free-run and
  // extent walks below are left out for large volumes.
  if (p.clusterCount > kMaxWalkedClusters) return;
  zova::FatTableCache cache(volume, p);
  for (uint32_t c = 2; c < 2 + kChainStarts; ++c) {
    const zova::FatChain dir = zova::FatChainToExtents(cache, c, true, 0, true);
    const zova::FatChain file = zova::FatChainToExtents(cache, c, false, c, (c & 1) != 0);
    // A chain that repeats no cluster has at most clusterCount of them, so a higher figure means a
    // loop in the table was followed.
    if (dir.clusters > p.clusterCount + 2 || file.runs.size() > p.clusterCount + 2) std::abort();
  }
  cache.FindFreeByLowWord(uint32_t(p.rootCluster), p.totalSectors);
  Extents(volume, cache, p, exfat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  Entries(data, size);
  ExfatSets(data, size);
  Sectors(data, size);
  if (size < kSector) return 0;

  InputVolume volume(std::vector<uint8_t>(data, data + size));
  bool fat32 = false;
  const zova::CopyState fat = zova::FatBootSectorTest(data, kSector, fat32);
  // The test's verdict is passed on rather than acted on here, so records it rejects still reach
  // Volume.
  Volume(volume, zova::FatParamsFromBoot(data, zova::kCopyAbsent, fat, 0, 0), false);
  const zova::CopyState exfat = zova::ExfatBootSectorTest(data, kSector);
  Volume(volume, zova::ExfatParamsFromBoot(data, zova::kCopyAbsent, exfat, 0, 0), true);
  return 0;
}
