/*
 * Looks for FILE, BAAD and INDX words in scanned blocks, passes the hits to the record tracer and
 * publishes the volume candidates that come of them as result rows. Data blocks run through
 * ProcessBlock into SearchRecords, while idle calls evaluate the volumes and then start or step
 * the volume calculation. Both work on one NtfsScanState, which Attach first brings up to date
 * with the device scan's sector size, range and position. A block examined beside other scanners
 * is searched only up to its first record, and FinishBlockExamination must go on from there.
 * Replacing the state ends a running calculation first.
 */
#include "fs/ntfs/scan/ntfs_scan_module.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/word_search.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_results.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "fs/ntfs/scan/ntfs_search_loop.h"
#include "fs/ntfs/scan/ntfs_trace_progress.h"
#include "scan/scan_settings.h"
#include "scan/scan_track.h"
#include "scan/scan_window_link.h"
#include "scan/scan_word_list.h"

namespace zova {

namespace {

constexpr uint32_t kMinBlock = 512;
constexpr uint32_t kJumpUnit = 512;
// Up to this step the search runs by signature words; a larger step makes it test single positions
// instead.
constexpr int32_t kWordStepMax = 32;
constexpr int32_t kColumnFileSystem = 9;
constexpr int32_t kColumnRoomAfterSize = 10;
constexpr uint32_t kKilo = 1024;
// Flat byte counts per entry for the estimate in MemoryUsage; they are not taken from the sizes of
// the structures.
constexpr int64_t kFragmentBytes = 132;
constexpr int64_t kPseudoBytes = 20;
constexpr int64_t kIndxBytes = 16;
constexpr int64_t kVolumeBytes = 104;

int32_t Text(char16_t* buffer, int32_t capacity, const char16_t* text) {
  return FormatWide(buffer, "%W", ArgRecord().ptr(text), capacity);
}

// "?" for 0, "%lK" for whole kilobytes, else "%l", appended.
int32_t AppendSize(char16_t* buffer, int32_t at, int32_t capacity, uint32_t size) {
  // For 0 the argument is set but "?" does not use it. 4096 gives "4K", 512 gives "512" and 1536,
  // no whole number of kilobytes, gives "1536".
  ArgRecord args;
  args.u32(size % kKilo == 0 ? size / kKilo : size);
  const char* format = size == 0 ? "?" : size % kKilo == 0 ? "%lK" : "%l";
  return at + FormatWide(buffer + at, format, args, capacity - at);
}

}  // namespace

NtfsScanModule::NtfsScanModule(DeviceScanState& state) : ScanModuleBase(state, kNtfsScanKind) {
  fsType = 2;  // NTFS
  calcCapabilities = kModuleCalcFsStructures | kModuleCalcRawSignatures;
  sectionVersion = kNtfsScanSectionVersion;
  // The state does not exist yet here: InitResults creates it and attaches it to the device scan.
  InitResults();
}

NtfsScanModule::~NtfsScanModule() {
  // The job works on this module, so it ends while the state is still there.
  if (calcJob.running) NtfsCalcJobEnd(*this, false);
  if (ntfsState) NtfsScanStateFree(*ntfsState);
}

// Needs a state. It is called again before each piece of work because the scan's position, range
// and progress move on between calls.
void NtfsScanModule::Attach() {
  NtfsScanState& n = *ntfsState;
  DeviceScanState& s = *ownerState;
  n.device = s.scanDevice;
  n.sectorBytes = s.sectorBytes ? s.sectorBytes : kScanDefaultSectorBytes;
  n.deviceBytes = s.scanDevice ? DevSizeBytes(*s.scanDevice) : s.deviceBytes;
  n.owner = &s;
  n.rangeStartByte = s.run.rangeFirstSector * n.sectorBytes;
  n.rangeEndByte = s.run.rangeEndSector * n.sectorBytes;
  // Where the device's scan stands, as its section tells it.
  BisectCursor& g = n.search.grid;
  g.rangeStart = s.run.rangeFirstSector;
  // The run's end sector is exclusive, the grid's is inclusive. With sectors 0 to 1000 of 512
  // bytes, rangeEndByte is 512000 and the grid ends at 999.
  g.rangeEnd = s.run.rangeEndSector - 1;
  g.block = s.run.blockSectors;
  g.inc = s.run.jumpStep;
  g.first = s.run.passFirst;
  g.shift = s.run.passShift;
  g.sec = s.run.scanPosition;
  g.scanned = s.run.scannedSectors;
  n.search.set = s.run.rangeSet;
  n.linearScan = s.run.scanFlags & kScanFlagLinear;
  n.maxVolSize = n.deviceBytes;
  n.progress = ScanCalcProgress(s);
  bytesPerSector = n.sectorBytes;
}

int32_t NtfsScanModule::InitResults() {
  if (calcJob.running) NtfsCalcJobEnd(*this, false);
  // An existing state is kept with its fragments and candidates; only the selection and the
  // publishing start over.
  if (!ntfsState) ntfsState = NtfsScanStateCreate();
  NtfsScanState& n = *ntfsState;
  // The full scan traces and votes as the NTFS Search does: its results
  // come from the volume candidates of the fragments.
  n.modeA = n.noPerVolume = n.modeC = false;
  Attach();
  n.volumes.selected = -1;
  n.currentFragment = -1;
  n.maxMftNumAllow = 0x7FFFFFFF;
  if (n.volumes.sorted.size() != n.volumes.vols.size()) NtfsVolRebuildIndex(n);
  n.listChanged = true;
  // With nothing counted as published, the next CalculateResults writes a row for each candidate,
  // dirty or not.
  n.volumes.published = 0;
  finished_ = false;
  calcPosSeen = 0;
  calcGroupsSeen = 0;
  calcJob.fragmentsOffered = 0;
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  return ScanModuleBase::InitResults();
}

// The new state must not be null. A running calculation ends before the old state is freed, and
// resetting finished_ lets the first idle call after the range's end finish the scan for the new
// state too.
void NtfsScanModule::TakeState(std::unique_ptr<NtfsScanState> state) {
  if (calcJob.running) NtfsCalcJobEnd(*this, false);
  calcJob.fragmentsOffered = 0;
  if (ntfsState) NtfsScanStateFree(*ntfsState);
  ntfsState = std::move(state);
  ntfsState->volumes.published = 0;
  ntfsState->listChanged = true;
  finished_ = false;
}

void NtfsScanModule::ClearChanged() {
  if (!ntfsState) return;
  ntfsState->listChanged = false;
  ntfsState->selectedChanged = false;
}

int32_t NtfsScanModule::GetName(char16_t* buffer, int32_t capacity) const { return Text(buffer, capacity, u"NTFS"); }

// Only the file system column has text here. Cluster 4096, record 1024 and a stored analysis value
// of 3 give "4K:1K", and in expert mode "4K:1K:#2", since the value is kept one higher so that 0
// can mean none; with 0 the text ends in "#". The text stops after a part when ten characters or
// fewer remain.
int32_t NtfsScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                     int32_t capacity) const {
  if (column != kColumnFileSystem) {
    if (capacity > 0) buffer[0] = 0;
    return 0;
  }
  const uint32_t cluster = LoadLe32(item.data.data());
  const uint32_t record = LoadLe32(item.data.data() + 4);
  const int32_t analysis = int32_t(LoadLe32(item.data.data() + 8));
  if (capacity > 0) buffer[0] = 0;
  int32_t at = AppendSize(buffer, 0, capacity, cluster);
  if (capacity - at <= kColumnRoomAfterSize) return at;
  at += FormatWide(buffer + at, ":", ArgRecord(), capacity - at);
  at = AppendSize(buffer, at, capacity, record);
  if (capacity - at <= kColumnRoomAfterSize || !ScanSettingsInForce().expertMode) return at;
  at += FormatWide(buffer + at, ":#", ArgRecord(), capacity - at);
  if (analysis > 0) {
    ArgRecord args;
    args.i32(analysis - 1);
    at += FormatWide(buffer + at, "%l", args, capacity - at);
  }
  return at;
}

