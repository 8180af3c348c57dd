#include <algorithm>
#include <cstdio>
#include <string>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_entry_code.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_volume.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr uint32_t kChunkBytes = 1024 * 1024;
constexpr uint32_t kProgressStep = 16;
// B-tree nodes are powers of two from 512 bytes to 32 KiB.
constexpr uint32_t kMinNodeSize = 512;
constexpr uint32_t kMaxNodeSize = 32768;
// Found runs whose nodes an entry's value cannot number are not read.
constexpr uint64_t kMaxFoundNodes = uint64_t(INT32_MAX) + 1;

const char16_t* PhaseLabel(uint32_t source) {
  if (source == kHfsSourceExtents) return u"Extents";
  if (source == kHfsSourceJournal) return u"Journal";
  if (source >= kHfsSourceFoundRun) return u"Found Results";
  return u"File System";
}

bool NodeSizeUsable(uint32_t size) {
  return size >= kMinNodeSize && size <= kMaxNodeSize && (size & (size - 1)) == 0;
}

bool ExtentsHoldBlock(const ExtentList& runs, int64_t block) {
  return !runs.items.empty() && ExtentListLocate(runs, false, block).filePos >= 0;
}

}  // namespace

void HfsVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  options = VfsAssemblyOptions();
  options.volume = this;
  options.pureResultsAvailable = reader_.catalogNodeCount() != 0;
  options.params = &reader_.params();
  options.firstKey = reader_.params().volumeStart;
  options.secondKey = reader_.blockSize();
  options.scanKind = kHfsScanKind;
  ScanModule* scan = device ? ScanResults().FindModule(device, kHfsScanKind) : nullptr;
  const HfsFoundVolumes* found = HfsFoundVolumesOf(scan);
  if (found && found->FoundRunCount() > 0) {
    options.scanModule = scan;
    options.fragmentTable = found;
  }
  // No found level of its own: the question takes its default classes.
  options.selection = &fragments;
  options.state = &assemblyState_;
  options.foundViewMode = kHfsKindCatalogNode;
}

bool HfsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  assemblyState_.chosenMode = int32_t(options.scanModule ? VfsOpenMode::Default : VfsOpenMode::PureResults);
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  plainView_ = false;
  VolumeResetView(*this, loadOption, options);
  // The found runs the question chose, unless it asked for the file
  // system's own results only. Opened without a question (no selection),
  // a volume from a scan result or asked for everything found takes the
  // runs that fit it.
  const bool chosen = fragments && fragments->ItemCount() > 0;
  const bool unasked = !fragments && options.quickAssembly &&
                       ((modeFlags & kAssembleAllFound) || scanResultIndex >= 0);
  const bool withFound =
      options.scanModule && assemblyState_.chosenMode != int32_t(VfsOpenMode::PureResults) && (chosen || unasked);
  if (device) Views().RunGuarded(*device, [this, withFound] {
      ReadVolumePass(withFound);
      return 0;
    }, &progressWindow);
  FinishAssembly();
  return true;
}

void HfsVolume::ReadVolumePass(bool withFound) {
  counts_ = PassCounts();
  parentNodeCache_ = -1;
  journalRecord_.clear();
  foundRuns_.clear();
  foundRunFirst_.clear();
  extentIndex_.clear();
  VolumeFreePrivateKeyIndex(*this);
  if (reader_.extentsNodeSize() != 0 &&
      !ScanFile(reader_.extentsHandle(), reader_.extentsNodeSize(), reader_.extentsNodeSize(), kHfsSourceExtents))
    return;
  const uint32_t nodeSize = reader_.catalogNodeSize();
  if (nodeSize != 0) {
    reader_.SetCatalogNodeCount(
        uint32_t(std::min<int64_t>(reader_.catalogHandle().logicalSize / nodeSize, UINT32_MAX)));
    if (!ScanFile(reader_.catalogHandle(), nodeSize, nodeSize, kHfsSourceCatalog)) return;
  }
  if (nodeSize != 0 && !journalRecord_.empty()) {
    // Catalog leaves the journal holds, wherever they start on a 512-byte step.
    journal_ = std::make_unique<HfsFileHandle>();
    HfsHandleSource source;
    HfsHandleFromRecord(*journal_, reader_, source, false, nullptr, journalRecord_, 0);
    if (!ScanFile(*journal_, nodeSize, kHfsJournalStep, kHfsSourceJournal)) return;
  }
  if (withFound) ScanFoundRuns();
  VolumeFreePrivateKeyIndex(*this);
}

