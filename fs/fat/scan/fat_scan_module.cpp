/*
 * Passes the sectors a scan reads to a FatScanState and turns the candidates gathered there into
 * result rows, where row n stands for candidate n. ProcessBlock drives the work: it examines the
 * block, advances a running lookup job by one step and, on a block marked between, may start a
 * job, resolve pending candidates and publish changed rows. The state belongs to the device if the
 * scan has one, otherwise to the module. Another module can take over a device's state and null
 * this one's pointer, so methods either call Attach or EnsureState first or test the pointer.
 */
#include "fs/fat/scan/fat_scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/fat_scan_root.h"
#include "fs/fat/scan/fat_scan_tables.h"
#include "scan/cell_writer.h"
#include "scan/scan_log.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

// From this many hits on, a candidate goes to the main page whatever else is known of it.
constexpr uint32_t kManyHits = 64;
// Six little-endian 32-bit values. Publish writes them and DataOf reads them, so the offsets in
// both must change together.
constexpr int32_t kResultDataBytes = 24;
constexpr int32_t kSizeColumn = 1;
constexpr int32_t kIndicatorColumn = 8;
// The size cell of a result whose size is not known.
constexpr const char* kUnknownSizeText = "?";
constexpr int32_t kSystemColumn = 9;
// The type name is added to the system cell only when more room than this is left.
constexpr int32_t kTypeTextRoom = 10;
// A flat estimate per candidate for MemoryUsage; nothing is allocated by it.
constexpr int64_t kCandidateBytes = 80;

bool Known(int64_t v) { return v != kFatScanUnknown; }

// Reverses the layout Publish stores. The item must carry all kResultDataBytes bytes, as the
// length is not looked at here.
FatResultData DataOf(const ScanResultItem& item) {
  FatResultData r;
  const uint8_t* d = item.data.data();
  r.clusterSectors = LoadLe32(d);
  r.type = FatScanType(LoadLe32(d + 4));
  r.flags = LoadLe32(d + 8);
  r.bootDistance = LoadLe32(d + 12);
  r.fatDistance = LoadLe32(d + 16);
  r.rootSize = LoadLe32(d + 20);
  return r;
}

}  // namespace

// Reduces a candidate to flags and distances in sectors. With the boot sector at 0, two FATs from
// 32, the root at 544 and data at 576, a resolved FAT16 candidate gives bootDistance 32,
// fatDistance (544 - 32) / 2 = 256 and rootSize 32.
FatResultData FatResultDataOf(const FatScanCandidate& c) {
  FatResultData r;
  r.clusterSectors = c.ClusterSectors;
  r.type = FatScanTypeOf(c);
  const bool small = c.Kind == kFatKind16;
  // Where the FATs end: at the root directory of a resolved FAT12/16 volume, which lies between
  // the FATs and the data, and otherwise at the data itself.
  const int64_t end = c.Resolved && small && Known(c.RootStart) ? c.RootStart : c.DataStart;
  if (c.Resolved) r.flags |= kFatIndChecked;
  const bool fat = c.Fat1Found || c.Fat2Found;
  // Without a FAT, the boot distance is measured to the end of the FAT area instead of its start.
  const int64_t bootTarget = fat ? c.FatStart : end;
  if (Known(c.BootSector)) {
    r.flags |= kFatIndBoot;
    r.bootDistance = uint32_t(bootTarget - c.BootSector);
    if (Known(c.BackupBoot)) r.flags |= kFatIndBackupBoot;
  } else if (Known(c.BackupBoot)) {
    r.flags |= kFatIndBackupBoot;
    r.bootDistance = uint32_t(bootTarget - c.BackupBoot);
  }
  if (fat) {
    r.flags |= kFatIndFat;
    r.fatDistance = uint32_t(end - c.FatStart);
    if (c.Fat1Found && c.Fat2Found) {
      r.flags |= kFatIndBothFats;
      // The distance spans both copies, so half of it is the size of one.
      r.fatDistance /= 2;
    }
  }
  // An unresolved candidate may still be of either kind, so a root cluster is enough for the flag.
  // rootSize stays 0 here, since it applies to the fixed root area of FAT12/16.
  if (c.Kind == kFatKind32 || !c.Resolved) {
    if (Known(c.RootCluster)) r.flags |= kFatIndRoot;
  } else if (small && Known(c.RootStart)) {
    r.flags |= kFatIndRoot;
    r.rootSize = uint32_t(c.DataStart - c.RootStart);
  }
  return r;
}