// Answers for item -1 alone. Three fragments, two pseudo fragments and seven INDX entries give
// "MFT:3(5),INDX:7"; if four entries were dropped or skipped, ",-4" follows.
int32_t NtfsScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (item != -1 || !ntfsState) {
    if (capacity > 0) buffer[0] = 0;
    return 0;
  }
  const NtfsScanState& n = *ntfsState;
  ArgRecord args;
  args.i32(n.table.Count()).i32(n.table.Count() + int32_t(n.table.pseudo.size())).i32(int32_t(n.indx.size()));
  int32_t at = FormatWide(buffer, "MFT:%l(%l),INDX:%l", args, capacity);
  // What the bounds of the tables kept out is said, not hidden.
  const int64_t dropped = n.indxDropped + n.volumes.dropped + n.startsDropped + n.logLinesSkipped;
  if (dropped > 0) {
    ArgRecord more;
    more.u64(uint64_t(dropped));
    at += FormatWide(buffer + at, ",-%I", more, capacity - at);
  }
  return at;
}

// A header can be opened even without a state. A volume row needs a known record size, and an item
// out of range is refused.
bool NtfsScanModule::OpenResult(int32_t item, bool header, bool& handled) {
  handled = true;
  if (header || !ntfsState) return header;
  if (item < 0 || item >= ntfsState->volumes.Count()) return false;
  return ntfsState->volumes.vols[size_t(item)].fileSize != 0;
}

