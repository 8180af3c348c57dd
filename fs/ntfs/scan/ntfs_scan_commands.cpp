/*
 * Carries the NTFS scanner's menu and fragment-list commands between the dialog's structure table
 * and the module's own fragment table. Row i of the structure table stands for fragment i, with
 * pseudo fragments behind them, and the marks travel both ways along that index. A command that
 * works on marks first copies them from the rows into the fragments, then edits or runs a tool,
 * and writes them back if it changed them. GetResultLink fills the rows and notes how many
 * fragments they cover, which bounds the later copies. Fragment sets loaded for a single volume
 * are kept apart from the scan's table.
 */
#include "fs/ntfs/scan/ntfs_scan_commands.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/bits.h"
#include "base/command_ids.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ntfs_scan_calc.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_runs.h"
#include "scan/scan_settings.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr uint32_t kFragClassBits = 0x23F;
constexpr uint32_t kDefaultIndexSize = 4096;
constexpr uint32_t kMaxRecordSize = 65536;
// The FragmentListCommand result: the marks changed.
constexpr int64_t kMarksChanged = 1;

// The sort codes of the FS Fragments columns -1 to 10.
constexpr std::array<int32_t, 12> kSortCodes = {20, -1, 2, 21, 22, 0, 1, 23, 24, 25, 7, 8};

bool ItemMarked(const ScanTable& t, int32_t i) { return (t.itemWords[i] & kScanItemMarked) != 0; }

// Counts over all rows, so marked pseudo fragments are included.
int32_t MarkedItems(const ScanTable& t) {
  int32_t n = 0;
  for (int32_t i = 0; i < t.itemCount; ++i) n += ItemMarked(t, i) ? 1 : 0;
  return n;
}

// Unmarks what $MFT of the candidate covers, as record 0 of the best of the
// marked fragments maps it; false when no record 0 can be read.
bool UnmarkBaseMft(NtfsScanState& n, const NtfsVolCandidate& c) {
  std::vector<uint8_t> marked(size_t(n.table.Count()));
  // The choice of record 0 rests on the checked flags, so the caller must have synced them from
  // the dialog's rows before.
  for (size_t i = 0; i < marked.size(); ++i) marked[i] = n.table.frags[i].checked ? 1 : 0;
  const RecordZeroChoice zero = MftFragCheckRecord(n, c, marked);
  if (zero.best < 0) return false;
  // fileSize comes from NtfsSelectionCandidate, which caps it at kMaxRecordSize, so this buffer
  // holds at most 65536 bytes.
  std::vector<uint8_t> record(c.fileSize);
  const int64_t at = n.table.frags[size_t(zero.best)].position;
  if (NtfsScanRead(n, record.data(), c.fileSize, at) < c.fileSize || !NtfsRecordCheckFile(record, c.fileSize))
    return false;
  const std::span<const uint8_t> data = NtfsFindRunAttr(record, c.fileSize, false);
  // The 8-byte data size is loaded from this offset below, so a shorter attribute, or none, has to
  // end here.
  if (data.size() < kNtfsAttrDataSizeAt + 8) return false;
  const NtfsRunList runs = NtfsDecodeRunList(NtfsAttrRuns(data), NtfsAttrLowestVcn(data), NtfsAttrHighestVcn(data));
  // The data size gives the number of records: 1048576 bytes at 1024 bytes a record are 1024
  // records.
  const int64_t records = int64_t(LoadLe64(data.data() + kNtfsAttrDataSizeAt) / c.fileSize);
  const MftMapView view{c.start, c.clusterSize, c.fileSize, c.indexSize, records, &runs};
  MftFragBuildRuns(n.table, view, false, nullptr, 0, 0);
  return true;
}

// The fragments that have a row.
int32_t RowsOf(const MftFragTable& table, const ScanTable& structures, int32_t rows) {
  // The smallest of the three counts keeps both indexes in range: 50 fragments, 45 items and 40
  // rows give 40. Fragments added after the rows were filled thus have no row yet and keep their
  // own checked flag. A table without item words gives 0.
  return std::max(0, std::min({table.Count(), structures.itemWords ? structures.itemCount : 0, rows}));
}

}  // namespace

uint32_t FragSelFlagsMask(uint32_t flags) { return flags & kFragClassBits; }

