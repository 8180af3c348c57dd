#include "fs/ntfs/ntfs_boot.h"

#include <cstring>

#include "base/bits.h"
#include "base/checked_math.h"
#include "base/endian.h"

namespace zova {
namespace {

// Boot sector fields.
constexpr size_t kOemAt = 3;
constexpr size_t kBytesPerSectorAt = 11;
constexpr size_t kSectorsPerClusterAt = 13;
// FAT fields that NTFS leaves 0: the number of FATs, root entries and FAT sectors.
constexpr size_t kFatCountAt = 16;
constexpr size_t kRootEntriesAt = 17;
constexpr size_t kFatSectorsAt = 22;
constexpr size_t kTotalSectorsAt = 40;
constexpr size_t kMftLcnAt = 48;
constexpr size_t kMftMirrLcnAt = 56;
constexpr size_t kRecordSizeAt = 64;
constexpr size_t kIndexSizeAt = 68;
constexpr size_t kSignatureAt = 510;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr char kOem[] = "NTFS    ";

constexpr uint32_t kDefaultSector = 512;
constexpr uint32_t kDefaultCluster = 4096;
constexpr uint32_t kMaxRecordBytes = 65536;
constexpr int kMaxRecordExponent = 16;
constexpr int kMaxClusterExponent = 31;  // sectors per cluster stored as a power of two
constexpr uint8_t kSizeInBytes = 0x80;   // a size byte with this bit is 2^(256 - byte) bytes

// Sectors per cluster: the byte up to 128, above it 2^(256 - byte); 0 for
// an exponent too large to be real.
uint64_t SectorsPerCluster(uint8_t v) {
  if (v <= 128) return v;
  const int exponent = 256 - v;
  return exponent <= kMaxClusterExponent ? uint64_t(1) << exponent : 0;
}

// A record or index block size byte against the cluster size.
bool SizeByteValid(uint8_t v, uint64_t clusterSize) {
  if (v & kSizeInBytes) {
    const int exponent = 128 - (v & 0x7F);
    return exponent <= kMaxRecordExponent && (uint64_t(1) << exponent) <= clusterSize;
  }
  return IsPowerOfTwo(v) && v * clusterSize <= kMaxRecordBytes;
}

// The bytes a size byte stands for; 0 when they do not fit 32 bits.
uint32_t SizeFromByte(uint8_t v, uint64_t clusterSize) {
  const uint64_t size =
      v & kSizeInBytes ? (256 - v <= kMaxClusterExponent ? uint64_t(1) << (256 - v) : 0) : v * clusterSize;
  return size <= UINT32_MAX ? uint32_t(size) : 0;
}

}  // namespace

uint32_t NtfsBootTest(std::span<const uint8_t> bootSector, uint32_t deviceBytesPerSector, bool full) {
  if (bootSector.size() < kNtfsBootSectorBytes) return kNtfsVerdictInvalid;
  const uint8_t* b = bootSector.data();
  const uint32_t bytesPerSector = LoadLe16(b + kBytesPerSectorAt);
  uint32_t verdict = kNtfsVerdictValid;
  if (bytesPerSector != deviceBytesPerSector) {
    const bool plausible =
        bytesPerSector == kDefaultSector ||
        (IsPowerOfTwo(bytesPerSector) && (bytesPerSector >= deviceBytesPerSector || bytesPerSector >= kDefaultSector));
    if (!plausible) return kNtfsVerdictInvalid;
    verdict = kNtfsVerdictDoubtful;
  }
  const uint64_t sectorsPerCluster = SectorsPerCluster(b[kSectorsPerClusterAt]);
  if (!IsPowerOfTwo(uint32_t(sectorsPerCluster)) || (LoadLe32(b + kRecordSizeAt) >> 8) ||
      (LoadLe32(b + kIndexSizeAt) >> 8))
    return kNtfsVerdictInvalid;
  if (b[kFatCountAt] || LoadLe16(b + kRootEntriesAt) || LoadLe16(b + kFatSectorsAt) || !LoadLe64(b + kMftLcnAt) ||
      !LoadLe64(b + kTotalSectorsAt) || !b[kRecordSizeAt] || !b[kIndexSizeAt])
    return kNtfsVerdictInvalid;
  const uint64_t clusterSize = sectorsPerCluster * bytesPerSector;
  if (!SizeByteValid(b[kRecordSizeAt], clusterSize)) return kNtfsVerdictInvalid;
  if (!full) return kNtfsVerdictQuick;
  if (!SizeByteValid(b[kIndexSizeAt], clusterSize)) return kNtfsVerdictDoubtful;
  if (LoadLe16(b + kSignatureAt) != kBootSignature || std::memcmp(b + kOemAt, kOem, 8) != 0)
    return kNtfsVerdictDoubtful;
  return verdict;
}

bool NtfsIsBootSector(std::span<const uint8_t> bootSector, uint32_t deviceBytesPerSector) {
  const uint32_t v = NtfsBootTest(bootSector, deviceBytesPerSector, false);
  return v == kNtfsVerdictValid || v == kNtfsVerdictQuick;
}

void NtfsParamsFromBoot(std::span<const uint8_t> bootSector, uint32_t primaryVerdict, uint32_t backupVerdict,
                        NtfsParams& params, int64_t volumeStart, int64_t backupPosition) {
  NtfsParams& p = params;
  std::memset(&p, 0, sizeof p);
  if (bootSector.size() < kNtfsBootSectorBytes) return;
  const uint8_t* b = bootSector.data();
  // A size the boot sector does not give is assumed; the verdicts then
  // cannot stay better than doubtful.
  auto downgrade = [&] {
    for (uint32_t* v : {&primaryVerdict, &backupVerdict})
      if (*v == kNtfsVerdictValid || *v == kNtfsVerdictQuick) *v = kNtfsVerdictDoubtful;
  };
  p.bytesPerSector = LoadLe16(b + kBytesPerSectorAt);
  if (!p.bytesPerSector) {
    p.bytesPerSector = kDefaultSector;
    downgrade();
  }
  const uint64_t cluster = SectorsPerCluster(b[kSectorsPerClusterAt]) * p.bytesPerSector;
  p.clusterSize = cluster <= UINT32_MAX ? uint32_t(cluster) : 0;
  if (!p.clusterSize) {
    p.clusterSize = kDefaultCluster;
    downgrade();
  }
  p.mftRecordSize = SizeFromByte(b[kRecordSizeAt], p.clusterSize);
  p.indexRecordSize = SizeFromByte(b[kIndexSizeAt], p.clusterSize);
  p.mftCluster = int64_t(LoadLe64(b + kMftLcnAt));
  p.mftMirrCluster = int64_t(LoadLe64(b + kMftMirrLcnAt));
  const uint64_t total = LoadLe64(b + kTotalSectorsAt);
  p.totalSectors = total < uint64_t(INT64_MAX) ? int64_t(total) + 1 : INT64_MAX;
  p.startOffset = volumeStart;
  p.bootCopyPosition = backupPosition;
  p.bootSource = primaryVerdict;
  p.copySource = backupVerdict;
  p.mftSource = kNtfsUseMft;
  p.knownSize = p.sizeBound = SaturatingMul(int64_t(p.bytesPerSector), p.totalSectors);
}

}  // namespace zova