void NtfsScanModule::SetResultItem(int32_t n) { NtfsPublishVolume(*this, n, nullptr); }

void NtfsScanModule::CalculateResults() {
  if (!ntfsState) return;
  NtfsVolTable& v = ntfsState->volumes;
  // Cleared before the loop, so that a change flagged while rows are published is not wiped out
  // afterwards.
  ntfsState->listChanged = false;
  for (int32_t n = 0; n < v.Count(); ++n) {
    // Rows below published exist already and are written again only when dirty. With published at
    // 2 and four candidates, rows 0 and 1 depend on their dirty mark, while 2 and 3 are written in
    // any case.
    if (n < v.published && !v.vols[size_t(n)].dirty) continue;
    SetResultItem(n);
    v.published = std::max(v.published, n + 1);
  }
}

void NtfsScanModule::Evaluate(bool complete) {
  NtfsScanState& n = *ntfsState;
  // Idle calls come often, so the evaluation runs only when something is pending or changed, or
  // when the caller asks for a complete one.
  if (!n.volumesPending && !n.listChanged && !n.evaluationPending && !complete) return;
  NtfsEvaluateVolumes(*this, true);
}

int64_t NtfsScanModule::Refresh(bool force1, bool force2, int64_t argument) {
  if (!ntfsState || !(force1 || force2)) return argument;
  Attach();
  NtfsEvaluateVolumes(*this, true);
  if (ntfsState->listChanged) CalculateResults();
  return argument;
}

void NtfsScanModule::PositionJumped() {
  if (ntfsState) NtfsSearchResetCursor(*ntfsState);
}

// Resolves the starts but leaves the evaluation to a later call: evaluationPending gets that call
// past the early return in Evaluate.
void NtfsScanModule::FinishScan() {
  NtfsScanState& n = *ntfsState;
  Attach();
  NtfsScanResolveStarts(n);
  n.evaluationPending = true;
}

void NtfsScanModule::BeginRange() {
  if (ntfsState) FinishScan();
}

void NtfsScanModule::RecheckFragmentGroups() {
  NtfsScanState& n = *ntfsState;
  // New calculation progress can change groups already walked, so the walk begins again at 0.
  // Without progress, 5 groups seen and 7 present means that only groups 5 and 6 are walked.
  const bool calculatedOn = calculatedBytes > calcPosSeen;
  if (calculatedOn || n.structures->groupCount > calcGroupsSeen) {
    // One progress window for all the walks, closed when they are done.
    const NtfsTraceProgressScope progress(n);
    for (int32_t g = calculatedOn ? 0 : calcGroupsSeen; g < n.structures->groupCount; ++g)
      NtfsScanCheckFragmentRecords(n, -1, g);
  }
  calcPosSeen = calculatedBytes;
  calcGroupsSeen = n.structures->groupCount;
}

void NtfsScanModule::EnsureCalculated(bool flag, Progress*) {
  if (!ntfsState) return;
  Attach();
  Evaluate(flag);
}

