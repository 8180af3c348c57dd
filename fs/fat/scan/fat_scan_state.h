#pragma once
// The working memory of the searches for lost FAT12/16/32 volumes on one
// device: the candidate volumes (a cluster size and the sector of cluster
// 2), the directory tables they were derived from, the cursor of the FAT
// Search's own sector scan and the display order of the found-volumes list.
// The device holds at most one, in its FAT-scan-state link; the FAT Search
// window, the full scan's FAT module and the FAT volume share it.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "device/device.h"
#include "device/status.h"
#include "fs/fat/fat_found_volumes.h"

namespace zova {

class DeviceScanState;

constexpr int64_t kFatScanUnknown = -1;
// A candidate with this many agreeing directory starts counts as a volume
// and is looked up on disk (its FAT tables, root and boot sectors).
constexpr uint32_t kFatQualifiedHits = 5;
// The FAT Search window looks a candidate up as soon as a second directory
// agrees with it.
constexpr uint32_t kFatWindowResolveHits = 2;
// A result list with at most this many candidates shows them all on the
// main page, and a finished scan looks every one of them up.
constexpr int32_t kFatFewCandidates = 12;
constexpr int32_t kFatDirTableStep = 1024;
constexpr int32_t kFatDirTableLimit = 4194304;
constexpr uint32_t kFatMaxClusterSectors = 256;

// Kind of a candidate.
constexpr uint8_t kFatKindUnknown = 0;
constexpr uint8_t kFatKind16 = 1;  // FAT12 or FAT16, told apart by Fat12
constexpr uint8_t kFatKind32 = 2;

enum class FatScanType : uint8_t { kUnknown, kFat12, kFat16, kFat32 };

struct FatScanCandidate {
  uint32_t ClusterSectors = 0;
  int64_t DataStart = 0;
  int64_t RootStart = kFatScanUnknown;
  int64_t RootCluster = kFatScanUnknown;
  int64_t FatStart = kFatScanUnknown;
  bool Fat1Found = false;
  bool Fat2Found = false;
  int64_t BootSector = kFatScanUnknown;
  int64_t BackupBoot = kFatScanUnknown;
  uint8_t Kind = kFatKindUnknown;
  uint32_t Hits = 0;
  bool Resolved = false;
  bool RowChanged = false;
  uint32_t SizeSectors = 0;
  // A Kind 1 volume whose cluster count or table is that of FAT12.
  bool Fat12 = false;
  bool operator==(const FatScanCandidate&) const = default;
};

// The type a candidate is listed with; an unresolved one is never FAT12.
FatScanType FatScanTypeOf(const FatScanCandidate& c);
const char* FatScanTypeName(FatScanType type);  // "FAT12" ... or "-"

struct FatDirClusters {
  uint32_t own = 0;
  uint32_t parent = 0;  // 0: the root directory
  bool operator==(const FatDirClusters&) const = default;
};

class FatScanState : public DeviceAttachment, public FatFoundDirSource {
 public:
  FatScanState() = default;
  FatScanState(const FatScanState&) = delete;
  FatScanState& operator=(const FatScanState&) = delete;
  FatScanState(FatScanState&&) = default;
  FatScanState& operator=(FatScanState&&) = default;
  // Clears the pointer of whoever borrowed the state.
  ~FatScanState() override;

  DeviceObject* Device = nullptr;
  // The full scan's FAT module that works on the state, whose pointer to it
  // is cleared when the state goes.
  FatScanState** borrower = nullptr;
  // Told once, as the state goes, by whatever shows it without owning it
  // (the FAT Search window), which lets go of it then.
  std::function<void()> onGone;
  uint32_t bytesPerSector = 512;

  std::vector<int64_t> dirfrags;  // byte positions, ascending
  int32_t dirfragsHint = -1;
  std::vector<int64_t> dirclus;  // byte positions, ascending
  std::vector<FatDirClusters> dirclusClusters;
  int32_t dirclusHint = -1;

  uint32_t block = 0;
  int64_t inc = 0, sec = 0, first = 0, shift = 0;
  int64_t Scanned = 0;
  int64_t RangeStart = 0, RangeEnd = 0;  // sectors, end inclusive

  // The state's own buffers: the block buffer of the FAT Search and the one
  // the table search reads into, so that a lookup never spoils a block that
  // is being examined.
  std::vector<uint8_t> ReadBuffer;
  uint32_t BufferSectors = 0;
  std::vector<uint8_t> resolveBuffer;

  std::vector<FatScanCandidate> candidates;  // capacity "fatmaxvolumes="
  int32_t maxCandidates = 0;
  std::vector<int32_t> sortIndex;
  int32_t PublishedCount = 0;
  int32_t SortMode = 1;
  int32_t Selected = -1;
  int32_t SelectedRow = -1;
  int32_t DirSectorsFound = 0;
  bool OtherDevice = false;
  bool Unsaved = false;
  int32_t QualifiedPending = 0;
  int32_t ResolvedCount = 0;
  bool Changed = false;
  // Candidates pushed out of a full table, and where the next one is
  // looked for.
  int32_t DroppedCount = 0;
  int32_t replaceCursor = 0;
  // While the FAT Search window is shown candidates are looked up early.
  bool windowShown = false;
  // The folders without "." entries a finished scan has tried as roots.
  size_t rootsTried = 0;
  // Device reads of the search, for the benchmark's reads per lookup.
  int64_t reads = 0;

  int32_t CandidateCount() const { return int32_t(candidates.size()); }
  void FoundDirs(int64_t first, int64_t end, const std::function<void(const FatFoundDirRecord&)>& take) const override;
  // From the range's first sector over the sectors scanned.
  FatSearchedRange SearchedRange() const override;
  int64_t DeviceSectors() const;
};

// "fatmaxvolumes=", or its default.
int32_t FatScanMaxCandidates();
// A fresh state with the candidate capacity of "fatmaxvolumes=".
FatScanState* FatScanCreateState();
void FatScanClear(FatScanState& state);
// The device's state, or null.
FatScanState* FatScanStateOf(DeviceObject* device);
// Makes the state when *state is null (stored in the device's link when a
// device is given). Without a scan state the block buffer is dropped.
bool FatScanEnsureState(DeviceObject* device, const DeviceScanState* scan, FatScanState*& state);
uint32_t FatScanBlockSectors(uint32_t sectorBytes);
void FatScanFreeBuffer(FatScanState* state);
int32_t FatScanFindCandidate(const FatScanState* state, uint32_t bytesPerSector, uint32_t clusterBytes,
                             int64_t position);
int32_t FatScanCompareCandidates(int32_t a, int32_t b, const FatScanState& state);
bool FatScanSortIndex(FatScanState& state, bool fresh);
void FatScanMarkChanged(FatScanState& state, int32_t n);
// The log reader's candidate n; false for n < 0 or beyond the capacity.
bool FatScanLogEnsureCandidate(FatScanState& state, int32_t n);

// Reads count sectors at sector into out (count * bytesPerSector bytes);
// what could not be read is filled. Sectors beyond the device read as
// zeros and fail.
DevStatus FatScanRead(FatScanState& state, uint8_t* out, int64_t sector, uint32_t count);

}  // namespace zova