// Positions are copied even when the type is unknown; the early return then leaves typeKnown
// unset, so a caller must test it before using fatType.
FatFoundVolume FatFoundVolumeOf(const FatScanCandidate& c) {
  FatFoundVolume v;
  v.clusterSectors = c.ClusterSectors;
  v.dataStart = c.DataStart;
  v.fatStart = c.FatStart;
  v.rootStart = c.RootStart;
  v.fat1Found = c.Fat1Found;
  v.fat2Found = c.Fat2Found;
  v.bootSector = c.BootSector;
  v.backupBoot = c.BackupBoot;
  v.rootCluster = c.RootCluster;
  switch (FatScanTypeOf(c)) {
    case FatScanType::kFat12:
      v.fatType = kFatType12;
      break;
    case FatScanType::kFat16:
      v.fatType = kFatType16;
      break;
    case FatScanType::kFat32:
      v.fatType = kFatType32;
      break;
    case FatScanType::kUnknown:
      return v;
  }
  v.typeKnown = true;
  return v;
}

// Page 0 holds the main results, 1 the additional ones and 2 the rest. The tests run from
// strongest evidence to weakest, and count matters: in a short list two hits suffice for page 0,
// while in a long one two hits alone give page 1.
int32_t FatResultPage(const FatScanCandidate& c, int32_t count, bool whole) {
  const uint32_t f = c.Hits;
  if (f >= kManyHits || (count <= kFatFewCandidates && f >= 2)) return 0;
  if (whole && c.Fat1Found && c.Fat2Found) return 0;
  // A boot sector with both its FAT copies is a whole volume, though a
  // fresh one has no folders yet to confirm it.
  if (Known(c.BootSector) && c.Fat1Found && c.Fat2Found) return 0;
  const bool boot = Known(c.BootSector) || Known(c.BackupBoot);
  const bool anyFat = c.Fat1Found || c.Fat2Found;
  const bool fat32 = c.Kind == kFatKind32, small = c.Kind == kFatKind16;
  // The root's place is known in a form that fits the candidate's kind; while unresolved, both
  // forms count. Page 0 then still takes a boot sector, both FATs, or one FAT with three hits.
  if (((!c.Resolved || fat32) && Known(c.RootCluster)) || ((!c.Resolved || small) && Known(c.RootStart) && f >= 2)) {
    if (boot || (c.Fat1Found && c.Fat2Found) || (anyFat && f >= 3)) return 0;
  }
  // Past this point a candidate is on page 1 or 2. Only a long list sends the weak ones, with
  // under two hits and neither boot sector nor FAT, further down.
  if (count <= kFatFewCandidates || f >= 2 || boot || anyFat) return 1;
  if (c.Resolved && fat32) return 2;
  return Known(c.RootStart) ? 1 : 2;
}

FatScanModule::FatScanModule(DeviceScanState& state) : ScanModuleBase(state, kFatScanKind) {
  fsType = kFatScanFsType;
  // Must not end up 0: ProcessSectors divides by it.
  bytesPerSector = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
}

// A null state means there is nothing to release.
FatScanModule::~FatScanModule() {
  EndJob();
  if (!fatState) return;  // the device went first and took the state with it
  // borrower holds the address of this object's member, so it is cut before the object goes.
  fatState->borrower = nullptr;
  FatScanClear(*fatState);
  DeviceObject* device = ownerState ? ownerState->scanDevice : nullptr;
  // Only a state the device still holds is released here; without a device, ownState_ frees it
  // after this body has run.
  if (device && device->fatScanState.get() == fatState) device->fatScanState.reset();
  fatState = nullptr;
}