// Runs two passes over the block, first FILE and BAAD, then INDX. A word has to lie within valid,
// but the record behind it may reach on to available. With hold, the position is stored and left
// is set before the first record is processed, so a second call without hold continues there and
// processes that record itself.
void NtfsScanModule::SearchRecords(BlockSearch& search, bool hold) {
  NtfsScanState& n = *ntfsState;
  const NtfsScanSettings& set = NtfsScanSettingsInForce();
  const uint8_t* data = search.data;
  const uint32_t valid = search.valid, available = search.available;
  const int64_t bufferSector = search.bufferSector;
  const int64_t base = bufferSector * n.sectorBytes;
  const uint32_t step = uint32_t(set.mftShift);
  const bool words = step >= 1 && step <= uint32_t(kWordStepMax);
  // At most 512 even on devices with larger sectors, so with 4096-byte sectors a record at each
  // 512-byte boundary is still met.
  const uint32_t sectorStep = std::min(n.sectorBytes, kJumpUnit);
  // The next FILE or BAAD word, found once and looked for again only when
  // the search has passed it.
  uint32_t nextWord = search.nextWord;
  bool wordKnown = search.wordKnown;
  uint32_t at = search.at;
  search.left = false;
  while (!search.inIndex && at + 4 <= valid) {
    uint32_t hit = at;
    bool found = false;
    if (words) {
      // Records lie on 4-byte words; a BAAD word before the next FILE word
      // comes first.
      if (!wordKnown || nextWord < at || (nextWord - at) % 4 != 0) {
        nextWord = uint32_t(FindLe32Either(data, at, valid, kNtfsSigFile, kNtfsSigBaad));
        wordKnown = true;
      }
      hit = nextWord;
      // A position without four valid bytes left means no further word; the loop ends and the INDX
      // pass follows.
      if (hit + 4 > valid) break;
      found = true;
    } else {
      const uint32_t w = LoadLe32(data + at);
      found = w == kNtfsSigFile || w == kNtfsSigBaad;
    }
    bool accepted = false;
    if (found && hold) {
      // The position before the hit is stored along with the known word, so the resumed search
      // comes to the same hit without looking for it again.
      search.at = at;
      search.nextWord = nextWord;
      search.wordKnown = wordKnown;
      search.left = true;
      return;
    }
    if (found) accepted = NtfsScanProcessRecord(n, data + hit, available - hit, bufferSector, base + hit);
    uint32_t next = 0;
    if (accepted && !set.thoroughSearch) {
      // After an accepted record the search skips about 512 bytes: with step 32 a hit at 1028 goes
      // on at 1536, 1540 rounded down to the step. A thorough search does not skip and uses the
      // steps below, which also look inside accepted records.
      next = words ? (hit + kJumpUnit) / step * step : (hit / kJumpUnit + 1) * kJumpUnit;
      if (next <= hit) next = hit + 4;
    } else if (words) {
      // Goes past the word just tested and rounds up to the step: with step 8 a hit at 1024 goes
      // on at 1032, with step 32 at 1056.
      next = (hit + 4 + step - 1) / step * step;
    } else if (step > uint32_t(kWordStepMax) && step <= n.sectorBytes) {
      next = hit + step;
    } else {
      next = hit + sectorStep;
    }
    at = next;
  }
  // Marks the first pass as done, so that a search held at an INDX word does not repeat it when
  // resumed.
  search.inIndex = true;
  for (uint32_t p = search.indexAt; p + 4 <= valid; p += sectorStep) {
    if (LoadLe32(data + p) != kNtfsSigIndx) continue;
    if (hold) {
      search.indexAt = p;
      search.left = true;
      return;
    }
    NtfsScanProcessRecord(n, data + p, available - p, bufferSector, base + p);
  }
}

void NtfsScanModule::FinishBlockExamination() {
  // The held search points into the block's buffer and has no copy of it, so this must run while
  // that buffer still holds the block. The records go before the group walk, as in a block handled
  // directly.
  if (held_.left) SearchRecords(held_, false);
  held_ = BlockSearch{};
  if (recheckHeld_) {
    recheckHeld_ = false;
    RecheckFragmentGroups();
  }
}