int32_t NtfsSortCodeOfColumn(int32_t column) {
  // Column -1 is the first entry of kSortCodes, so the index is shifted by one: column -1 gives 20
  // and column 10, the last, gives 8. Column 0 gives -1, the same as a column out of range.
  if (column < -1 || column > int32_t(kSortCodes.size()) - 2) return -1;
  return kSortCodes[size_t(column + 1)];
}

// Copies the marks from the rows to the fragments; NtfsScanStoreMarks is the way back. The result
// tells whether a checked flag changed and says nothing of the filter. With null criteria the
// table's filter stays as it is.
bool NtfsScanSyncMarks(MftFragTable& table, const ScanTable& structures, int32_t rows,
                       const FsFragmentCriteria* criteria) {
  bool changed = false;
  const int32_t n = RowsOf(table, structures, rows);
  for (int32_t i = 0; i < n; ++i) {
    const bool marked = ItemMarked(structures, i);
    MftFragment& f = table.frags[size_t(i)];
    changed |= f.checked != marked;
    f.checked = marked;
  }
  if (criteria) {
    MftFragFilter& v = table.filter;
    v.sortType = NtfsSortCodeOfColumn(criteria->sortColumn);
    v.reverse = criteria->descending;
    v.statusMask = FragSelFlagsMask(criteria->shownClasses);
    v.enabled = criteria->filterOn;
    v.minLength = criteria->minLength;
    v.maxLength = criteria->maxLength;
    v.minPosition = criteria->minPosition;
    v.maxPosition = criteria->maxPosition;
    v.lowNumber = criteria->lowNumber;
    v.highNumber = criteria->highNumber;
    v.clusterSize = criteria->clusterSize;
  }
  return changed;
}

void NtfsScanStoreMarks(const MftFragTable& table, ScanTable& structures, int32_t rows) {
  if (!structures.itemWords) return;
  const int32_t n = RowsOf(table, structures, rows);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t& w = structures.itemWords[i];
    w = table.frags[size_t(i)].checked ? w | kScanItemMarked : w & ~kScanItemMarked;
  }
  // Counted over the whole table and not just the n rows written, because rows behind them can be
  // marked as well.
  structures.markedCount = MarkedItems(structures);
  structures.marksInitialised = true;
}

// Syncs the marks itself, so its callers need no sync before. The list keeps the order of the
// selection's rows.
FragIndexList NtfsMarkedFragmentList(MftFragTable& table, const ScanFragmentSelection& selection, int32_t rows) {
  FragIndexList list;
  if (!selection.table) return list;
  NtfsScanSyncMarks(table, *selection.table, rows, nullptr);
  const int32_t n = RowsOf(table, *selection.table, rows);
  std::vector<uint8_t> taken(size_t(n), 0);
  for (const FsFragmentListRow& row : selection.rows) {
    const FsFragmentItem item = FsFragmentItemLookup(selection, row);
    // A record index of n or more is a pseudo fragment or has no fragment behind it, and must not
    // index taken. A fragment shown in several rows is listed once.
    if (!item.marked || item.record < 0 || item.record >= n || taken[size_t(item.record)]) continue;
    taken[size_t(item.record)] = 1;
    list.refs.push_back(item.record);
  }
  return list;
}

// Builds the candidate from the key alone, not from the module's volume table. On false, out is
// left untouched.
bool NtfsSelectionCandidate(const ScanFragmentSelection& selection, NtfsVolCandidate& out) {
  const ScanTable* t = selection.table;
  const int32_t k = selection.candidateIndex;
  if (!t || k < 0 || k >= t->keys.count || !t->keys.keys) return false;
  const ScanCandidateKey& key = t->keys.keys[k];
  // Sizes a record of the volume could have; the buffers are made of them.
  if (!IsPowerOfTwo(key.clusterValue) || !IsPowerOfTwo(key.parameterValue) || key.parameterValue > kMaxRecordSize)
    return false;
  out = NtfsVolCandidate{};
  out.fileSize = key.parameterValue;
  out.clusterSize = key.clusterValue;
  out.indexSize = kDefaultIndexSize;
  out.start = key.start;
  const int64_t cs = key.clusterValue;
  // In C++ the remainder takes the sign of the dividend, so the cluster size is added to keep
  // coffs from 0 to cs - 1: a start of -512 with 4096-byte clusters gives -512, then 3584.
  out.coffs = int32_t(((key.start % cs) + cs) % cs);
  const int64_t last = t->candidates && k < t->candidateCapacity ? t->candidates[k].summary.largestCluster : 0;
  int64_t size = 0;
  // Clusters count from 0, so a largest cluster of 255 at 4096 bytes gives 1048576. A negative
  // cluster or an overflowing product leaves size and clusterEnd at their defaults.
  if (last >= 0 && !__builtin_mul_overflow(last + 1, cs, &size)) out.size = out.clusterEnd = size;
  return true;
}

