// The ext volume calculation: where an inode table's volume starts (S) and
// which inode number its first inode has (N0), found from its references.
// A directory reference {block b, inode index i} is confirmed by a found
// directory block at S + b * block size whose "." names N0 + i; a tree-node
// reference {block c, depth d - 1} by a found extent block of that depth at
// S + c * block size. Each table is searched best-first over boxes of
// (S, N0) (ext_scan_search.h). Placements that share a start, block
// size and inode size are one candidate volume, which updates the volume
// item of that start or makes one. The work runs in steps between blocks.
#include <algorithm>
#include <tuple>
#include <vector>

#include "base/endian.h"
#include "device/transfer.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "fs/ext/scan/ext_scan_search.h"
#include "scan/fs_fragment_analysis.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr int64_t kStepLookups = 65536;
constexpr int32_t kMinConfirmations = 2;
constexpr int32_t kConfirmShare = 20;
constexpr int32_t kConfirmCeiling = 200;
constexpr uint32_t kSectorAlign = 512;
constexpr uint32_t kPerMille = 1000;
constexpr uint32_t kFullPass = 0x10;
constexpr uint32_t kMilestonePass = 0x20;
constexpr std::array<uint32_t, 7> kDefaultBlockSizes = {4096, 1024, 2048, 8192, 16384, 32768, 65536};
constexpr int32_t kCommandParamsChanged = 1026;
constexpr int32_t kCommandRecalculateAll = 1028;
constexpr int32_t kCommandRecalculateOne = 1029;
// A group descriptor's block bitmap, inode bitmap and inode table (their
// low words, all a first group of a volume without superblocks needs).
constexpr uint32_t kDescBlockBitmap = 0, kDescInodeBitmap = 4, kDescInodeTable = 8;
constexpr uint32_t kDescBytes = 32;
constexpr uint32_t kSmallestBlock = 1024;
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kDeviceReadFlags = 0x6044;

// The bits below the run of set bits that ends a bitmap: the count of
// real entries, since a bitmap's entries past its group are set.
uint32_t EntriesBeforePadding(const std::vector<uint8_t>& bitmap) {
  uint32_t n = uint32_t(bitmap.size()) * kBitsPerByte;
  while (n > 0 && (bitmap[(n - 1) / kBitsPerByte] >> ((n - 1) % kBitsPerByte) & 1)) --n;
  return n;
}

std::vector<uint32_t> BlockSizesOf(const ExtScanInodeTable& t, uint32_t forced) {
  if (forced) return {forced};
  if (t.firstClass == 0) return {kDefaultBlockSizes.begin(), kDefaultBlockSizes.end()};
  std::vector<uint32_t> sizes = {1u << (t.firstClass + 9)};
  if (t.secondClass) sizes.push_back(1u << (t.secondClass + 9));
  return sizes;
}

}  // namespace

bool ExtScanModule::PlaceTable(const CalcWork& w, int64_t& units) {
  const ExtScanInodeTable& t = tables[size_t(w.table)];
  std::unique_ptr<ExtScanCandidate>& search = search_->current;
  if (!search) search = std::make_unique<ExtScanCandidate>(search_->pass, t, w.blockSize);
  if (!search->Run(units, kStepLookups)) return false;
  const int32_t need = std::clamp((t.refCount + kConfirmShare - 1) / kConfirmShare, kMinConfirmations, kConfirmCeiling);
  std::vector<ExtScanPlacement> found = search->Placements(w.table);
  search.reset();
  std::erase_if(found, [need](const ExtScanPlacement& x) { return x.count < need; });
  if (found.empty()) return true;
  // Runs of directories made one after another also agree with the
  // placement shifted by a few blocks and inodes, with fewer confirmations:
  // only the best placements stand (a copy of the volume elsewhere ties).
  const int32_t best = std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
                         return a.count < b.count;
                       })->count;
  for (const ExtScanPlacement& x : found)
    if (x.count == best) placements.push_back(x);
  return true;
}

