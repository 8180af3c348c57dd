/*
 * Judges a FAT boot sector and turns its fields into a FatParams record. FatBootSectorTest gives
 * the verdict; FatParamsFromBoot takes verdicts as arguments, does not run the test itself and
 * builds a record even from a sector that would fail it. FatParamsOnDevice can then correct that
 * record once the device size is known. The test and the record share the helpers that choose
 * between 16-bit and 32-bit fields and size the root directory, so both see the same geometry. No
 * state is kept between calls.
 */
#include "fs/fat/fat_boot.h"

#include <cstring>

#include "base/bits.h"
#include "base/endian.h"

namespace zova {
namespace {

using namespace fat_boot;

constexpr uint32_t kMaxFatBytes = 0x40000000;  // 1 GiB, more than any FAT32 needs
constexpr uint32_t kDefaultBytesPerSector = 512;
constexpr uint32_t kDefaultFatCount = 2;
constexpr uint8_t kExtendedSignature = 0x29;
constexpr uint8_t kOldExtendedSignature = 0x28;
constexpr uint32_t kFirstDataCluster = 2;
constexpr uint32_t kFat12EntryBits = 12;  // the densest FAT

bool HasExtendedSignature(uint8_t b) { return b == kExtendedSignature || b == kOldExtendedSignature; }
// The names are padded with spaces to 8 bytes and carry no terminator, hence the fixed length.
bool NameIs(const uint8_t* boot, size_t at, const char* name) { return std::memcmp(boot + at, name, 8) == 0; }

// Rounds up: 512 entries of 32 bytes fill 32 sectors of 512 bytes, and a single entry still takes
// one. bytesPerSector must not be zero.
uint64_t RootDirSectors(uint64_t rootEntries, uint32_t bytesPerSector) {
  return (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
}

uint32_t TotalSectorsOf(const uint8_t* b) {
  const uint16_t small = LoadLe16(b + kTotalSectors16);
  return small ? small : LoadLe32(b + kTotalSectors32);
}

// The 32-bit field at 36 overlaps the FAT12/16 signature byte at 38, so it is read only when the
// 16-bit size is zero.
uint32_t FatSizeOf(const uint8_t* b) {
  const uint16_t small = LoadLe16(b + kSectorsPerFat16);
  return small ? small : LoadLe32(b + kSectorsPerFat32);
}

// Extended boot signatures; kCopyAbsent means "go on".
CopyState Fat32Signature(const uint8_t* b, CopyState verdict) {
  const uint8_t sig = b[kSignature32];
  if (HasExtendedSignature(sig)) return verdict;
  if (sig == 0 && NameIs(b, kTypeName32, "FAT32   ")) return kCopyCorrected;
  return kCopyInvalid;
}

// A FAT12/16 volume always has root entries: without them the boot sector
// has the FAT32 layout, whatever the cluster count (mkfs.fat makes small
// FAT32 volumes).
uint32_t FatTypeFor(uint32_t clusterCount, uint32_t rootEntries) {
  // Without a cluster count the root entries alone decide between FAT16 and FAT32.
  if (!clusterCount || !rootEntries) return rootEntries ? kFatType16 : kFatType32;
  if (clusterCount <= kFat12MaxClusters) return kFatType12;
  if (clusterCount <= kFat16MaxClusters) return kFatType16;
  return kFatType32;
}

}  // namespace

CopyState FatBootSectorTest(const uint8_t* b, uint32_t deviceSectorSize, bool& fat32Layout) {
  fat32Layout = false;
  CopyState verdict = kCopyValid;
  const uint8_t fats = b[kFatCount];
  if (fats != 1 && fats != 2) return kCopyInvalid;

  const uint32_t bps = LoadLe16(b + kBytesPerSector);
  if (bps != deviceSectorSize) {
    // On a device with 512-byte sectors 256 fails here, while 512 on a 4096-byte device passes and
    // is demoted below. Zero fails too for a non-zero device sector size; the divisions by bps
    // further down depend on that.
    if (bps < deviceSectorSize && bps < kDefaultBytesPerSector) return kCopyInvalid;
    if (bps != kDefaultBytesPerSector && !IsPowerOfTwo(bps)) return kCopyInvalid;
    verdict = kCopyCorrected;
  }

  if (!IsPowerOfTwo(b[kSectorsPerCluster])) return kCopyInvalid;
  if (TotalSectorsOf(b) == 0 || FatSizeOf(b) == 0) return kCopyInvalid;

  const uint16_t rootEntries = LoadLe16(b + kRootEntries);
  fat32Layout = rootEntries == 0 || LoadLe16(b + kSectorsPerFat16) == 0;
  if (fat32Layout) {
    verdict = Fat32Signature(b, verdict);
    if (verdict == kCopyInvalid) return verdict;
    // The FAT32 layout wants both fields zero. One that is not contradicts it, which demotes the
    // verdict but does not reject the sector.
    if (rootEntries || LoadLe16(b + kSectorsPerFat16)) verdict = kCopyCorrected;
    if (LoadLe32(b + kRootCluster) < kFirstDataCluster) verdict = kCopyCorrected;
  } else {
    const uint8_t sig = b[kSignature16];
    if (sig == 0) return NameIs(b, kTypeName16, "FAT16   ") || NameIs(b, kTypeName16, "FAT12   ") ? kCopyCorrected
                                                                                                 : kCopyInvalid;
    if (!HasExtendedSignature(sig)) return kCopyInvalid;
  }

  const uint32_t fatSize = FatSizeOf(b);
  // Dividing the limit avoids a product that could overflow 32 bits. With 512-byte sectors the
  // limit is 2097152 sectors.
  if (fatSize > kMaxFatBytes / bps) return kCopyInvalid;
  const uint64_t firstData =
      uint64_t(LoadLe16(b + kReservedSectors)) + uint64_t(fats) * fatSize + RootDirSectors(rootEntries, bps);
  if (firstData >= TotalSectorsOf(b)) return kCopyInvalid;

  if (LoadLe16(b + kBootSignature) != kBootSignatureWord) verdict = kCopyCorrected;
  return verdict;
}

FatParams FatParamsFromBoot(const uint8_t* b, CopyState backupVerdict, CopyState primaryVerdict,
                            int64_t backupPosition, int64_t volumeStart) {
  FatParams p;  // all zero
  p.bytesPerSector = LoadLe16(b + kBytesPerSector);
  p.sectorsPerCluster = b[kSectorsPerCluster];
  // Taken before the defaults go in, since they hide the zeros.
  const bool defaulted = p.bytesPerSector == 0 || p.sectorsPerCluster == 0;
  if (!p.bytesPerSector) p.bytesPerSector = kDefaultBytesPerSector;
  if (!p.sectorsPerCluster) p.sectorsPerCluster = 1;
  if (defaulted && CopyStateStrict(backupVerdict)) backupVerdict = kCopyCorrected;
  if (defaulted && CopyStateStrict(primaryVerdict)) primaryVerdict = kCopyCorrected;

  p.reservedSectors = LoadLe16(b + kReservedSectors);
  p.fatCount = b[kFatCount];
  if (p.fatCount == 0 || p.fatCount > kDefaultFatCount) p.fatCount = kDefaultFatCount;
  p.rootEntries = LoadLe16(b + kRootEntries);
  p.totalSectors = TotalSectorsOf(b);
  p.sectorsPerFat = FatSizeOf(b);
  // An oversized FAT clears both size and count, so the block below is skipped: data start and
  // cluster count stay zero, and the type follows from the root entries.
  if (kMaxFatBytes / p.bytesPerSector < p.sectorsPerFat) p.sectorsPerFat = p.fatCount = 0;

  if (p.sectorsPerFat && p.fatCount) {
    const uint64_t dataStart = uint64_t(p.sectorsPerFat) * p.fatCount + p.reservedSectors +
                               RootDirSectors(p.rootEntries, p.bytesPerSector);
    if (dataStart < uint64_t(p.totalSectors)) {
      p.dataStartSector = uint32_t(dataStart);
      // The division drops a partial cluster at the volume's end.
      p.clusterCount = uint32_t((uint64_t(p.totalSectors) - dataStart) / p.sectorsPerCluster);
    }
  }
  p.fatType = FatTypeFor(p.clusterCount, p.rootEntries);
  p.rootCluster = p.fatType == kFatType32 ? LoadLe32(b + kRootCluster) : 0;
  p.fatUse = kFatUseFirst;
  p.volumeStart = volumeStart;
  p.primaryVerdict = primaryVerdict;
  p.backupVerdict = backupVerdict;
  p.backupPosition = backupPosition;
  p.minSizeBytes = p.maxSizeBytes = FatSectorsToBytes(p.bytesPerSector, uint64_t(p.totalSectors));
  return p;
}

FatParams FatParamsOnDevice(const FatParams& p, int64_t deviceBytes) {
  if (p.fatType == kFatTypeExfat || !p.bytesPerSector || !p.sectorsPerCluster || !p.sectorsPerFat || !p.fatCount ||
      deviceBytes <= p.volumeStart)
    return p;
  // At 12 bits an entry this is the most the FAT could hold, whatever its type: 20 sectors of 512
  // bytes give 6826 entries.
  const uint64_t fatEntries = uint64_t(p.sectorsPerFat) * p.bytesPerSector * 8 / kFat12EntryBits;
  // Entries 0 and 1 describe no cluster, hence the 2 added to the count.
  if (uint64_t(p.clusterCount) + kFirstDataCluster <= fatEntries) return p;
  const uint64_t deviceSectors = uint64_t(deviceBytes - p.volumeStart) / p.bytesPerSector;
  if (uint64_t(p.totalSectors) <= deviceSectors) return p;
  FatParams q = p;
  q.totalSectors = int64_t(deviceSectors);
  q.clusterCount = q.dataStartSector && deviceSectors > q.dataStartSector
                       ? uint32_t((deviceSectors - q.dataStartSector) / q.sectorsPerCluster)
                       : 0;
  q.fatType = FatTypeFor(q.clusterCount, q.rootEntries);
  // The smaller cluster count can turn FAT32 into FAT12 or FAT16, whose root directory has no
  // cluster number.
  if (q.fatType != kFatType32) q.rootCluster = 0;
  q.minSizeBytes = q.maxSizeBytes = FatSectorsToBytes(q.bytesPerSector, deviceSectors);
  if (CopyStateStrict(q.primaryVerdict)) q.primaryVerdict = kCopyCorrected;
  if (CopyStateStrict(q.backupVerdict)) q.backupVerdict = kCopyCorrected;
  return q;
}

}  // namespace zova
