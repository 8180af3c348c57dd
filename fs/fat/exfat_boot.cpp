/*
 * Judges an exFAT boot sector and turns its fields into the FatParams record. The test rejects a
 * sector whose geometry contradicts itself, and only lowers the verdict where the name, the zero
 * area, the signature word or the sector size differs from what is expected. The conversion
 * doesn't run the test: it takes verdicts from its caller, puts defaults in place of shifts it
 * can't use and then lowers strict verdicts itself.
 */
#include "fs/fat/exfat_boot.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/fat/fat_boot.h"

namespace zova {
namespace {

using namespace exfat_boot;

constexpr uint64_t kMaxVolumeSectors = uint64_t(1) << 40;
constexpr uint16_t kMinRevision = 0x0100;
constexpr uint16_t kMaxRevision = 0x0300;
constexpr uint32_t kMinFatOffset = 12;  // after the two boot regions
constexpr uint32_t kDefaultBytesPerSector = 512;
constexpr int kMaxClusterShifts = 25;  // 32 MiB clusters
constexpr uint32_t kFatEntryBytes = 4;

bool MustBeZeroIsZero(const uint8_t* b) {
  for (size_t i = kMustBeZero; i < kMustBeZeroEnd; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

uint32_t ExfatBytesPerSector(const uint8_t* b) {
  const uint8_t shift = b[kBytesPerSectorShift];
  // The range is checked before shifting, so a wild byte can't shift by 32 or more. Shift 9 gives
  // 512 and 13 gives 8192.
  return shift >= kExfatMinSectorShift && shift <= kExfatMaxSectorShift ? uint32_t(1) << shift : 0;
}

CopyState ExfatBootSectorTest(const uint8_t* b, uint32_t deviceSectorSize) {
  CopyState verdict = kCopyValid;
  const uint64_t volumeLength = LoadLe64(b + kVolumeLength);
  const uint32_t fatOffset = LoadLe32(b + kFatOffset);
  const uint32_t clusterCount = LoadLe32(b + kClusterCount);
  const uint16_t revision = LoadLe16(b + kRevision);
  if (volumeLength == 0 || volumeLength >= kMaxVolumeSectors) return kCopyInvalid;
  if (fatOffset <= kMinFatOffset || fatOffset >= LoadLe32(b + kClusterHeapOffset)) return kCopyInvalid;
  if (LoadLe32(b + kRootCluster) >= clusterCount) return kCopyInvalid;
  if (revision < kMinRevision || revision > kMaxRevision) return kCopyInvalid;
  if (b[kNumberOfFats] != 1 && b[kNumberOfFats] != 2) return kCopyInvalid;

  // A mismatch here isn't final: the geometry checks below can still turn the verdict into
  // invalid.
  if (std::memcmp(b + kFileSystemName, "EXFAT   ", 8) != 0 || !MustBeZeroIsZero(b)) verdict = kCopyCorrected;

  const uint32_t bps = ExfatBytesPerSector(b);
  if (!bps) return kCopyInvalid;
  if (bps != deviceSectorSize) {
    if (bps < deviceSectorSize && bps < kDefaultBytesPerSector) return kCopyInvalid;
    verdict = kCopyCorrected;
  }
  // The FAT needs four bytes per cluster, so 1536 clusters take 6144 bytes, or 12 sectors of 512.
  // Both products are 64-bit, as 32 bits could wrap and let a short FAT pass.
  if (uint64_t(LoadLe32(b + kFatLength)) * bps < uint64_t(kFatEntryBytes) * clusterCount) return kCopyInvalid;
  if (LoadLe16(b + kBootSignature) != kBootSignatureWord) verdict = kCopyCorrected;
  return verdict;
}

FatParams ExfatParamsFromBoot(const uint8_t* b, CopyState backupVerdict, CopyState primaryVerdict,
                              int64_t backupPosition, int64_t volumeStart) {
  FatParams p;  // all zero
  const uint32_t bps = ExfatBytesPerSector(b);
  // The sum is the base-2 logarithm of the cluster size: 9 + 3 = 12 means 4096 bytes. Bounding it
  // also keeps the shift for sectorsPerCluster below 32.
  const int shifts = b[kBytesPerSectorShift] + b[kSectorsPerClusterShift];
  const bool clusterFits = shifts <= kMaxClusterShifts;
  p.bytesPerSector = bps ? bps : kDefaultBytesPerSector;
  p.sectorsPerCluster = clusterFits ? uint32_t(1) << b[kSectorsPerClusterShift] : 1;
  if (!bps || !clusterFits) {
    if (CopyStateStrict(backupVerdict)) backupVerdict = kCopyCorrected;
    if (CopyStateStrict(primaryVerdict)) primaryVerdict = kCopyCorrected;
  }
  p.reservedSectors = LoadLe32(b + kFatOffset);
  p.fatCount = b[kNumberOfFats];
  // Capped before the cast, since a length with its top bit set would become negative.
  p.totalSectors = int64_t(std::min<uint64_t>(LoadLe64(b + kVolumeLength), INT64_MAX));
  p.sectorsPerFat = LoadLe32(b + kFatLength);
  p.dataStartSector = LoadLe32(b + kClusterHeapOffset);
  p.clusterCount = LoadLe32(b + kClusterCount);
  p.fatType = kFatTypeExfat;
  p.rootCluster = LoadLe32(b + kRootCluster);
  // The active-FAT flag counts only when there is a second FAT to select.
  p.fatUse = p.fatCount > 1 && (LoadLe16(b + kVolumeFlags) & kExfatActiveFat) ? kFatUseSecond : kFatUseFirst;
  p.volumeStart = volumeStart;
  p.primaryVerdict = primaryVerdict;
  p.backupVerdict = backupVerdict;
  p.backupPosition = backupPosition;
  p.minSizeBytes = p.maxSizeBytes = FatSectorsToBytes(p.bytesPerSector, uint64_t(p.totalSectors));
  return p;
}

}  // namespace zova