void ExtScanModule::GroupPlacements() {
  candidates.clear();
  // A table tried with several block sizes keeps the sizes that confirm it
  // best.
  std::vector<int32_t> best(tables.size(), 0);
  for (const ExtScanPlacement& x : placements) best[size_t(x.table)] = std::max(best[size_t(x.table)], x.count);
  std::vector<ExtScanPlacement> sorted;
  for (const ExtScanPlacement& x : placements)
    if (x.count == best[size_t(x.table)]) sorted.push_back(x);
  const auto key = [this](const ExtScanPlacement& x) {
    return std::make_tuple(x.start, x.blockSize, uint32_t(tables[size_t(x.table)].inodeSize), x.table);
  };
  std::sort(sorted.begin(), sorted.end(),
            [&](const auto& a, const auto& b) { return key(a) != key(b) ? key(a) < key(b) : a.count > b.count; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    const ExtScanPlacement& x = sorted[i];
    const ExtScanInodeTable& t = tables[size_t(x.table)];
    // A table placed twice at one start counts with its best placement.
    if (i > 0 && key(sorted[i - 1]) == key(x)) continue;
    if (candidates.empty() || candidates.back().start != x.start || candidates.back().blockSize != x.blockSize ||
        candidates.back().inodeSize != t.inodeSize)
      candidates.push_back({x.start, x.blockSize, t.inodeSize, 0, 0, 0, 0});
    ExtScanCandidateVolume& c = candidates.back();
    ++c.tables;
    c.confirmed += x.count;
    c.references += t.refCount;
    c.reach = std::max(c.reach, t.highestBlock);
  }
}

bool ExtScanModule::FirstGroupGeometry(const ExtScanCandidateVolume& x, ExtScanVolumeKey& key) {
  DeviceScanState* s = ownerState;
  if (!s || !s->scanDevice || x.blockSize < kSmallestBlock || x.start < 0) return false;
  const uint32_t bs = x.blockSize;
  const int64_t firstData = bs == kSmallestBlock ? 1 : 0;
  std::vector<uint8_t> block(bs);
  const auto read = [&](int64_t number) {
    uint32_t done = 0;
    return number > 0 && number <= (INT64_MAX - x.start) / bs &&
           DevReadWrite(*s->scanDevice, block.data(), bs, x.start + number * bs, &done,
                        DevIoFlags::FromBits(kDeviceReadFlags), 0) == kDevOk &&
           done == bs;
  };
  if (!read(firstData + 1)) return false;
  const int64_t blockBitmap = LoadLe32(block.data() + kDescBlockBitmap);
  const int64_t inodeBitmap = LoadLe32(block.data() + kDescInodeBitmap);
  const int64_t inodeTable = LoadLe32(block.data() + kDescInodeTable);
  // The descriptor must name the first group's inode table as placed (the
  // run found may begin past its first inodes).
  const auto placed = [&](const ExtScanPlacement& p) {
    if (p.start != x.start || p.blockSize != bs || p.firstInode < 1 || p.table < 0 || p.table >= int32_t(tables.size()))
      return false;
    const ExtScanInodeTable& t = tables[size_t(p.table)];
    return t.position - int64_t(p.firstInode - 1) * t.inodeSize == x.start + inodeTable * bs;
  };
  if (inodeTable <= firstData + 1 || std::none_of(placements.begin(), placements.end(), placed)) return false;
  if (!read(blockBitmap)) return false;
  const uint32_t blocks = EntriesBeforePadding(block);
  if (!read(inodeBitmap)) return false;
  const uint32_t inodes = EntriesBeforePadding(block);
  if (blocks <= uint32_t(inodeTable) || inodes == 0 || inodes % kBitsPerByte != 0) return false;
  key.blocksCount = firstData + blocks;
  key.blocksPerGroup = bs * kBitsPerByte;
  key.inodesPerGroup = inodes;
  key.inodesCount = inodes;
  key.descriptorSize = kDescBytes;
  key.descriptorTableBlock = firstData + 1;
  return true;
}

void ExtScanModule::ApplyCandidate(int32_t c) {
  const ExtScanCandidateVolume& x = candidates[size_t(c)];
  const uint16_t ratio =
      uint16_t(x.references > 0 ? std::min<int64_t>(kPerMille, kPerMille * x.confirmed / x.references) : 0);
  const auto apply = [&](ExtScanVolume& v) {
    v.linkCount = x.tables;
    v.objectCount = int32_t(std::min<int64_t>(x.confirmed, INT32_MAX));
    v.hitRatio = ratio;
    v.rating = ratio;
    v.quality = ratio;
    v.groupCount = uint16_t(std::min(x.tables, 65535));
    v.reach = v.maximalReach = x.reach;
    v.candidateLink = c + 1;
    v.changed = true;
    volumesChanged = true;
  };
  ExtScanVolumeKey key;
  key.start = x.start;
  key.blockSize = x.blockSize;
  key.inodeSize = x.inodeSize;
  key.blocksCount = INT64_MIN;
  const int32_t slot = VolumeLowerBound(key);
  bool matched = false;
  for (size_t s = size_t(slot); s < volumeIndex.size(); ++s) {
    ExtScanVolume& v = volumes[size_t(volumeIndex[s])];
    if (v.key.start != x.start || v.key.blockSize != x.blockSize || v.key.inodeSize != x.inodeSize) break;
    apply(v);
    matched = true;
  }
  if (matched) return;
  key.blocksCount = 0;
  const int32_t item = FirstGroupGeometry(x, key) ? InsertVolume(VolumeLowerBound(key), key) : InsertVolume(slot, key);
  if (item >= 0) apply(volumes[size_t(item)]);
}

bool ExtScanModule::StartPass(uint32_t options, int32_t item, int32_t mode) {
  if (calcPending) return false;
  DeviceScanState& s = *ownerState;
  if (tables.empty()) {
    ScanModuleTakeRange(*this, mode);
    return false;
  }
  if (options == 0) options = s.modules.moduleFlags[size_t(kExtScanKind)] & calcCapabilities;
  const uint32_t masked = options & calcCapabilities;
  passSingle_ = mode == kFsPassSingle && item >= 0 && item < int32_t(volumes.size());
  const bool full = !passSingle_ && ((options & (kFullPass | kMilestonePass)) || mode == kCalcModeComplete ||
                                     masked != table.optionWord);
  std::vector<bool> placed(tables.size(), false);
  if (passSingle_) {
    passOnly_ = volumes[size_t(item)].key;
    std::erase_if(placements, [this](const ExtScanPlacement& x) {
      return x.start == passOnly_.start && x.blockSize == passOnly_.blockSize &&
             tables[size_t(x.table)].inodeSize == passOnly_.inodeSize;
    });
  } else if (full) {
    placements.clear();
    for (ExtScanVolume& v : volumes) {
      v.candidateLink = v.linkCount = v.objectCount = 0;
      v.hitRatio = kScanQualityNone;
      v.rating = v.quality = v.groupCount = 0;
      v.reach = v.maximalReach = 0;
      v.changed = true;
    }
    table.optionWord = masked;
  } else {
    for (const ExtScanPlacement& x : placements) placed[size_t(x.table)] = true;
  }
  work_.clear();
  std::vector<int32_t> order;
  for (int32_t i = 0; i < int32_t(tables.size()); ++i) {
    const ExtScanInodeTable& t = tables[size_t(i)];
    if (t.refCount < kMinConfirmations || t.duplicates > t.refCount / 4 || placed[size_t(i)]) continue;
    if (passSingle_ && t.inodeSize != passOnly_.inodeSize) continue;
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](int32_t a, int32_t b) { return tables[size_t(a)].refCount > tables[size_t(b)].refCount; });
  for (int32_t i : order)
    for (uint32_t size : BlockSizesOf(tables[size_t(i)], passSingle_ ? passOnly_.blockSize : 0))
      work_.push_back({i, size});
  workAt_ = 0;
  if (!search_) search_ = std::make_unique<ExtCalcSearch>();
  // A pass that goes on from earlier results searches unplaced tables as a
  // complete pass would.
  const int32_t searchMode = mode == kFsPassContinue || mode == kFsPassPartial ? kCalcModeComplete : mode;
  FsFragmentParamsInit(search_->params, this, ownerState, searchMode, options);
  search_->dirs.Build(*this);
  search_->pass = {&search_->params, &search_->dirs, &extents, searchMode == kFsPassAutomatic,
                   (options & kFsOptLong) != 0, &s.run.calcAbortRequest};
  passMode_ = mode;
  passScanned_ = s.run.scannedBytes;
  calcPending = true;
  return true;
}

