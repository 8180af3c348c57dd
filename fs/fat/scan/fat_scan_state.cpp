/*
 * Creates, sorts, searches and clears the state that the FAT volume searches share, and does its
 * device reads. FatScanEnsureState makes the state and hands it to the device; FatScanSortIndex
 * orders the candidates through an index, so their own numbers stay fixed while rows move. The
 * tables dirclus and dirclusClusters run in parallel and have to change together. Sector reads go
 * through FatScanRead, which keeps them inside the device.
 */
#include "fs/fat/scan/fat_scan_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/checked_math.h"
#include "device/transfer.h"
#include "fs/fat/fat_tables_use.h"
#include "fs/fat/scan/fat_scan_settings.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"

namespace zova {

namespace {
constexpr int32_t kDefaultMaxVolumes = 1024;
}  // namespace

FatScanType FatScanTypeOf(const FatScanCandidate& c) {
  if (c.Kind == kFatKind32) return FatScanType::kFat32;
  if (c.Kind == kFatKind16) return c.Fat12 ? FatScanType::kFat12 : FatScanType::kFat16;
  return FatScanType::kUnknown;
}

const char* FatScanTypeName(FatScanType type) {
  switch (type) {
    case FatScanType::kFat12:
      return "FAT12";
    case FatScanType::kFat16:
      return "FAT16";
    case FatScanType::kFat32:
      return "FAT32";
    case FatScanType::kUnknown:
      break;
  }
  return "-";
}

FatScanState::~FatScanState() {
  // Taken out first: the one told clears its hook while it runs.
  if (std::function<void()> gone = std::move(onGone)) gone();
  // The borrower may have turned to another state meanwhile; only a pointer to this one is
  // cleared.
  if (borrower && *borrower == this) *borrower = nullptr;
}

int64_t FatScanState::DeviceSectors() const {
  return Device ? Device->geometry.totalSectors : kScanNoDeviceSectors;
}

int32_t FatScanMaxCandidates() {
  const int32_t max = FatScanSettingsInForce().maxVolumes;
  return max > 0 ? max : kDefaultMaxVolumes;
}

FatScanState* FatScanCreateState() {
  auto* s = new FatScanState();
  s->maxCandidates = FatScanMaxCandidates();
  // A large "fatmaxvolumes=" costs no memory up front: at most 1024 places are reserved, and the
  // vector grows beyond that on demand.
  s->candidates.reserve(size_t(std::min(s->maxCandidates, kDefaultMaxVolumes)));
  s->dirfrags.reserve(kFatDirTableStep);
  s->dirclus.reserve(kFatDirTableStep);
  s->dirclusClusters.reserve(kFatDirTableStep);
  return s;
}

void FatScanClear(FatScanState& s) {
  s.dirfrags = {};
  s.dirclus = {};
  s.dirclusClusters = {};
  s.ReadBuffer = {};
  s.BufferSectors = 0;
  s.resolveBuffer = {};
  s.candidates = {};
  s.sortIndex = {};
  s.PublishedCount = 0;
  s.rootsTried = 0;
}

// The directory sectors with a "." pair first, then the others.
void FatScanState::FoundDirs(int64_t first, int64_t end,
                             const std::function<void(const FatFoundDirRecord&)>& take) const {
  auto at = std::lower_bound(dirclus.begin(), dirclus.end(), first);
  for (; at != dirclus.end() && *at < end; ++at) {
    // The offset in dirclus is also the index of the pair in dirclusClusters.
    const FatDirClusters& c = dirclusClusters[size_t(at - dirclus.begin())];
    take({*at, int64_t(c.own), int64_t(c.parent)});
  }
  for (auto f = std::lower_bound(dirfrags.begin(), dirfrags.end(), first); f != dirfrags.end() && *f < end; ++f)
    take({*f, -1, -1});
}

// With 512-byte sectors, RangeStart 100, RangeEnd 199 and Scanned 40 this gives bytes 51200 to
// 71680, the end exclusive. Nothing scanned, or a product that overflows, gives a default range.
FatSearchedRange FatScanState::SearchedRange() const {
  if (RangeStart < 0 || Scanned <= 0 || RangeEnd < RangeStart) return {};
  const int64_t sectors = std::min(Scanned, RangeEnd - RangeStart + 1);
  const int64_t bps = int64_t(bytesPerSector);
  FatSearchedRange r;
  if (!CheckedMul(RangeStart, bps, r.start) || !CheckedMul(RangeStart + sectors, bps, r.end)) return {};
  return r;
}

FatScanState* FatScanStateOf(DeviceObject* device) {
  return device ? static_cast<FatScanState*>(device->fatScanState.get()) : nullptr;
}

// Rounds the step up to whole sectors and then to a power of two: a step of 100000 bytes at 512
// bytes per sector needs 196 sectors and gives 256.
uint32_t FatScanBlockSectors(uint32_t sectorBytes) {
  if (sectorBytes == 0) sectorBytes = kScanDefaultSectorBytes;
  const uint32_t step = uint32_t(ScanSettingsInForce().recalcStep);
  const uint32_t want = (step + sectorBytes - 1) / sectorBytes;
  uint32_t n = 1;
  while (n < want) n *= 2;
  return n;
}

bool FatScanEnsureState(DeviceObject* device, const DeviceScanState* scan, FatScanState*& state) {
  if (!state) {
    state = FatScanCreateState();
    state->Device = device;
    const uint32_t ss = scan ? scan->sectorBytes : device ? device->geometry.bytesPerSector : kScanDefaultSectorBytes;
    state->bytesPerSector = ss ? ss : kScanDefaultSectorBytes;
    state->block = FatScanBlockSectors(state->bytesPerSector);
    // From here the device owns the state; without a device it stays with the caller.
    if (device) device->fatScanState.reset(state);
  }
  if (!scan) FatScanFreeBuffer(state);
  return true;
}

void FatScanFreeBuffer(FatScanState* state) {
  if (!state) return;
  state->ReadBuffer = {};
  state->BufferSectors = 0;
}

int32_t FatScanFindCandidate(const FatScanState* state, uint32_t bytesPerSector, uint32_t clusterBytes,
                             int64_t position) {
  if (!state || position == -1 || bytesPerSector == 0 || position % bytesPerSector != 0) return -1;
  const int64_t start = position / bytesPerSector;
  for (int32_t i = 0; i < state->CandidateCount(); ++i) {
    const FatScanCandidate& c = state->candidates[size_t(i)];
    // The product is taken in 64 bits, so a large cluster size cannot wrap round to a match.
    if (uint64_t(c.ClusterSectors) * bytesPerSector == clusterBytes && c.DataStart == start) return i;
  }
  return -1;
}

int32_t FatScanCompareCandidates(int32_t a, int32_t b, const FatScanState& s) {
  const FatScanCandidate& x = s.candidates[size_t(a)];
  const FatScanCandidate& y = s.candidates[size_t(b)];
  if (s.SortMode == 2) {
    const bool xu = x.DataStart == kFatScanUnknown, yu = y.DataStart == kFatScanUnknown;
    if (xu != yu) return xu ? 1 : -1;
    if (!xu && x.DataStart != y.DataStart) return x.DataStart < y.DataStart ? -1 : 1;
  } else if (s.SortMode == 1) {
    if (x.Hits != y.Hits) return x.Hits > y.Hits ? -1 : 1;
  }
  // Equal candidates keep the order of their numbers, so repeated sorts give the same list.
  return a < b ? -1 : a > b ? 1 : 0;
}

// Binary insertion sort. With SortMode 1 and hits 5, 9, 7 a fresh sort goes from 0 to 1, 0 and
// then to 1, 2, 0. Without fresh the old index is sorted again, where an entry not smaller than
// its predecessor stays put after one comparison; candidates added since are not in it. The result
// tells whether an entry moved.
bool FatScanSortIndex(FatScanState& s, bool fresh) {
  if (fresh) s.sortIndex.resize(s.candidates.size());
  if (s.Selected == -1) s.SelectedRow = -1;
  bool changed = false;
  std::vector<int32_t>& index = s.sortIndex;
  for (int32_t i = 0; i < int32_t(index.size()); ++i) {
    const int32_t e = fresh ? i : index[size_t(i)];
    int32_t hi = i;
    if (i > 0 && (fresh || FatScanCompareCandidates(e, index[size_t(i - 1)], s) < 0)) {
      int32_t lo = 0;
      while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (FatScanCompareCandidates(e, index[size_t(mid)], s) < 0)
          hi = mid;
        else
          lo = mid + 1;
      }
      if (hi < i) {
        std::memmove(&index[size_t(hi) + 1], &index[size_t(hi)], size_t(i - hi) * sizeof(int32_t));
        // The rows from hi to i - 1 move down by one, and the selection goes with them.
        if (s.SelectedRow >= hi && s.SelectedRow < i) ++s.SelectedRow;
        changed = true;
      }
    }
    index[size_t(hi)] = e;
    if (e == s.Selected) s.SelectedRow = hi;
  }
  return changed;
}