std::vector<HfsFoundRun> HfsVolume::FoundRunsToRead(const HfsFoundVolumes& table) const {
  const int32_t count = std::max(0, table.FoundRunCount());
  std::vector<bool> wanted(size_t(count), false);
  HfsFoundRun run;
  if (fragments && fragments->ItemCount() > 0) {
    for (int32_t i = 0; i < fragments->ItemCount(); ++i) {
      const FsFragmentSelection::Item item = fragments->ItemLookup(i);
      if (item.selected && item.fragment >= 0 && item.fragment < count) wanted[size_t(item.fragment)] = true;
    }
  } else {
    for (int32_t n = 0; n < count; ++n) wanted[size_t(n)] = table.FoundRun(n, run) && RunFitsVolume(run);
  }
  // Run n of the scan is run n here, so that a found row's mark names the
  // scan's run as the fragment lists do; the runs not read stay empty.
  std::vector<HfsFoundRun> runs;
  uint64_t nodes = 0;
  for (int32_t n = 0; n < count; ++n) {
    if (!wanted[size_t(n)] || !table.FoundRun(n, run) || !NodeSizeUsable(run.nodeSize) || run.nodeCount == 0) continue;
    if (nodes + run.nodeCount > kMaxFoundNodes) continue;
    nodes += run.nodeCount;
    runs.resize(size_t(n) + 1);
    runs[size_t(n)] = run;
  }
  return runs;
}

// A run of this volume: inside it, on a node boundary of its blocks, with
// the catalog's node size when that is known.
bool HfsVolume::RunFitsVolume(const HfsFoundRun& run) const {
  const HfsParams& p = reader_.params();
  const uint32_t nodeSize = reader_.catalogNodeSize();
  if (!NodeSizeUsable(run.nodeSize) || (nodeSize != 0 && run.nodeSize != nodeSize) || p.blockSize == 0) return false;
  const int64_t offset = run.position - p.volumeStart;
  const int64_t end = HfsVolumeBytes(p);
  if (offset < 0 || (end > 0 && offset + int64_t(run.nodeCount) * run.nodeSize > end)) return false;
  return offset % std::min(run.nodeSize, p.blockSize) == 0;
}

bool HfsVolume::ScanFoundRuns() {
  const HfsFoundVolumes* table = HfsFoundVolumesOf(device ? ScanResults().FindModule(device, kHfsScanKind) : nullptr);
  if (!table) return true;
  foundRuns_ = FoundRunsToRead(*table);
  foundRunFirst_.clear();
  uint32_t first = 0;
  for (const HfsFoundRun& run : foundRuns_) {
    foundRunFirst_.push_back(first);
    first += run.nodeCount;
  }
  for (size_t i = 0; i < foundRuns_.size(); ++i) {
    if (foundRuns_[i].nodeCount == 0) continue;
    // Each run looks its CNIDs up apart from the others and the catalog's.
    VolumeMarkChanged(*this);
    VolumeSwitchKeyIndex(*this, int32_t(kHfsSourceFoundRun + i));
    parentNodeCache_ = -1;
    if (!ScanFoundRun(foundRuns_[i], uint32_t(kHfsSourceFoundRun + i))) return false;
  }
  return true;
}