bool ExtScanModule::CalcStep() {
  if (!calcPending) return false;
  int64_t units = 0;
  // A table's search may span steps; the next table starts when it ends.
  while (workAt_ < work_.size() && units < kStepLookups && !(ownerState && ownerState->run.calcAbortRequest))
    if (PlaceTable(work_[workAt_], units)) ++workAt_;
  if (workAt_ < work_.size() && !(ownerState && ownerState->run.calcAbortRequest)) return true;
  StopPass(true);
  return false;
}

void ExtScanModule::StopPass(bool publish) {
  calcPending = false;
  work_.clear();
  workAt_ = 0;
  search_.reset();
  if (!publish) return;
  StorePlacements();
  GroupPlacements();
  for (int32_t c = 0; c < int32_t(candidates.size()); ++c) {
    const ExtScanCandidateVolume& x = candidates[size_t(c)];
    if (passSingle_ && (x.start != passOnly_.start || x.blockSize != passOnly_.blockSize)) continue;
    ApplyCandidate(c);
  }
  if (passMode_ == kCalcModeComplete) calculatedBytes = std::max(calculatedBytes, passScanned_);
  volumesChanged = true;
  CalculateResults();
}

// The placements travel in the scan table: inode table i is the table's
// record i, each of its placements an alternative (volume start, block
// size, first inode number, confirmations as votes), saved in the log's
// "blkv" lines.
void ExtScanModule::StorePlacements() {
  const uint32_t options = table.optionWord;
  ScanTableFree(table, false);
  table.optionWord = options;
  if (placements.empty() || !ScanTableGrow(table, int32_t(tables.size()), 0)) return;
  for (const ExtScanPlacement& x : placements) {
    const int32_t g = ScanGroupOfItem(table, x.table, nullptr);
    if (g < 0) return;
    FsFragmentAlternative a;
    a.start = x.start;
    a.clusterValue = x.blockSize;
    a.referenceValue = x.firstInode;
    a.totalVotes = a.primaryVotes = x.count;
    if (ScanAlternativeAppend(table.groups[g].alternatives, a) < 0) return;
  }
}

