#include "editor/special_sectors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "device/device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "editor/editor_state.h"
#include "partition/boot_probe.h"
#include "partition/device_part.h"
#include "partition/fs_facts.h"
#include "partition/mbr.h"

namespace zova {
namespace {

constexpr uint16_t kBootSignature = 0xAA55;
// Device reads past the cache; forward ones stop at the first error.
constexpr DevIoFlags kBackwardReadFlags = kIoBypassCache | kIoNoKeep | kIoPollAbort;
constexpr DevIoFlags kForwardReadFlags = kBackwardReadFlags | kIoStopAfterErrorPiece | kIoStopAtFirstError;
static_assert(kForwardReadFlags.Bits() == 0x106180);
static_assert(kBackwardReadFlags.Bits() == 0x106000);
constexpr int32_t kModeMbr = 7;
// The record kinds in the order a sector is tested for them.
constexpr SpecialKind kRecordKindOrder[] = {
    kSpecialFatDirectory,        kSpecialFat32Table,    kSpecialFat16Table,    kSpecialMftRecord, kSpecialIndxRecord,
    kSpecialExtGroupDescriptors, kSpecialExtDirEntries, kSpecialExfatDirectory};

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

std::array<SpecialSectorRecordTest, kSpecialKindCount>& RecordTests() {
  static std::array<SpecialSectorRecordTest, kSpecialKindCount> tests{};
  return tests;
}

bool TestRecord(DeviceObject& device, const uint8_t* sector, uint32_t held, SpecialKind kind, SectorOpenRequest& r,
                int64_t position) {
  const SpecialSectorRecordTest test = RecordTests()[size_t(kind)];
  if (!test) return false;
  const std::optional<SpecialSectorMatch> m = test(SpecialSectorBytes{{sector, held}, SectorBytes(device), position});
  if (!m) return false;
  Hit(device, r, position, m->viewMode);
  if (m->sectorInObject) {
    // The object opens from its first sector; the cursor stays on the hit.
    r.firstLba = r.cursorLba - *m->sectorInObject;
    r.sectorCount = device.geometry.totalSectors - r.firstLba;
    r.offsetInSector = 0;
  }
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
  for (const SpecialKind kind : kRecordKindOrder)
    if ((kinds & KindBit(kind)) && TestRecord(device, sector, held, kind, r, position)) return true;
  return false;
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
  const FsFacts* facts = FsFactsOf(type);
  return facts && facts->specialSectorKind ? facts->specialSectorKind : kSpecialNoKind;
}

FsTypeCode SpecialSectorFsTypeForKind(int32_t kind) {
  for (FsTypeCode c = kFsRaw + 1; c <= kFsLastModule; ++c)
    if (SpecialSectorKindForFsType(c) == kind) return c;
  return kFsRaw;
}

void RegisterSpecialSectorTest(SpecialKind kind, SpecialSectorRecordTest test) {
  if (std::find(std::begin(kRecordKindOrder), std::end(kRecordKindOrder), kind) != std::end(kRecordKindOrder))
    RecordTests()[size_t(kind)] = test;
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