void FatScanMarkChanged(FatScanState& s, int32_t n) {
  s.Changed = true;
  if (n >= 0 && n < s.CandidateCount()) s.candidates[size_t(n)].RowChanged = true;
}

bool FatScanLogEnsureCandidate(FatScanState& s, int32_t n) {
  if (n < 0 || n >= s.maxCandidates) return false;
  if (n >= s.CandidateCount()) {
    FatScanCandidate zero;
    // Records made here start at 0 in these fields, not at kFatScanUnknown.
    zero.RootStart = zero.RootCluster = zero.FatStart = zero.BootSector = zero.BackupBoot = 0;
    s.candidates.resize(size_t(n) + 1, zero);
  }
  return true;
}

DevStatus FatScanRead(FatScanState& s, uint8_t* out, int64_t sector, uint32_t count) {
  const uint32_t ss = s.bytesPerSector;
  const int64_t total = s.DeviceSectors();
  if (!s.Device || sector < 0 || sector >= total) {
    std::memset(out, 0, size_t(count) * ss);
    return kDevErrInvalidSector;
  }
  // A read across the device's end is cut: on a device of 100 sectors, 8 sectors from 96 read 4
  // and zero 4. The status is that of the part inside.
  if (int64_t(count) > total - sector) {
    const uint32_t inside = uint32_t(total - sector);
    std::memset(out + size_t(inside) * ss, 0, size_t(count - inside) * ss);
    count = inside;
  }
  uint32_t done = 0;
  ++s.reads;
  return DevReadWriteSectors(*s.Device, out, count * ss, sector, &done, nullptr, kFatTableTestFlags, 0);
}

}  // namespace zova