// Lays out the row order the mark functions rely on: fragment i in row i, then the pseudo
// fragments, so 50 fragments and 3 pseudo ones use rows 0 to 52. The table grows when needed but
// is never shrunk here. False means that it could not grow, and no row was written.
bool NtfsFillStructures(NtfsScanState& state, bool withPseudo) {
  ScanTable& t = *state.structures;
  const int32_t fragments = state.table.Count();
  const int32_t pseudo = withPseudo ? int32_t(state.table.pseudo.size()) : 0;
  if (fragments + pseudo > t.itemCount && !ScanTableGrow(t, fragments + pseudo, 0)) return false;
  for (int32_t i = 0; i < fragments; ++i) {
    const MftFragment& f = state.table.frags[size_t(i)];
    ScanRecord& r = t.records[i];
    r.position = f.position;
    r.parameterValue = f.fileSize;
    r.clusterValue = f.clusterSize;
    ScanTableEntrySetRef(r, f.first);
    r.length = f.count;
    r.classWord = 0;
  }
  for (int32_t k = 0; k < pseudo; ++k) {
    const MftPseudoFragment& p = state.table.pseudo[size_t(k)];
    ScanRecord& r = t.records[fragments + k];
    r.position = p.position;
    r.parameterValue = p.fileSize;
    r.clusterValue = 0;
    // A pseudo fragment has neither a record number nor a cluster size.
    ScanTableEntrySetRef(r, -1);
    r.length = p.count;
    r.classWord = 0;
  }
  return true;
}

// ---- the module's commands -----------------------------------------------

bool NtfsScanModule::FocusIsOwn() const {
  const DeviceScanState& s = *ownerState;
  // The slot range is tested first because focusSlot indexes moduleSlots.
  return s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
         s.modules.moduleSlots[size_t(s.results.focusSlot)] == this;
}

void NtfsScanModule::AddResultMenuItems(std::vector<ScanMenuItem>& items, bool itemSelected) {
  if (!ScanSettingsInForce().expertMode) return;
  if (itemSelected && FocusIsOwn())
    items.push_back({kMsgVolumeMftFragments, kCmdNtfsVolumeMftFragments, ownerState->results.focusItem >= 0});
  items.push_back({kMsgAllMftFragments, kCmdNtfsAllMftFragments, true});
}

void NtfsScanModule::ShowFragments(bool ofVolume) {
  NtfsScanState& n = *ntfsState;
  Attach();
  ScanRecordInit(n.table.filter);
  MftFragmentsWindowData data;
  data.device = n.device;
  data.bytesPerSector = bytesPerSector;
  data.state = &n;
  data.table = &n.table;
  const int32_t item = ownerState->results.focusItem;
  // This points into the volumes vector, so it holds only as long as that vector does not
  // reallocate.
  if (ofVolume && FocusIsOwn() && item >= 0 && item < n.volumes.Count()) data.candidate = &n.volumes.vols[size_t(item)];
  ShowMftFragments(nullptr, data);
}

bool NtfsScanModule::HandleCommand(int32_t, int32_t command, bool) {
  if (!ntfsState) return false;
  if (command == kCmdNtfsAllMftFragments || command == kCmdNtfsVolumeMftFragments) {
    ShowFragments(command == kCmdNtfsVolumeMftFragments);
    // Opening the window reports false, as an unhandled command does; only the recalculation
    // commands report true.
    return false;
  }
  if (command == kCmdScanRecalcRequest || command == kCmdScanRecalcFsVolumes || command == kCmdScanRecalcVolume) {
    Attach();
    // The answer is dropped, so the command counts as handled even when the calculation refuses to
    // start, as it does while another job runs.
    NtfsCalcCommand(*this, command);
    return true;
  }
  return false;
}