// Finds the device's state or creates one, and registers this module as its user. Calling it again
// with the state in hand does nothing.
void FatScanModule::EnsureState() {
  if (fatState) return;
  DeviceObject* device = ownerState->scanDevice;
  fatState = FatScanStateOf(device);
  if (!fatState) {
    FatScanEnsureState(device, ownerState, fatState);
    if (!device) ownState_.reset(fatState);
  }
  // One module at a time works on the device's state: one that had it
  // (of a released scan) loses its pointer.
  if (fatState->borrower && fatState->borrower != &fatState) *fatState->borrower = nullptr;
  // Lets the next module that takes the state null this pointer; that module's EnsureState follows
  // it.
  fatState->borrower = &fatState;
}

// Brings the state up to date with the scan's device, range and progress, which may have moved
// since the last call.
void FatScanModule::Attach() {
  EnsureState();
  FatScanState& s = *fatState;
  DeviceScanState& scan = *ownerState;
  s.Device = scan.scanDevice;
  s.bytesPerSector = bytesPerSector;
  s.RangeStart = scan.run.rangeFirstSector;
  // The scan's end is exclusive, the state's inclusive: an end sector of 1000 becomes 999.
  s.RangeEnd = scan.run.rangeEndSector - 1;
  s.Scanned = scan.run.scannedSectors;
}

// An estimate from the container sizes; a quick query gets 0.
int64_t FatScanModule::MemoryUsage(bool quick) {
  if (quick || !fatState) return 0;
  const FatScanState& s = *fatState;
  return int64_t(s.candidates.size()) * kCandidateBytes + int64_t(s.dirfrags.capacity()) * 8 +
         int64_t(s.dirclus.capacity()) * 16 + int64_t(s.sortIndex.capacity()) * 4;
}

int32_t FatScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  CellWriter w(buffer, capacity);
  w.Add("FAT");
  return w.Length();
}

// Column 0 is left to the base class. Columns other than size, indicator and system come out
// empty, as does a size that is known.
int32_t FatScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                    int32_t capacity) const {
  if (column == kSizeColumn && item.size == 0) {
    CellWriter w(buffer, capacity);
    w.Add(kUnknownSizeText);
    return w.Length();
  }
  if (column != kIndicatorColumn && column != kSystemColumn)
    return column == 0 ? ScanModuleBase::FormatColumn(item, column, buffer, capacity) : CellWriter(buffer, capacity).Length();
  CellWriter w(buffer, capacity);
  const FatResultData d = DataOf(item);
  const bool detailed = ownerState && ownerState->results.detailedView;
  if (column == kSystemColumn) {
    // Eight sectors of 512 bytes show as "4K", one sector as "512".
    const uint32_t bytes = d.clusterSectors * bytesPerSector;
    if (bytes == 0)
      w.Add("?");
    else if (bytes % 1024 == 0)
      w.Add("%lK", ArgRecord().u32(bytes / 1024));
    else
      w.Add("%l", ArgRecord().u32(bytes));
    if (w.Room() <= kTypeTextRoom) return w.Length();
    w.Add(":");
    w.Add(FatScanTypeName(d.type));
    return w.Length();
  }
  // Until a candidate is resolved its boot sector and FATs have not been checked, so the cell
  // stays empty rather than reporting them as missing.
  if (!(d.flags & kFatIndChecked)) return w.Length();
  // Each group is written only if its short form fits, so a narrow cell loses whole groups. Boot
  // sector, backup, both FATs and root together read "B++F++R+"; the detailed view adds the
  // distances in brackets.
  if (w.Room() >= 3) {
    if (!(d.flags & (kFatIndBoot | kFatIndBackupBoot))) {
      w.Add("B--");
    } else if (!(d.flags & kFatIndBoot)) {
      w.Add("B-");
      w.Add(detailed ? "(%l)+" : "+", ArgRecord().u32(d.bootDistance));
    } else {
      w.Add(detailed ? "B(%l)+" : "B+", ArgRecord().u32(d.bootDistance));
      if (d.flags & kFatIndBackupBoot)
        w.Add("+");
      else if (d.type == FatScanType::kFat12)
        w.Add("-");
    }
  }
  if (detailed && w.Room() > 0) w.Add(" ");
  if (w.Room() >= 2) {
    if (d.flags & kFatIndFat)
      w.Add(detailed ? "F(%l)+" : "F+", ArgRecord().u32(d.fatDistance));
    else
      w.Add("F-");
    if (w.Room() >= 1) w.Add(d.flags & kFatIndBothFats ? "+" : "-");
  }
  if (detailed && w.Room() > 0) w.Add(" ");
  if (w.Room() >= 2) {
    if (!(d.flags & kFatIndRoot))
      w.Add("R-");
    else if (detailed && d.type != FatScanType::kFat32)
      w.Add("R(%l)+ ", ArgRecord().u32(d.rootSize));
    else
      w.Add("R+");
  }
  if (detailed && w.Room() > 0) w.Add(" ");
  return w.Length();
}