void ExtScanModule::TakeStoredPlacements() {
  placements.clear();
  for (int32_t g = 0; g < table.groupCount; ++g) {
    const ScanGroup& group = table.groups[g];
    const int32_t t = group.firstRecord;
    if (t < 0 || t >= int32_t(tables.size())) continue;
    for (int32_t i = 0; i < group.alternatives.count; ++i) {
      const FsFragmentAlternative& a = group.alternatives.items[i];
      // A damaged log's entry that no calculation makes is left out.
      const bool sizeKnown = std::find(kDefaultBlockSizes.begin(), kDefaultBlockSizes.end(), a.clusterValue) !=
                             kDefaultBlockSizes.end();
      if (!sizeKnown || a.referenceValue < 1 || a.totalVotes < kMinConfirmations || a.start % kSectorAlign != 0)
        continue;
      placements.push_back({a.start, a.clusterValue, a.referenceValue, a.totalVotes, t});
    }
  }
  GroupPlacements();
  for (int32_t c = 0; c < int32_t(candidates.size()); ++c) ApplyCandidate(c);
}

bool ExtScanModule::HandleCommand(int32_t, int32_t command, bool) {
  if (calcPending) return false;
  DeviceScanState& s = *ownerState;
  const bool selected = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
                        s.modules.moduleSlots[size_t(s.results.focusSlot)] == this;
  if (command == kCommandParamsChanged) return StartPass(0, -1, kFsPassContinue) && calcPending;
  if (command != kCommandRecalculateAll && command != kCommandRecalculateOne) return false;
  if (!selected) return false;
  uint32_t chosen = 0;
  if (!ScanOptionsMenu(nullptr, *this, chosen)) return false;
  chosen &= calcCapabilities | kCalcOptionLong;
  if (command == kCommandRecalculateAll) return StartPass(chosen | kFullPass, -1, kCalcModeComplete) && calcPending;
  if (s.results.focusItem < 0) return false;
  return StartPass(chosen, s.results.focusItem, kFsPassSingle) && calcPending;
}

}  // namespace zova