bool NtfsScanModule::GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) {
  ScanModuleGetResultLink(*this, item, key, value, link);
  if (!ntfsState || !NtfsFillStructures(*ntfsState, include)) return false;
  // Set only after the rows were filled, since the mark commands trust it as the number of
  // fragments that have a row. Pseudo rows are left out.
  structureRows = ntfsState->table.Count();
  link.table = ntfsState->structures.get();
  const NtfsVolTable& v = ntfsState->volumes;
  // analysisIndex counts from 1 and 0 means no analysis, while subIndex counts from 0: 3 becomes
  // 2. Without an analysis subIndex stays as ScanModuleGetResultLink left it.
  if (link.item >= 0 && link.item < v.Count() && v.vols[size_t(link.item)].analysisIndex > 0)
    link.subIndex = v.vols[size_t(link.item)].analysisIndex - 1;
  return true;
}

void NtfsScanModule::OfferFragmentItems(const ScanFragmentSelection& selection, FragmentListContext& context) const {
  if (selection.hasTitle) context.enable.push_back(kCmdFragLoad);
  if (selection.candidate) context.enable.push_back(kCmdFragSave);
  // Loading and saving are offered above in any mode; the tools below need expert mode, and the
  // dumps are enabled only with a device.
  if (!ScanSettingsInForce().expertMode) return;
  const bool device = ntfsState->device != nullptr;
  if (selection.candidate) context.items.push_back({TextPtr(kMftDataAttrItem), kCmdFragDataAttr, true});
  context.items.push_back({TextPtr(kMftDumpPositionItem), kCmdFragDumpByPosition, device});
  context.items.push_back({TextPtr(kMftDumpNumbersItem), kCmdFragDumpByNumbers, device});
  context.items.push_back({TextPtr(kMftDumpPseudoItem), kCmdFragDumpPseudo, device});
}

// Returns kMarksChanged when the rows' marks were rewritten and 0 otherwise, also for a command
// that did nothing.
int64_t NtfsScanModule::FragmentListCommand(View* dialog, int32_t command, FragmentListContext& context) {
  // The dialog's marks are the items of this module's structure table.
  if (!ntfsState || !context.selection || context.selection->table != ntfsState->structures.get()) return 0;
  const ScanFragmentSelection& selection = *context.selection;
  NtfsScanState& n = *ntfsState;
  ScanTable& structures = *n.structures;
  Attach();
  MftToolRequest tool;
  tool.device = n.device;
  tool.table = &n.table;
  NtfsVolCandidate candidate;
  switch (command) {
    case kCmdFragScannerItems: OfferFragmentItems(selection, context); return 0;
    case kCmdFragUnmarkDuplicates:
    case kCmdFragUnmarkIntersections: {
      const FragIndexList marked = NtfsMarkedFragmentList(n.table, selection, structureRows);
      if (command == kCmdFragUnmarkDuplicates)
        MftFragUnmarkDuplicates(marked, n.table, true);
      else
        MftFragUnmarkIntersections(marked, n.table, true);
      NtfsScanStoreMarks(n.table, structures, structureRows);
      return kMarksChanged;
    }
    case kCmdFragUnmarkBaseMft:
      if (!NtfsSelectionCandidate(selection, candidate)) return 0;
      // The sync has to come before UnmarkBaseMft, which reads the checked flags. If that fails,
      // the rows are not written.
      NtfsScanSyncMarks(n.table, structures, structureRows, nullptr);
      if (!UnmarkBaseMft(n, candidate)) return 0;
      NtfsScanStoreMarks(n.table, structures, structureRows);
      return kMarksChanged;
    case kCmdFragSave:
      if (!NtfsSelectionCandidate(selection, candidate) || !n.device) return 0;
      // Here the criteria go along, so that the table's filter follows the dialog's before the
      // tool gets the table.
      NtfsScanSyncMarks(n.table, structures, structureRows, &selection.criteria);
      tool.tool = MftTool::kSaveRuns;
      tool.candidate = &candidate;
      RunMftTool(dialog, tool);
      return 0;
    case kCmdFragDataAttr: {
      if (!NtfsSelectionCandidate(selection, candidate)) return 0;
      NtfsScanSyncMarks(n.table, structures, structureRows, &selection.criteria);
      const FragIndexList list = MftFragCountFor(kFragSortNumber, n.table);
      tool.tool = MftTool::kDataAttr;
      tool.candidate = &candidate;
      // The request holds pointers to candidate and list, both locals of this call, so they must
      // not be used after it returns.
      tool.list = &list;
      RunMftTool(dialog, tool);
      return 0;
    }
    case kCmdFragDumpPseudo:
    case kCmdFragDumpByPosition:
    case kCmdFragDumpByNumbers: {
      if (!n.device) return 0;
      NtfsScanSyncMarks(n.table, structures, structureRows, &selection.criteria);
      const bool byNumbers = command == kCmdFragDumpByNumbers;
      int64_t result = 0;
      if (byNumbers) {
        // A record number is dumped once: of overlapping fragments the
        // first in number order keeps it.
        MftFragUnmarkIntersections(MftFragCountFor(kFragSortNumber, n.table), n.table, true);
        NtfsScanStoreMarks(n.table, structures, structureRows);
        result = kMarksChanged;
      }
      // Built after the unmarking above, so that the list comes from the marks as they are now.
      const FragIndexList list = MftFragCountFor(byNumbers ? kFragSortNumber : kFragSortPosition, n.table);
      tool.tool = MftTool::kDump;
      tool.list = &list;
      tool.pseudo = command == kCmdFragDumpPseudo;
      tool.byNumbers = byNumbers;
      RunMftTool(dialog, tool);
      return result;
    }
    default: return 0;
  }
}