// Three directory fragments and five directory clusters show as 3 and, in brackets, their sum 8.
// Items other than -1 get no text.
int32_t FatScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  CellWriter w(buffer, capacity);
  if (item != -1 || !fatState) return w.Length();
  const int32_t frags = int32_t(fatState->dirfrags.size());
  w.Add("FAT:\\$%l(%l)", ArgRecord().i32(frags).i32(frags + int32_t(fatState->dirclus.size())));
  return w.Length();
}

// A header is reported as handled but not opened. For a row, handled stays false and the return
// value tells whether the index names a candidate.
bool FatScanModule::OpenResult(int32_t item, bool header, bool& handled) {
  if (header) {
    handled = true;
    return false;
  }
  handled = false;
  Attach();
  if (item < 0 || item >= fatState->CandidateCount()) return false;
  // Resolved on demand, and the row republished, so that what is opened and what is shown agree.
  if (!fatState->candidates[size_t(item)].Resolved) {
    FatScanResolveCandidate(*fatState, item);
    fatState->Changed = true;
    Publish(item);
  }
  return true;
}

// Writes candidate n's row; n must be a valid index. RowChanged is cleared because the row now
// matches the candidate.
void FatScanModule::Publish(int32_t n) {
  FatScanCandidate& c = fatState->candidates[size_t(n)];
  c.RowChanged = false;
  const FatResultData d = FatResultDataOf(c);
  uint8_t data[kResultDataBytes];
  StoreLe32(data, d.clusterSectors);
  StoreLe32(data + 4, uint32_t(d.type));
  StoreLe32(data + 8, d.flags);
  StoreLe32(data + 12, d.bootDistance);
  StoreLe32(data + 16, d.fatDistance);
  StoreLe32(data + 20, d.rootSize);
  ScanItemValues v;
  // The row starts at the first known of boot sector, backup boot sector, FAT and data.
  const int64_t start = Known(c.BootSector)  ? c.BootSector
                        : Known(c.BackupBoot) ? c.BackupBoot
                        : Known(c.FatStart)   ? c.FatStart
                                              : c.DataStart;
  v.start = start * bytesPerSector;
  // A candidate without a size gives 0, which FormatColumn shows as "?".
  v.size = int64_t(c.SizeSectors) * bytesPerSector;
  // Without a boot sector, a volume whose FAT was found shows as its open
  // rebuilds it: placed before its FATs, as long as they and the device
  // allow, or before its backup boot sector.
  const bool byBackup = !Known(c.BootSector) && Known(c.BackupBoot);
  const bool byFat = !Known(c.BootSector) && !Known(c.BackupBoot) && Known(c.FatStart) && (c.Fat1Found || c.Fat2Found);
  bool whole = false;
  if ((byBackup || byFat) && fatState->Device && c.ClusterSectors && FatScanTypeOf(c) != FatScanType::kUnknown) {
    const FatParams p = FatParamsFromSearchResult(*fatState->Device, FatFoundVolumeOf(c));
    // Filling its partition, the root's items where its cluster size puts
    // them tell one cluster size from the others the FAT would allow.
    whole = byFat && p.volumeStart >= 0 && FatFillsItsPartition(*fatState->Device, p) &&
            FatScanRootAgrees(*fatState, c);
    // A volume rebuilt from its FAT alone replaces the found position only if it fills its
    // partition or its FATs suit its cluster count. Otherwise the row keeps the place of the FAT
    // itself.
    if (p.totalSectors > 0 && p.volumeStart >= 0 && (byBackup || whole || FatSizedForItsClusters(p))) {
      v.start = p.volumeStart;
      v.size = p.totalSectors * bytesPerSector;
    }
  }
  v.checks = c.Hits;
  // Points into this call's stack, so it is valid only until Publish returns.
  v.data = data;
  v.dataLength = kResultDataBytes;
  ScanModuleSetResultItem(*this, n, v, FatResultPage(c, fatState->CandidateCount(), whole));
  fatState->PublishedCount = std::max(fatState->PublishedCount, n + 1);
}