bool NtfsScanModule::ProcessBlock(const ScanBlock& block) {
  if (!ntfsState) return false;
  Attach();
  NtfsScanState& n = *ntfsState;
  // A state with a newer version number is brought down to the one this code works with.
  if (n.version > kNtfsScanVersion) n.version = kNtfsScanVersion;
  DeviceScanState& s = *ownerState;
  const uint32_t valid = block.valid;
  // A short or empty block is not searched, yet as a data block it still leads to the check of the
  // structure groups below.
  const bool examined = valid >= kMinBlock && block.data;
  if (examined) {
    BlockSearch search;
    search.data = block.data;
    search.valid = valid;
    search.available = block.Readable();
    search.bufferSector = block.sector;
    NtfsScanNoteBootSectors(n, block.data, valid, block.sector * n.sectorBytes);
    SearchRecords(search, examiningAside);
    if (search.left) held_ = search;
    n.dataRead = true;
  }
  if (!block.between) {
    // The walks read the device: beside other scanners they wait.
    if (!calcJob.running) {
      if (examiningAside) recheckHeld_ = true;
      else RecheckFragmentGroups();
    }
    return examined;
  }
  // The loop has no call at the end of its range: the first idle call
  // after it finishes the scan.
  if (!finished_ && ScanStateRangeDone(s)) {
    finished_ = true;
    FinishScan();
  }
  Evaluate(false);
  return Calculate();
}

// A running job gets one step per call. Otherwise a calculation that is due goes before the
// automatic pass that the module's flags may allow during the scan.
bool NtfsScanModule::Calculate() {
  if (calcJob.running) return NtfsCalcStep(*this);
  if (!active) return false;
  int32_t mode = 0;
  uint32_t options = 0;
  DeviceScanState& s = *ownerState;
  if (ScanModuleCheckCalcDue(*this, ntfsState->structures.get(), mode, options, 0))
    NtfsCalcStart(*this, mode, false, options, -1);
  else if (s.modules.moduleFlags[size_t(kind)] & kModuleCalcDuringScan)
    NtfsCalcStart(*this, kFsPassAutomatic, true, 0, -1);
  return calcJob.running;
}

int64_t NtfsScanModule::FoundCount() {
  if (!ntfsState) return 0;
  const NtfsScanState& n = *ntfsState;
  int64_t count = 0;
  for (const MftFragment& f : n.table.frags) {
    count += 1 + int64_t(f.gaps.size()) + int64_t(f.extBases.size());
    // The two cluster numbers together count as one find. A fragment with 2 gaps, a $MFT cluster
    // and 3 start votes, and nothing else, adds 1 + 2 + 1 + 3 = 7.
    if (f.mftCluster || f.mirrCluster) ++count;
    if (f.starts) count += f.starts->count;
    count += int64_t(f.dirs.size()) + int64_t(f.dirRefs.size()) + f.rawFiles.count;
  }
  return count + int64_t(n.table.pseudo.size()) + int64_t(n.indx.size()) + int64_t(n.indxOffsets.size()) +
         n.volumes.Count() + ScanTableBlockCount(*n.structures);
}

int64_t NtfsScanModule::MemoryUsage(bool) {
  if (!ntfsState) return 0;
  const NtfsScanState& n = *ntfsState;
  // An estimate, not a measurement: it uses reserved capacity where that is known and adds spare
  // room to the pseudo fragments and volumes, so even an empty state reports some memory.
  int64_t bytes = int64_t(n.table.capacity) * kFragmentBytes +
                  (int64_t(n.table.pseudo.size()) + kFragTableStep / 4) * kPseudoBytes +
                  int64_t(n.indx.capacity()) * kIndxBytes + int64_t(n.indxOffsets.capacity()) * 8 +
                  (int64_t(n.volumes.Count()) + kVolTableStep) * kVolumeBytes;
  for (const MftFragment& f : n.table.frags) {
    if (f.starts) bytes += int64_t(f.starts->rows.size()) * int64_t(sizeof(StartVote));
    bytes += 8 * int64_t(f.gaps.size() + f.extBases.size()) + 4 * int64_t(f.dirs.size()) + 10 * int64_t(f.dirRefs.size());
    if (f.rawFiles.count > 0) bytes += ScanTableBufferSize(f.rawFiles.count);
  }
  // The volume calculation's structure table.
  return bytes + ScanTableMemoryUse(*n.structures, false);
}