// ---- the volume's own fragments ------------------------------------------

namespace {

bool SameVolume(const NtfsVolCandidate& v, int64_t start, uint32_t clusterSize, uint32_t recordSize) {
  return v.start == start && v.clusterSize == clusterSize && v.fileSize == recordSize;
}

}  // namespace

bool NtfsScanModule::LoadVolumeFragments(View* owner, const ScanFragmentSelection& selection) {
  if (!ntfsState || selection.table != ntfsState->structures.get()) return false;
  NtfsScanState& n = *ntfsState;
  Attach();
  // The volume as "Save..." describes it, so that its own file loads
  // without the question about other parameters; else the result's row.
  OwnFragments own;
  const NtfsVolTable& v = n.volumes;
  const int32_t item = selection.itemIndex;
  if (!NtfsSelectionCandidate(selection, own.volume)) {
    if (item < 0 || item >= v.Count()) return false;
    own.volume = v.vols[size_t(item)];
  }
  FragTableInit(own.table);
  MftFragmentsWindowData data;
  data.candidate = &own.volume;
  data.device = n.device;
  data.bytesPerSector = bytesPerSector;
  data.state = &n;
  data.table = &own.table;
  data.loadOnOpen = true;
  // A window that reports false or leaves the table empty ends here, before the volume's earlier
  // set is replaced.
  if (!ShowMftFragments(owner, data) || own.table.Count() == 0) return false;
  const auto same = [&own](const OwnFragments& o) {
    return SameVolume(o.volume, own.volume.start, own.volume.clusterSize, own.volume.fileSize);
  };
  // The old set goes first, so a volume has at most one. The comparison reads own.volume and so
  // has to run before own is moved into the vector.
  std::erase_if(ownFragments, same);
  ownFragments.push_back(std::move(own));
  return true;
}

// The pointer goes into ownFragments, so a later LoadVolumeFragments can invalidate it. Null means
// that no set was loaded for this start, cluster size and record size.
const MftFragTable* NtfsScanModule::OwnFragmentsFor(int64_t start, uint32_t clusterSize, uint32_t recordSize) const {
  for (const OwnFragments& o : ownFragments)
    if (SameVolume(o.volume, start, clusterSize, recordSize)) return &o.table;
  return nullptr;
}

MftFragTable* NtfsScanModule::OwnFragmentsFor(int64_t start, uint32_t clusterSize, uint32_t recordSize) {
  // as_const selects the const overload, without which this would call itself forever. Casting
  // const away is valid because this object is not const here.
  return const_cast<MftFragTable*>(std::as_const(*this).OwnFragmentsFor(start, clusterSize, recordSize));
}

}  // namespace zova