// Publishes new rows and those marked as changed.
void FatScanModule::CalculateResults() {
  if (!fatState) return;
  FatScanState& s = *fatState;
  s.Changed = false;
  // When the list grows past kFatFewCandidates, FatResultPage becomes stricter for rows already
  // shown, so all are placed again: one with two hits and nothing else moves from page 0 to 1.
  const bool all = s.PublishedCount <= kFatFewCandidates && s.CandidateCount() > kFatFewCandidates;
  for (int32_t i = 0; i < s.CandidateCount(); ++i)
    if (all || i >= s.PublishedCount || s.candidates[size_t(i)].RowChanged) Publish(i);
}

int32_t FatScanModule::InitResults() {
  EnsureState();
  fatState->QualifiedPending = 0;
  fatState->ResolvedCount = 0;
  fatState->Changed = true;
  // Makes the next CalculateResults write a row for each candidate the state already holds.
  fatState->PublishedCount = 0;
  Attach();
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  EndJob();
  // No block starts at -1, so the next one is not taken as a continuation.
  nextSector_ = -1;
  return ScanModuleBase::InitResults();
}

void FatScanModule::ClearChanged() {
  if (fatState) fatState->Changed = false;
}

// Republishes only if something changed; the argument is passed back as it came.
int64_t FatScanModule::Refresh(bool, bool, int64_t argument) {
  Attach();
  if (fatState->Changed) CalculateResults();
  return argument;
}

// Makes ProcessSectors work out its lower bound afresh for the next block.
void FatScanModule::PositionJumped() { nextSector_ = -1; }

// Examines the whole sectors of a block. With aside set, it only steps over quiet sectors and
// leaves the remainder in left_ for FinishBlockExamination.
void FatScanModule::ProcessSectors(const ScanBlock& block, bool aside) {
  FatScanState& s = *fatState;
  const DeviceScanState& scan = *ownerState;
  const int64_t first = block.sector, runStart = block.runStart;
  // An incomplete last sector is dropped: 1300 valid bytes of 512-byte sectors make 2.
  const int64_t n = block.valid / bytesPerSector;
  int64_t end = first + n;
  end = std::min(end, s.DeviceSectors());
  if (end <= first) return;
  // The lower bound passed on with the block, which depends on how the block follows the previous
  // one.
  int64_t low;
  if (first == nextSector_) {
    // Continues the last block, so the bound is the block's own start.
    low = first;
  } else if (scan.run.jumpStep == 0 || (scan.run.scanFlags & kScanFlagLinear)) {
    low = first > 0 ? first - 1 : 0;
  } else {
    // In a jumping scan the bound lies one block before the run, but no further back than one
    // jump. With runStart 10000 and blocks of 256 sectors it is 9744; a jumpStep of 64 raises it
    // to 9936, while one of 1000 leaves it.
    low = std::max<int64_t>(0, runStart - int64_t(scan.run.blockSectors));
    if (scan.run.jumpStep + low < runStart) low = runStart - scan.run.jumpStep;
  }
  const FatScanBlock sectors{block.data, first, end};
  if (aside) {
    // As FatScanSector steps over a quiet sector, and the bound follows.
    const int64_t c = FatScanSkipQuiet(s, sectors, first);
    // With first 1000 and low 999, quiet sectors up to 1005 move the bound to 1005; if sector 1000
    // is not quiet, it stays 999.
    if (c != first) low = c;
    left_ = LeftSectors{sectors, low, c};
  } else {
    FatScanSectors(s, sectors, low, first);
  }
  // Set even when sectors were left over, so FinishBlockExamination has to run before the next
  // block comes: left_ has room for one remainder.
  nextSector_ = end;
}

