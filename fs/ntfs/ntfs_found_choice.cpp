/*
 * Turns a choice of fragment classes into the lists of found MFT runs that a volume is assembled
 * from. NtfsChoiceMoreLess and NtfsChoiceLevel work only on the choice itself, while the other
 * steps keep their state in the volume. NtfsChooseFoundFragments asks the scan's module and stores
 * its table, and NtfsBuildFoundList then copies from that table the runs the MFT does not already
 * hold. The table has to be chosen first, or the lists come out empty.
 */
#include "fs/ntfs/ntfs_found_choice.h"

#include <algorithm>
#include <array>

#include "base/checked_math.h"
#include "base/command_ids.h"
#include "device/device.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/extent_list.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// The classes in the order more fragments adds them, with the weights of
// the level values.
struct ClassStep {
  uint32_t bit;
  std::array<int32_t, 3> weights;
};
// The first weights add up to 100, the second to 24 and the third to 56. With all classes
// available, choosing only the first gives levels 20, 8 and 18.
constexpr std::array<ClassStep, 6> kClassOrder = {{
    {kNtfsFragBest, {20, 8, 18}},
    {kNtfsFragCorrect, {20, 6, 16}},
    {kNtfsFragRelated, {10, 4, 8}},
    {kNtfsFragUnknown, {20, 4, 10}},
    {kNtfsFragSmall, {8, 2, 4}},
    {kNtfsFragExtraneous, {22, 0, 0}},
}};
constexpr int32_t kFullLevel = 100;
constexpr int32_t kMftLevelFloor = 50;

// 0 means that nothing is known about availability yet, and all classes then count as available.
uint32_t Available(const NtfsAssemblyChoice& c) { return c.availableClasses ? c.availableClasses : kNtfsFragAllClasses; }
bool ModeOffered(const NtfsAssemblyChoice& c, int32_t mode) { return c.availableModes & (1u << mode); }

// The full scan's NTFS scanner, else the older NTFS Search's own table.
NtfsFoundVolumes* FoundModule(NtfsVolume& v) {
  if (!v.device) return nullptr;
  // The cast gives null for a missing module or one of another type, and the older table is tried.
  // The pointer is borrowed, not owned.
  if (auto* scan = dynamic_cast<NtfsFoundVolumes*>(ScanResults().FindModule(v.device, kNtfsScanKind))) return scan;
  return dynamic_cast<NtfsFoundVolumes*>(v.device->ntfsScanState.get());
}

NtfsFoundQuery QueryFor(const NtfsReader& reader, uint32_t classes) {
  NtfsFoundQuery q;
  q.start = reader.volumeStart;
  q.size = reader.volumeBytes;
  q.clusterSize = reader.clusterSize;
  q.recordSize = reader.mftRecordSize;
  q.indexSize = reader.indexRecordSize;
  q.classes = classes;
  return q;
}

bool WhollyHeld(NtfsReader& reader, const NtfsFoundRun& run) {
  for (int64_t i = 0; i < run.count;) {
    bool held = false;
    const int64_t position = run.position + i * int64_t(reader.mftRecordSize);
    // The stretch is at least 1, so the loop always advances. One stretch that is not held settles
    // the answer for the whole run.
    i += NtfsMftHeldStretch(reader, position, run.first, i, run.count - i, held);
    if (!held) return false;
  }
  return true;
}

}  // namespace

uint32_t NtfsOptionBits(const NtfsVfsOptions& o) {
  uint32_t v = 0;
  if (o.advancedIndxMerging) v |= kNtfsOptAdvancedMerge;
  if (o.indxProcessing) v |= kNtfsOptAutoIndx;
  // Full processing implies the automatic one, so both bits are set; NtfsStoreOptionBits in turn
  // switches indxProcessing on for either bit.
  if (o.fullIndxProcessing) v |= kNtfsOptAutoIndx | kNtfsOptFullIndx;
  if (o.includeShifted) v |= kNtfsOptShifted;
  if (o.includeExtraFound) v |= kNtfsOptExtraFound;
  if (o.includeTechRecords) v |= kNtfsOptTechRecords;
  return v;
}