bool NtfsScanModule::FoundVolume(int32_t n, NtfsFoundVolume& out) const {
  return ntfsState && NtfsFoundVolumeOf(*ntfsState, n, out);
}

bool NtfsFoundVolumeOf(const NtfsScanState& s, int32_t n, NtfsFoundVolume& out) {
  if (n < 0 || n >= s.volumes.Count()) return false;
  const NtfsVolCandidate& c = s.volumes.vols[size_t(n)];
  out = NtfsFoundVolume{};
  out.start = c.start;
  out.size = NtfsVolSize(c);
  out.clusterSize = c.clusterSize;
  out.recordSize = c.fileSize;
  out.indexSize = c.indexSize;
  // A candidate without a start or cluster size is still a valid answer; only the $MFT and
  // $MFTMirr details stay unset, as they cannot be placed without both.
  if (c.start < 0 || !c.clusterSize) return true;
  // $MFT and $MFTMirr as the fragments of records 0 and 1 at this start
  // say; $MFT is intact when a fragment begins with record 0 where the
  // first cluster of its runs points.
  for (const MftFragment& f : s.table.frags) {
    if (f.fileSize != c.fileSize || (f.clusterSize && f.clusterSize != c.clusterSize) || f.first < 0 || f.first > 1)
      continue;
    // Where record 0 would lie if the fragment reached back to it. A fragment at 1049600 that
    // begins with record 1 of 1024 bytes gives 1048576, which matches a volume at 0 whose $MFT
    // cluster is 256 with 4096-byte clusters.
    const int64_t zero = f.position - int64_t(f.first) * f.fileSize;
    const int64_t cs = c.clusterSize;
    const bool isMft = f.mftCluster > 0 && c.start + f.mftCluster * cs == zero;
    const bool isMirr = f.mirrCluster > 0 && c.start + f.mirrCluster * cs == zero;
    if (!isMft && !isMirr) continue;  // another volume's
    // The first fragment that fits sets the cluster number and later ones do not change it. A
    // fragment of the mirror can supply the $MFT cluster too, but does not by that make $MFT
    // intact.
    if (f.mftCluster > 0 && out.mftCluster < 0) out.mftCluster = f.mftCluster;
    if (f.mirrCluster > 0 && out.mirrCluster < 0) out.mirrCluster = f.mirrCluster;
    if (isMft && f.first == 0) out.mftIntact = true;
  }
  return true;
}

int32_t NtfsScanModule::FindItemByKey(int64_t key) {
  if (!ntfsState) return -1;
  const auto& vols = ntfsState->volumes.vols;
  // The index returned is also the candidate's number in the results. Key -1 finds the first
  // candidate whose start is unknown.
  for (size_t i = 0; i < vols.size(); ++i)
    if (vols[i].start == key) return int32_t(i);
  return -1;
}

bool NtfsScanModule::SaveSection(uint16_t handle) {
  if (!ntfsState) return false;
  // The section names its device and the scan's position as the device's
  // own section does.
  Attach();
  // The parts are written in this order, and the first failure keeps the following ones from being
  // written.
  return NtfsScanSaveLog(*ntfsState, handle, true) && ScanLogWriteBlocks(handle, *ntfsState->structures) &&
         ScanLogWriteModuleTrack(handle, moduleTrack);
}

bool NtfsScanModule::LoadSection(char* line, int32_t context) {
  DeviceScanState& s = *ownerState;
  if (!s.logReader) return false;
  const NtfsLogOwnerLines ownerLines{&moduleTrack, true, &s.extIndex.logMap};
  NtfsLogLoad load =
      NtfsScanLoadLog(s.logReader, line, s.sectorBytes ? s.sectorBytes : kScanDefaultSectorBytes, ownerLines);
  // A failed load returns before TakeState, so the present NtfsScanState stays in place.
  if (!load.state) return false;
  load.state->logLinesSkipped = load.skippedLines;
  TakeState(std::move(load.state));
  // Set after TakeState because the structure table belongs to the loaded state. Only calculation
  // flags this module supports are passed on.
  ntfsState->structures->optionWord = s.modules.moduleFlags[size_t(kNtfsScanKind)] & calcCapabilities;
  (void)context;
  return true;
}

ScanModuleBase* MakeNtfsScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<NtfsScanModule>(state));
}

}  // namespace zova
