#include "editor/special_sectors.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/endian.h"
#include "device/device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "editor/editor_state.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_group.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "partition/boot_probe.h"
#include "partition/copy_state.h"
#include "partition/device_part.h"
#include "partition/mbr.h"

namespace zova {
namespace {

constexpr uint32_t kStructureLookBytes = 4096;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr uint32_t kHighestFatCluster = 0x0FFFFFFF;
constexpr uint32_t kExfatHighestCluster = 0x7FFFFFFF;
constexpr uint32_t kExtDescriptorBytes = 32;
// Device reads past the cache; forward ones stop at the first error.
constexpr DevIoFlags kBackwardReadFlags = kIoBypassCache | kIoNoKeep | kIoPollAbort;
constexpr DevIoFlags kForwardReadFlags = kBackwardReadFlags | kIoStopAfterErrorPiece | kIoStopAtFirstError;
static_assert(kForwardReadFlags.Bits() == 0x106180);
static_assert(kBackwardReadFlags.Bits() == 0x106000);
constexpr int32_t kModeMbr = 7;
constexpr int32_t kModeFatDir = 13;
constexpr int32_t kModeFat16Table = 15;
constexpr int32_t kModeFat32Table = 16;
constexpr int32_t kModeMftRecord = 17;
constexpr int32_t kModeNtfsDir = 18;
constexpr int32_t kTypeExtGroups = 130;
constexpr int32_t kTypeExtDir = 133;
constexpr int32_t kTypeExfatDir = 136;

const char* const kKindNames[kSpecialKindCount] = {
    "Boot Signature",      "Partition Table",       "NTFS Boot Sector",  "FAT Boot Sector",
    "ExFAT Boot Sector",   "ReFS Volume Header",    "ExtFS Superblock",  "BtrFS Superblock",
    "HFS Volume Header",   "AppleNX Container Header", "MFT Record",     "INDX Record",
    "FAT16 Table",         "FAT32 Table",           "FAT Directory",     "exFAT Directory",
    "ExtFS Grp Descriptors", "ExtFS Dir Entries",   "Different Sector",
};

uint32_t SectorBytes(const DeviceObject& d) { return d.blockSize ? d.blockSize : kMbrSectorBytes; }
int64_t DeviceEnd(const DeviceObject& d) { return int64_t(d.geometry.bytesPerSector) * d.geometry.totalSectors; }

void Hit(DeviceObject& device, SectorOpenRequest& r, int64_t position, int32_t mode) {
  const uint32_t s = SectorBytes(device);
  r = SectorOpenRequest{};
  r.device = &device;
  r.offsetInSector = uint32_t(position % s);
  r.sectorCount = device.geometry.totalSectors;
  r.cursorLba = position / s;
  r.viewMode = mode;
}

bool TestMbr(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds, SectorOpenRequest& r,
             int64_t position) {
  if (held < kMbrSectorBytes) return false;
  if ((kinds & KindBit(kSpecialPartitionTable)) && MbrTableCheck(sector, false, true)) {
    Hit(device, r, position, kModeMbr);
    return true;
  }
  if ((kinds & KindBit(kSpecialBootSignature)) && LoadLe16(sector + kMbrSignatureOffset) == kBootSignature) {
    Hit(device, r, position, EditorDefaultRawMode());
    return true;
  }
  return false;
}

bool TestFsHeader(DeviceObject& device, const uint8_t* sector, uint32_t held, const std::vector<FsTypeCode>& types,
                  SectorOpenRequest& r, int64_t position) {
  if (types.empty()) return false;
  DeviceObjectPart part(device);
  BootProbeOutputs out;
  out.notRatedValid = 1;
  if (!PartProbeBootSectors(part, sector, held, types.data(), int(types.size()), position, out, true)) return false;
  if (out.fsType == kFsRaw) return false;
  Hit(device, r, position, out.recordKind ? out.recordKind : EditorDefaultRawMode());
  return true;
}

bool TestFat(DeviceObject& device, const uint8_t* sector, uint32_t kinds, SectorOpenRequest& r, int64_t position) {
  const uint32_t s = SectorBytes(device);
  const std::span<const uint8_t> bytes(sector, s);
  if (kinds & KindBit(kSpecialFatDirectory)) {
    const FatDirSectorResult d = FatCheckDirSector(bytes, kHighestFatCluster, false);
    if (d.isDirectory && (d.dotPair || d.badSigns < int(s / 128))) {
      Hit(device, r, position, kModeFatDir);
      return true;
    }
  }
  const struct {
    int32_t kind;
    FatTableSectorResult (*check)(std::span<const uint8_t>);
    int32_t mode;
  } tables[] = {{kSpecialFat32Table, FatCheckFat32Sector, kModeFat32Table},
                {kSpecialFat16Table, FatCheckFat16Sector, kModeFat16Table}};
  for (const auto& t : tables) {
    if (!(kinds & KindBit(t.kind))) continue;
    const FatTableSectorResult f = t.check(bytes);
    if (!f.isTable || f.index < 0 || f.index * int64_t(s) > position) continue;
    // The object is the FAT from its first sector; the cursor stays on the hit.
    Hit(device, r, position, t.mode);
    r.firstLba = r.cursorLba - f.index;
    r.sectorCount = device.geometry.totalSectors - r.firstLba;
    r.offsetInSector = 0;
    return true;
  }
  return false;
}

bool TestNtfs(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds, SectorOpenRequest& r,
              int64_t position) {
  const struct {
    int32_t kind;
    uint32_t signature;
    int32_t mode;
  } records[] = {{kSpecialMftRecord, kNtfsSigFile, kModeMftRecord}, {kSpecialIndxRecord, kNtfsSigIndx, kModeNtfsDir}};
  for (const auto& rec : records) {
    uint32_t size = held;
    if ((kinds & KindBit(rec.kind)) && NtfsCheckFixups(std::span<const uint8_t>(sector, held), rec.signature, size)) {
      Hit(device, r, position, rec.mode);
      return true;
    }
  }
  return false;
}

bool TestExt(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds, SectorOpenRequest& r,
             int64_t position) {
  const uint32_t s = SectorBytes(device);
  if (kinds & KindBit(kSpecialExtGroupDescriptors)) {
    ExtDescriptorHints hints;
    const CopyState v = ExtCheckGroupDescriptors(std::span<const uint8_t>(sector, held), std::min(held, s),
                                                 kExtDescriptorBytes, hints);
    if (v == kCopyValid || v == kCopyValidSecond || v == kCopyCorrected) {
      Hit(device, r, position, kTypeExtGroups);
      return true;
    }
  }
  if (kinds & KindBit(kSpecialExtDirEntries)) {
    uint32_t dot = 0;
    uint32_t dotDot = 0;
    const size_t n = std::min(held, kStructureLookBytes);
    if (ExtCheckDirBlock(std::span<const uint8_t>(sector, n), 0, n, dot, dotDot)) {
      Hit(device, r, position, kTypeExtDir);
      return true;
    }
  }
  return false;
}

bool TestExfatDir(DeviceObject& device, const uint8_t* sector, uint32_t held, SectorOpenRequest& r,
                  int64_t position) {
  const int v = ExfatCheckDirBuffer(std::span<const uint8_t>(sector, std::min(held, kStructureLookBytes)),
                                    SectorBytes(device), true, kExfatHighestCluster);
  if (v == 0 || v == 3) return false;
  Hit(device, r, position, kTypeExfatDir);
  return true;
}

std::vector<FsTypeCode> FsTypesOf(uint32_t kinds) {
  std::vector<FsTypeCode> types;
  for (int32_t k = kSpecialNtfsBoot; k <= kSpecialApfsHeader; ++k)
    if ((kinds & KindBit(k)) && SpecialSectorFsTypeForKind(k) != kFsRaw) types.push_back(SpecialSectorFsTypeForKind(k));
  return types;
}

bool TestSector(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds,
                const std::vector<FsTypeCode>& types, SectorOpenRequest& r, int64_t position) {
  if ((kinds & (KindBit(kSpecialBootSignature) | KindBit(kSpecialPartitionTable))) &&
      TestMbr(device, sector, held, kinds, r, position))
    return true;
  if (TestFsHeader(device, sector, held, types, r, position)) return true;
  const uint32_t fatKinds = KindBit(kSpecialFat16Table) | KindBit(kSpecialFat32Table) | KindBit(kSpecialFatDirectory);
  if ((kinds & fatKinds) && held >= SectorBytes(device) && TestFat(device, sector, kinds, r, position)) return true;
  if ((kinds & (KindBit(kSpecialMftRecord) | KindBit(kSpecialIndxRecord))) &&
      TestNtfs(device, sector, held, kinds, r, position))
    return true;
  if ((kinds & (KindBit(kSpecialExtGroupDescriptors) | KindBit(kSpecialExtDirEntries))) &&
      TestExt(device, sector, held, kinds, r, position))
    return true;
  return (kinds & KindBit(kSpecialExfatDirectory)) && TestExfatDir(device, sector, held, r, position);
}

int32_t Percent(int64_t done, int64_t total) { return total > 0 ? int32_t(done * 100 / total) : 100; }

// The bytes of [at, at + n) as the device shows them; false when the user
// stopped the read.
bool ReadAt(DeviceObject& device, uint8_t* buffer, uint32_t n, int64_t at, DevIoFlags flags) {
  return DevReadWrite(device, buffer, n, at, nullptr, flags, 0) != kDevErrAborted;
}

// Hands the user's abort of a read to the progress; false (the walk
// stopped) when nobody can ask.
bool RequestAbort(SpecialSectorSearch& w) {
  if (!w.requestAbort) {
    w.stopped = true;
    return false;
  }
  w.requestAbort();
  return true;
}

void WalkForward(SpecialSectorSearch& w, const std::vector<FsTypeCode>& types, const std::vector<uint8_t>& reference) {
  DeviceObject& d = *w.device;
  const uint32_t s = SectorBytes(d);
  const int64_t end = DeviceEnd(d);
  const uint32_t chunk = std::max<uint32_t>(DevTransferChunkBytes(d, s) / s, 1) * s;
  std::vector<uint8_t> buffer(chunk);
  const bool different = w.kinds & KindBit(kSpecialDifferentSector);
  int64_t p = (w.startSector + 1) * s;
  while (p < end) {
    if (w.progress && !w.progress(p / s, Percent(p, end))) {
      w.stopped = true;
      return;
    }
    const uint32_t n = uint32_t(std::min<int64_t>(chunk, end - p));
    // A read the user stopped: the tests run on what it held, and the
    // next pass asks whether to stop.
    if (!ReadAt(d, buffer.data(), n, p, kForwardReadFlags) && !RequestAbort(w)) return;
    for (uint32_t k = 0; k + s <= n; k += s, p += s) {
      const uint8_t* sector = buffer.data() + k;
      if (different ? std::memcmp(sector, reference.data(), std::min<size_t>(s, reference.size())) != 0
                    : TestSector(d, sector, n - k, w.kinds, types, *w.request, p)) {
        if (different) Hit(d, *w.request, p, EditorDefaultRawMode());
        w.found = true;
        return;
      }
    }
    if (n < s) return;  // a partial last sector
  }
}

void WalkBackward(SpecialSectorSearch& w, const std::vector<FsTypeCode>& types, const std::vector<uint8_t>& reference) {
  DeviceObject& d = *w.device;
  const uint32_t s = SectorBytes(d);
  const int64_t end = DeviceEnd(d);
  const uint32_t chunk = std::max<uint32_t>(DevTransferChunkBytes(d, s) / s, 1) * s;
  std::vector<uint8_t> buffer(size_t(chunk) + s);
  const bool different = w.kinds & KindBit(kSpecialDifferentSector);
  int64_t hi = std::min<int64_t>(w.startSector * s, end);  // sectors below it are tested
  while (hi > 0) {
    if (w.progress && !w.progress(hi / s, 100 - Percent(hi, end))) {
      w.stopped = true;
      return;
    }
    const int64_t lo = std::max<int64_t>(0, hi - chunk);
    // Each sector sees at least the one after it.
    const int64_t readEnd = std::min<int64_t>(hi + s, end);
    const uint32_t n = uint32_t(readEnd - lo);
    // A read the user stopped asks at once; declined, it is read again.
    while (!ReadAt(d, buffer.data(), n, lo, kBackwardReadFlags))
      if (!RequestAbort(w) || !w.progress || !w.progress(hi / s, 100 - Percent(hi, end))) {
        w.stopped = true;
        return;
      }
    for (int64_t p = hi - s; p >= lo; p -= s) {
      const uint8_t* sector = buffer.data() + (p - lo);
      const uint32_t held = uint32_t(readEnd - p);
      if (different ? std::memcmp(sector, reference.data(), std::min<size_t>(s, reference.size())) != 0
                    : TestSector(d, sector, held, w.kinds, types, *w.request, p)) {
        if (different) Hit(d, *w.request, p, EditorDefaultRawMode());
        w.found = true;
        return;
      }
    }
    hi = lo;
  }
}

}  // namespace

const char* SpecialSectorKindName(int32_t kind) {
  return kind >= 0 && kind < kSpecialKindCount ? kKindNames[kind] : "";
}

int32_t SpecialSectorKindForFsType(FsTypeCode type) {
  switch (type) {
    case kFsFat: return kSpecialFatBoot;
    case kFsNtfs: return kSpecialNtfsBoot;
    case kFsExfat: return kSpecialExfatBoot;
    case kFsExt: return kSpecialExtSuperblock;
    case kFsHfs: return kSpecialHfsHeader;
    case kFsRefs: return kSpecialRefsHeader;
    case kFsApfsContainer: return kSpecialApfsHeader;
    case kFsBtrfs: return kSpecialBtrfsSuperblock;
    default: return kSpecialNoKind;
  }
}

FsTypeCode SpecialSectorFsTypeForKind(int32_t kind) {
  for (FsTypeCode c = kFsFat; c <= kFsLastModule; ++c)
    if (SpecialSectorKindForFsType(c) == kind) return c;
  return kFsRaw;
}

bool& SpecialSectorBackward() {
  static bool backward = false;
  return backward;
}

bool SpecialSectorTest(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds,
                       SectorOpenRequest& r, int64_t position) {
  return TestSector(device, sector, held, kinds, FsTypesOf(kinds), r, position);
}

int32_t SpecialSectorWalk(SpecialSectorSearch& w) {
  w.found = w.stopped = false;
  if (!w.device || !w.request) return 1;
  DeviceObject& d = *w.device;
  const uint32_t s = SectorBytes(d);
  std::vector<uint8_t> reference;
  if (w.kinds & KindBit(kSpecialDifferentSector)) {
    // The start sector is the one the others are compared with.
    reference.assign(s, 0);
    if (!ReadAt(d, reference.data(), s, w.startSector * s, kForwardReadFlags)) {
      w.stopped = true;
      return 1;
    }
  }
  const std::vector<FsTypeCode> types = FsTypesOf(w.kinds);
  if (w.backward)
    WalkBackward(w, types, reference);
  else
    WalkForward(w, types, reference);
  return 1;
}

}  // namespace zova