void NtfsStoreOptionBits(NtfsVfsOptions& o, uint32_t v) {
  o.advancedIndxMerging = (v & kNtfsOptAdvancedMerge) != 0;
  o.indxProcessing = (v & (kNtfsOptAutoIndx | kNtfsOptFullIndx)) != 0;
  o.fullIndxProcessing = (v & kNtfsOptFullIndx) != 0;
  o.includeShifted = (v & kNtfsOptShifted) != 0;
  o.includeExtraFound = (v & kNtfsOptExtraFound) != 0;
  o.includeTechRecords = (v & kNtfsOptTechRecords) != 0;
}

void NtfsChoiceMoreLess(NtfsAssemblyChoice& c, int32_t command, int32_t directMode) {
  const uint32_t available = Available(c);
  // A table built for the old choice no longer fits, so it is marked for rebuilding whatever the
  // command.
  c.tableBuilt = false;
  if (command == kCmdClassStepUp) {
    uint32_t before = 0;
    // Adds the first available class that is not chosen yet. With Best, Correct and Small
    // available and Best chosen, one step gives Best and Correct. When all are chosen, classes and
    // mode stay as they are.
    for (const ClassStep& s : kClassOrder) {
      if (!(available & s.bit)) continue;
      if (!(c.classes & s.bit)) {
        c.classes |= before | s.bit;
        c.mode = kNtfsModeCustom;
        return;
      }
      before |= s.bit;
    }
    return;
  }
  if (command == kCmdClassStepDown) {
    uint32_t after = 0;
    for (auto s = kClassOrder.rbegin(); s != kClassOrder.rend(); ++s) {
      // Collects the classes from the end of the order, unavailable ones too, so that the mask
      // below removes the last chosen class and whatever lies behind it. Best, Correct and Small
      // become Best and Correct.
      after |= s->bit;
      if (!(available & s->bit) || !(c.classes & s->bit)) continue;
      const uint32_t left = c.classes & ~after & available;
      // Removing the only class left leads to quick mode if it is offered; otherwise the choice
      // stays as it was.
      if (left) {
        c.classes = left;
        c.mode = kNtfsModeCustom;
      } else if (ModeOffered(c, kNtfsModeQuick)) {
        c.classes = 0;
        c.mode = kNtfsModeQuick;
      }
      return;
    }
    return;
  }
  // Other commands pick a mode directly: the classes are dropped and the shifted option returns to
  // its enabled state.
  c.classes = 0;
  c.mode = directMode;
  c.values = (c.values & ~kNtfsOptShifted) | (c.enabledOptions & kNtfsOptShifted);
}

void NtfsChoiceLevel(NtfsAssemblyChoice& c) {
  // Custom is offered only while it is the current mode.
  if (c.mode == kNtfsModeCustom)
    c.availableModes |= 1u << kNtfsModeCustom;
  else
    c.availableModes &= ~(1u << kNtfsModeCustom);
  if (c.mode == kNtfsModeDefault && c.classes == 0 && c.foundResults) c.classes = kNtfsFragDefaultClasses;
  c.level[0] = c.level[1] = c.level[2] = 0;
  c.levelKnown = c.levelPartial = false;
  if (c.mode != kNtfsModeDefault && c.mode != kNtfsModeCustom) return;
  const uint32_t available = Available(c);
  c.levelKnown = c.classes != 0;
  c.levelPartial = (c.classes & available) != available;
  int32_t total = 0;
  std::array<int32_t, 3> sum{};
  for (const ClassStep& s : kClassOrder) {
    if (!(available & s.bit)) continue;
    // The total covers the available classes only, so a level is a share of what can be chosen and
    // not of the whole table.
    total += s.weights[0];
    if (!(c.classes & s.bit)) continue;
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += s.weights[k];
  }
  // With Best, Correct and Small available the total is 48. Best alone gives 20 * 100 / 48 = 41,
  // then 16 and 37, rounded down. A total of 0 must not be divided by.
  for (size_t k = 0; k < sum.size(); ++k) c.level[k] = total ? sum[k] * kFullLevel / total : 0;
  if (!c.levelPartial) c.level[0] = c.levelKnown ? kFullLevel : 0;
  // Records already in the MFT move the levels into the upper half: 0 becomes 50, 40 becomes 70
  // and 100 stays.
  if (c.mftHasRecords)
    for (int32_t& value : c.level) value = value / 2 + kMftLevelFloor;
}