// Completes a side-by-side examination from the first sector that was not quiet, with the bound
// worked out then.
void FatScanModule::FinishBlockExamination() {
  if (!fatState) return;
  FatScanSectors(*fatState, left_.block, left_.low, left_.next);
  left_ = LeftSectors{};
}

// Returns true when sectors were examined or a job is under way.
bool FatScanModule::ProcessBlock(const ScanBlock& block) {
  Attach();
  bool result = false;
  const uint32_t valid = block.valid;
  // A block handed over while a lookup job runs is examined too: the scan
  // does not hand it again.
  if (valid >= bytesPerSector) {
    ProcessSectors(block, examiningAside);
    result = true;
  }
  if (calcJob.running) {
    // One candidate per call, so that the disk lookups of a job are spread between the scan's
    // blocks.
    const bool more = JobStep();
    if (!more && calcJob.stop && valid < kScanDefaultSectorBytes) return result;
    if (calcJob.running) result = true;
  }
  if (!block.between) return result;
  if (!calcJob.running && active) {
    int32_t mode = 0;
    uint32_t options = 0;
    if (ScanModuleCheckCalcDue(*this, nullptr, mode, options, -1)) {
      StartJob(mode, options);
      if (calcJob.running) result = true;
    }
  }
  FatScanResolvePending(*fatState, false);
  // A new candidate needs a row even if Changed is not set.
  if (fatState->Changed || fatState->CandidateCount() > fatState->PublishedCount) CalculateResults();
  return result;
}

// Picks up to kFatCalcJobCapacity unresolved candidates, those with most hits first. Nothing is
// looked up here; JobStep does that. With nothing to pick, the range is taken at once and no job
// runs.
void FatScanModule::StartJob(int32_t mode, uint32_t options) {
  if (calcJob.running || mode == 0) return;
  Attach();
  FatScanState& s = *fatState;
  if (s.candidates.empty()) {
    ScanModuleTakeRange(*this, mode);
    return;
  }
  ScanModuleCompleteProgress(this, *ownerState);
  calcJob = FatCalcJob();
  const size_t capacity = size_t(std::min(kFatCalcJobCapacity, s.CandidateCount()));
  std::vector<int32_t>& list = calcJob.list;
  auto hits = [&](int32_t i) { return s.candidates[size_t(i)].Hits; };
  for (int32_t i = 0; i < s.CandidateCount(); ++i) {
    const FatScanCandidate& c = s.candidates[size_t(i)];
    const bool boot = Known(c.BootSector) || Known(c.BackupBoot);
    // A single hit without a boot sector is too weak to look up, unless the options ask for it.
    if (c.Resolved || (c.Hits < 2 && !boot && !(options & kFatCalcOptAnyHits))) continue;
    // Keeps the list in descending order of hits; a newcomer goes before its equals while there is
    // room.
    auto at = std::find_if(list.begin(), list.end(), [&](int32_t j) { return hits(j) <= c.Hits; });
    if (list.size() >= capacity) {
      // A full list gives way only to more hits. With 9, 7, 5, 5, 3, 3 a further 3 is refused,
      // while a 4 drops the last 3 and gives 9, 7, 5, 5, 4, 3.
      if (at == list.end() || hits(*at) >= c.Hits) continue;
      list.pop_back();
    }
    list.insert(at, i);
  }
  // With a good candidate at the front, weak ones admitted by the option are cut from the end: 5,
  // 2, 1 becomes 5, 2 if the last has no boot sector.
  if (!list.empty() && hits(list.front()) >= 2)
    while (list.size() > 1 && hits(list.back()) <= 1 && !Known(s.candidates[size_t(list.back())].BootSector) &&
           !Known(s.candidates[size_t(list.back())].BackupBoot))
      list.pop_back();
  if (list.empty()) {
    ScanModuleTakeRange(*this, mode);
    return;
  }
  calcPending = false;
  calcJob.running = true;
}

