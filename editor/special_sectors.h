#pragma once
// The search for special sectors: a walk over the device's sectors from a
// start sector, forwards or backwards, that stops at the first sector that
// looks like one of the chosen structures (a boot signature, a partition
// table, a file system's boot sector or header, an MFT or INDX record, a
// FAT table or directory sector, ext group descriptors or directory
// entries), or at the first sector that differs from the start sector.
// The file systems' own records are tested by the tests their editor parts
// register; their boot sectors and headers by their modules' probes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "device/sector_open_request.h"
#include "partition/fs_type.h"

namespace zova {

struct DeviceObject;

enum SpecialKind : int32_t {
  kSpecialBootSignature,
  kSpecialPartitionTable,
  kSpecialNtfsBoot,
  kSpecialFatBoot,
  kSpecialExfatBoot,
  kSpecialRefsHeader,
  kSpecialExtSuperblock,
  kSpecialBtrfsSuperblock,
  kSpecialHfsHeader,
  kSpecialApfsHeader,
  kSpecialMftRecord,
  kSpecialIndxRecord,
  kSpecialFat16Table,
  kSpecialFat32Table,
  kSpecialFatDirectory,
  kSpecialExfatDirectory,
  kSpecialExtGroupDescriptors,
  kSpecialExtDirEntries,
  kSpecialDifferentSector,
  kSpecialKindCount,
};
constexpr int32_t kSpecialNoKind = 20;
constexpr uint32_t KindBit(int32_t kind) { return uint32_t(1) << kind; }

// The list text of a kind; empty above 18.
const char* SpecialSectorKindName(int32_t kind);
// The kind of a type's boot sector or header, from the facts of its
// registered module; kSpecialNoKind without one.
int32_t SpecialSectorKindForFsType(FsTypeCode type);
// The registered type whose header is the kind, else kFsRaw.
FsTypeCode SpecialSectorFsTypeForKind(int32_t kind);

// One sector as a record kind's test sees it: its bytes up to the end of
// the buffered data, the device's sector size and its byte position.
struct SpecialSectorBytes {
  std::span<const uint8_t> held;
  uint32_t sectorBytes = 0;
  int64_t position = 0;
};

// A record kind's hit: the view mode it opens in and, for a sector that
// lies inside a larger object (a FAT's table sector), its place in that
// object in sectors; without one the hit opens the whole device.
struct SpecialSectorMatch {
  int32_t viewMode = 0;
  std::optional<int64_t> sectorInObject = std::nullopt;
};

using SpecialSectorRecordTest = std::optional<SpecialSectorMatch> (*)(const SpecialSectorBytes& sector);

// The test of a record kind (kSpecialMftRecord to kSpecialExtDirEntries)
// that a file system's editor part gives, registered at start-up, once per
// kind; a kind without one finds nothing.
void RegisterSpecialSectorTest(SpecialKind kind, SpecialSectorRecordTest test);

// The direction of the walk, 1 backwards; set by the dialog only.
bool& SpecialSectorBackward();

// Told once a pass: the sector the pass starts at and the share done;
// false stops the walk.
using SpecialProgress = std::function<bool(int64_t sector, int32_t percent)>;

struct SpecialSectorSearch {
  DeviceObject* device = nullptr;
  uint32_t kinds = 0;
  int64_t startSector = 0;
  bool backward = false;
  SectorOpenRequest* request = nullptr;
  bool stopped = false;
  bool found = false;
  SpecialProgress progress;
  // A read reported the user's abort: the progress is asked to stop, and
  // its question comes with the next call of progress. Without it such a
  // read stops the walk.
  std::function<void()> requestAbort;
};

// Walks the device; sets found (the request filled) or stopped. Always 1.
int32_t SpecialSectorWalk(SpecialSectorSearch& search);

// One sector's test of the chosen kinds; held: the bytes from the sector to
// the end of the buffered data. True on a hit, the request filled.
bool SpecialSectorTest(DeviceObject& device, const uint8_t* sector, uint32_t held, uint32_t kinds,
                       SectorOpenRequest& request, int64_t position);

}  // namespace zova