NtfsScanResultsAnswer NtfsScanResultsFor(NtfsVolume& volume) {
  NtfsScanResultsAnswer a;
  NtfsReader& reader = volume.Reader();
  NtfsVfsOptions& o = volume.vfsOptions;
  // Cleared before the early return, so a volume without a device does not keep old answers.
  o.foundResults = 0;
  o.scanCoversVolume = 0;
  if (!volume.device || reader.volumeStart < 0) return a;
  // A damaged boot sector can give any size: the end is held at the limit.
  const int64_t end = SaturatingAdd(reader.volumeStart, reader.volumeBytes);
  const uint32_t sector = reader.bytesPerSector ? reader.bytesPerSector : 512;
  a.firstLba = reader.volumeStart / sector;
  // A part sector at the end counts in full: 1,049,000 / 512 is 2048 with a remainder, so endLba
  // is 2049.
  a.endLba = end / sector + (end % sector ? 1 : 0);
  const ScanSummary summary = ScanResults().Summary(volume.device);
  a.canContinue = summary.present && !summary.complete;
  a.otherResults = summary.present && summary.foundItems > 0;
  o.scanCoversVolume = ScanResults().RangeCovered(volume.device, 1u << kNtfsScanKind, reader.volumeStart, end);
  // A table already chosen answers for itself, so an empty choice reports no results even if the
  // scan holds others.
  if (volume.foundTablePresent) {
    o.foundResults = !volume.foundTable.found.empty() || !volume.foundTable.rest.empty();
    return a;
  }
  NtfsFoundVolumes* found = FoundModule(volume);
  // Filled only to learn whether anything is there; the volume's own table is left alone.
  NtfsFoundFragments probe;
  o.foundResults = found && found->FoundFragments(QueryFor(reader, kNtfsFragAllClasses), probe);
  return a;
}

bool NtfsChooseFoundFragments(NtfsVolume& volume, uint32_t classes, bool reset, NtfsFoundPick pick) {
  NtfsVfsOptions& o = volume.vfsOptions;
  if (classes == 0) classes = o.chosenClasses ? o.chosenClasses : kNtfsFragDefaultClasses;
  // The extra-found option decides on the small class, whatever the caller passed.
  classes = o.includeExtraFound ? classes | kNtfsFragSmall : classes & ~kNtfsFragSmall;
  // The pick is not part of this test, so a caller that changes it for the same classes must pass
  // reset.
  const bool asked = volume.foundTablePresent && o.fragmentTableBuilt && o.chosenClasses == classes;
  if (!asked || reset) {
    volume.foundTable = NtfsFoundFragments{};
    volume.foundTablePresent = false;
    NtfsFoundVolumes* found = FoundModule(volume);
    if (!found || volume.Reader().volumeStart < 0) return false;
    NtfsFoundQuery query = QueryFor(volume.Reader(), classes);
    query.pick = pick;
    found->FoundFragments(query, volume.foundTable);
    // Set even when the query found nothing, so the same question is not put to the module again.
    volume.foundTablePresent = true;
  }
  // Stored after the small class was adjusted, so that the comparison above matches on the next
  // call.
  o.chosenClasses = classes;
  o.availableClasses = volume.foundTable.available;
  o.fragmentTableBuilt = 1;
  return !volume.foundTable.found.empty() || !volume.foundTable.rest.empty();
}