// Looks up one candidate and returns true, or ends the job and returns false. A list of three thus
// takes four calls.
bool FatScanModule::JobStep() {
  if (ownerState->run.runState == ScanRunState::kStopPending) calcJob.stop = true;
  if (!calcJob.stop && calcJob.position < int32_t(calcJob.list.size())) {
    const int32_t n = calcJob.list[size_t(calcJob.position)];
    FatScanResolveCandidate(*fatState, n);
    fatState->candidates[size_t(n)].RowChanged = true;
    Publish(n);
    ++calcJob.position;
    return true;
  }
  // Recorded only for a job that ran to its end; a stopped one does not count as calculated.
  if (!calcJob.stop) calculatedBytes = ownerState->run.scannedBytes;
  EndJob();
  return false;
}

// Resets list, position and both flags together, so no stop request carries over into the next
// job.
void FatScanModule::EndJob() { calcJob = FatCalcJob(); }

// Unlike ProcessBlock, passes on the caller's wish for a complete resolve, then publishes what
// came of it.
void FatScanModule::EnsureCalculated(bool complete, Progress*) {
  Attach();
  FatScanResolvePending(*fatState, complete);
  if (fatState->Changed || fatState->CandidateCount() > fatState->PublishedCount) CalculateResults();
}

int64_t FatScanModule::FoundCount() {
  if (!fatState) return 0;
  return int64_t(fatState->dirclus.size() + fatState->dirfrags.size() + fatState->candidates.size());
}

bool FatScanModule::SaveSection(uint16_t handle) {
  Attach();
  // The track follows the section and is written only if the section was; LoadSection reads both
  // back in one call.
  return FatScanSaveLog(*fatState, handle) && ScanLogWriteModuleTrack(handle, moduleTrack);
}

// On failure the counters keep their values, as the state was not replaced.
bool FatScanModule::LoadSection(char* line, int32_t) {
  DeviceObject* device = ownerState->scanDevice;
  EnsureState();
  if (!FatScanLoadLog(*fatState, device, ownerState->logReader, line, ownerState, &moduleTrack)) return false;
  // The loaded candidates have no rows yet. The two counts below are taken anew from the
  // candidates themselves.
  fatState->PublishedCount = 0;
  fatState->ResolvedCount = int32_t(std::count_if(fatState->candidates.begin(), fatState->candidates.end(),
                                                  [](const FatScanCandidate& c) { return c.Resolved; }));
  fatState->QualifiedPending = int32_t(std::count_if(
      fatState->candidates.begin(), fatState->candidates.end(),
      [](const FatScanCandidate& c) { return !c.Resolved && c.Hits >= kFatQualifiedHits; }));
  return true;
}

// Resolves the candidate before copying it out, so the caller gets looked-up positions. For an
// index out of range, out is left untouched.
bool FatScanModule::FoundVolume(int32_t n, FatFoundVolume& out) {
  Attach();
  if (n < 0 || n >= fatState->CandidateCount()) return false;
  FatScanResolveCandidate(*fatState, n);
  out = FatFoundVolumeOf(fatState->candidates[size_t(n)]);
  return true;
}

ScanModuleBase* MakeFatScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<FatScanModule>(state));
}

}  // namespace zova