// The run's nodes straight from the device, in large chunks; nodes the
// catalog or journal phase read already are skipped. False after an abort.
bool HfsVolume::ScanFoundRun(const HfsFoundRun& run, uint32_t source) {
  const int64_t deviceEnd = DevSizeBytes(*device);
  if (run.position < 0 || run.position >= deviceEnd) return true;
  const uint32_t count = uint32_t(std::min<int64_t>(run.nodeCount, (deviceEnd - run.position) / run.nodeSize));
  const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / run.nodeSize);
  std::vector<uint8_t> chunk(size_t(perChunk) * run.nodeSize, 0);
  for (uint32_t i = 0; i < count;) {
    const uint32_t n = std::min(perChunk, count - i);
    const int64_t at = run.position + int64_t(i) * run.nodeSize;
    const DevStatus s = DevReadWrite(*device, chunk.data(), n * run.nodeSize, at, nullptr, kIoNone, 0);
    if (FsStatusFromIo(s, kIoNone) == kFsAborted) return false;
    for (uint32_t k = 0; k < n; ++k, ++i) {
      if (i % kProgressStep == 0 && !PassProgress(source, i, count, source - kHfsSourceFoundRun, foundRuns_.size()))
        return false;
      if (NodeIsKnown(at + int64_t(k) * run.nodeSize)) continue;
      PassNode(std::span(chunk.data() + size_t(k) * run.nodeSize, run.nodeSize), i, source);
    }
  }
  return true;
}

bool HfsVolume::NodeIsKnown(int64_t position) const {
  const HfsParams& p = reader_.params();
  const int64_t offset = position - p.volumeStart;
  if (offset <= 0 || p.blockSize == 0) return false;
  const int64_t block = offset / p.blockSize;
  const int64_t within = offset % p.blockSize;
  const uint32_t nodeSize = reader_.catalogNodeSize();
  if (reader_.catalogNodeCount() != 0 && nodeSize != 0 && within % nodeSize == 0 &&
      ExtentsHoldBlock(reader_.catalogHandle().runs, block))
    return true;
  return journal_ && within % kHfsJournalStep == 0 && ExtentsHoldBlock(journal_->runs, block);
}

// Every node of a file (nodes at each step), read in large chunks; false
// after an abort.
bool HfsVolume::ScanFile(HfsFileHandle& file, uint32_t nodeSize, uint32_t step, uint32_t source) {
  // A damaged fork may claim more than the device holds: no file is read
  // past the device's end.
  const int64_t room = device ? DevSizeBytes(*device) - reader_.params().volumeStart : 0;
  const int64_t mapped = ExtentListEnd(file.runs) * int64_t(reader_.blockSize());
  const int64_t size = std::max<int64_t>(0, std::min({file.logicalSize, mapped, room}));
  if (size < nodeSize || step == 0) return true;
  const uint64_t count = uint64_t(size - nodeSize) / step + 1;
  std::vector<uint8_t> chunk(std::max(kChunkBytes, nodeSize), 0);
  for (uint64_t i = 0; i < count;) {
    const int64_t at = int64_t(i) * step;
    const uint32_t bytes = uint32_t(std::min<int64_t>(int64_t(chunk.size()), size - at));
    const FsStatus s = reader_.ReadForkBytes(file, at, std::span(chunk.data(), bytes), ReadOptions{});
    if (s == kFsAborted) return false;
    for (; i < count && int64_t(i) * step + nodeSize <= at + bytes; ++i) {
      if (i % kProgressStep == 0 && !PassProgress(source, i, count)) return false;
      PassNode(std::span(chunk.data() + (int64_t(i) * step - at), nodeSize), uint32_t(i), source);
    }
  }
  return true;
}