bool NtfsCheckFoundFragments(NtfsVolume& volume, View* owner, uint32_t classes) {
  NtfsFoundVolumes* found = FoundModule(volume);
  if (!found || volume.Reader().volumeStart < 0) return false;
  // A refusal in the window leaves the volume's table as it was.
  if (!found->CheckInFragmentsWindow(owner, QueryFor(volume.Reader(), classes))) return false;
  NtfsChooseFoundFragments(volume, classes, true, NtfsFoundPick::kChecked);
  return true;
}

void NtfsBuildFoundList(NtfsVolume& volume) {
  volume.foundRuns.clear();
  volume.restRuns.clear();
  if (!volume.foundTablePresent) return;
  NtfsReader& reader = volume.Reader();
  for (const NtfsFoundRun& run : volume.foundTable.found) {
    if (int64_t(volume.foundRuns.size()) >= kNtfsFoundSourcesMax) break;
    // A run held only in part is kept whole; only one held from end to end is dropped.
    if (!WhollyHeld(reader, run)) volume.foundRuns.push_back(run);
  }
  const NtfsVfsOptions& o = volume.vfsOptions;
  if (!o.includeShifted && !o.includeExtraFound) return;
  const std::vector<NtfsFoundRun>& rest = volume.foundTable.rest;
  volume.restRuns.assign(rest.begin(), rest.begin() + std::min<int64_t>(int64_t(rest.size()), kNtfsRestSourcesMax));
}

// Tells whether the record at position belongs to the MFT as currently read, and for how many
// records that answer holds. Callers can then skip a whole stretch instead of asking for each
// record. The result is between 1 and left.
int64_t NtfsMftHeldStretch(NtfsReader& reader, int64_t position, int64_t first, int64_t index, int64_t left,
                           bool& held) {
  held = false;
  left = std::max<int64_t>(left, 1);
  const int64_t rs = reader.mftRecordSize, cs = reader.clusterSize;
  const NtfsAttrEntry* head = reader.MftDataHead();
  if (!head || reader.mftFile || rs <= 0 || cs <= 0) return left;
  // Rounds up to the first record at or past the volume's start: 2500 bytes before it, 1024-byte
  // records give 3.
  if (position < reader.volumeStart) return std::clamp<int64_t>((reader.volumeStart - position + rs - 1) / rs, 1, left);
  const int64_t relative = position - reader.volumeStart;
  const int64_t cluster = relative / cs;
  const int64_t inCluster = relative % cs;
  const ExtentLocation at = ExtentListLocate(head->runs, true, cluster);
  if (at.filePos < 0) return left;  // no MFT run from here on
  // Runs longer than any slot count are cut before they are made bytes.
  const int64_t most = ((left + 1) * rs + inCluster) / cs + 1;
  // A record that begins in the gap is not held, so the count rounds up: a gap of 2 clusters of
  // 4096 bytes, entered 1024 bytes in, gives 7 records.
  if (at.gap > 0) return std::clamp<int64_t>((std::min(at.gap, most) * cs - inCluster + rs - 1) / rs, 1, left);
  if (at.filePos > (INT64_MAX - inCluster) / cs) return left;
  const int64_t offset = at.filePos * cs + inCluster;
  const int64_t number = offset / rs;
  // Held means on a record boundary of the MFT, below its record count and, if the run knows its
  // first number, with the number expected. Cluster 3 of the MFT at 4096 bytes, 1024 bytes in, is
  // offset 13,312 and record 13, which fits first 10 with index 3.
  held = offset % rs == 0 && number < reader.mftRecordCount && (first < 0 || first + index == number);
  int64_t stretch = (std::min(at.remaining, most) * cs - inCluster) / rs;
  // A held stretch must end at the MFT's last record, since numbers beyond it are not held.
  if (held) stretch = std::min(stretch, reader.mftRecordCount - number);
  // Where clusters are smaller than a record the division can give 0, and the lower bound of 1
  // keeps callers moving.
  return std::clamp<int64_t>(stretch, 1, left);
}

}  // namespace zova