void HfsVolume::PassNode(std::span<const uint8_t> node, uint32_t index, uint32_t source) {
  const bool extents = source == kHfsSourceExtents;
  if (source == kHfsSourceJournal) {
    uint32_t size = uint32_t(node.size());
    if (HfsCheckBtreeNode(node.data(), node.size(), size) != kHfsNodeCatalogLeaf || size != node.size()) return;
  }
  HfsLeafIter it;
  if (!HfsLeafIterInit(node.data(), uint32_t(node.size()), extents, it)) return;
  do {
    if (!HfsLeafIterValid(it)) continue;
    const std::span<const uint8_t> record = node.subspan(it.offset, it.tablePos - it.offset);
    if (extents) {
      ExtendMetadataHandle(record);
      IndexExtentRecord(record, it.index, index);
    } else
      AddCatalogRecord(record, it.index, index, source, -1);
  } while (HfsLeafIterNext(it));
}

// Overflow extents of the extents and catalog files themselves: the
// header's eight extents may not hold them all. A file never grows past its
// fork's total blocks, whatever its own records say.
void HfsVolume::ExtendMetadataHandle(std::span<const uint8_t> record) {
  const uint32_t cnid = LoadBe32(record.data() + kHfsExtKeyCnid);
  if (record[kHfsExtKeyForkType] != kHfsForkData ||
      (cnid != kHfsExtentsFileCnid && cnid != kHfsCatalogFileCnid))
    return;
  HfsFileHandle& h = cnid == kHfsExtentsFileCnid ? reader_.extentsHandle() : reader_.catalogHandle();
  int64_t at = LoadBe32(record.data() + kHfsExtKeyStartBlock);
  for (int i = 0; i < kHfsForkExtentCount && at < h.totalBlocks; ++i) {
    const HfsExtentDescriptor d = HfsParseExtent(record.data() + kHfsExtentKeyBytes + 8 * i);
    if (d.blockCount == 0) continue;
    const int64_t length = std::min<int64_t>(d.blockCount, h.totalBlocks - at);
    ExtentListAppend(h.runs, false, kFsOk, at, d.startBlock, length);
    at += d.blockCount;
  }
}

void HfsVolume::IndexExtentRecord(std::span<const uint8_t> record, uint32_t recordIndex, uint32_t nodeIndex) {
  if (record.size() < kHfsExtentKeyBytes || LoadBe16(record.data()) != kHfsExtentKeyLength) return;
  const uint32_t cnid = LoadBe32(record.data() + kHfsExtKeyCnid);
  if (cnid == 0) return;
  extentIndex_[ExtentIndexKey(record[kHfsExtKeyForkType], cnid)].push_back(ExtentPlace{nodeIndex, recordIndex});
}

bool HfsVolume::PassProgress(uint32_t source, uint64_t done, uint64_t total, uint64_t item, uint64_t items) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  total = std::max<uint64_t>(total, 1);
  char counts[64];
  // Found runs count runs first, then the nodes of the run.
  if (items > 0)
    std::snprintf(counts, sizeof counts, "...~# %llu/%llu %llu/%llu", static_cast<unsigned long long>(item),
                  static_cast<unsigned long long>(items), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  else
    std::snprintf(counts, sizeof counts, "...~# %llu/%llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  std::u16string text(PhaseLabel(source));
  for (const char* c = counts; *c; ++c) text += char16_t(*c);
  const uint64_t part = items > 0 ? item : std::min<uint64_t>(done, total);
  const int32_t percent = int32_t(part * 100 / (items > 0 ? items : total));
  ArgRecord a;
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(counts_.folders)).u64(uint64_t(counts_.files));
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
  return true;
}

void HfsVolume::FinishAssembly() {
  // The pass files a linked folder's children under the folder itself; its
  // links read them from the catalog.
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Node(n).key2 != kHfsDirLinkKey || !(Flags(n) & kVfsNotLoaded)) continue;
    FsStatus status = kFsOk;
    LoadFolder(n, status);
  }
  VfsSettleAssembledTree(*this);
  if (Node(kVfsMetaDataNode).parent == -1) VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
}

}  // namespace zova
