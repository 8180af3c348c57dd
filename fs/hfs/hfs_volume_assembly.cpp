#include <algorithm>
#include <cstdio>
#include <string>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_volume.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr uint32_t kChunkBytes = 1024 * 1024;
constexpr uint32_t kProgressStep = 16;

const char16_t* PhaseLabel(uint32_t source) {
  if (source == kHfsSourceExtents) return u"Extents";
  if (source == kHfsSourceJournal) return u"Journal";
  return u"File System";
}

}  // namespace

bool HfsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  options.volume = this;
  options.pureResultsAvailable = reader_.catalogNodeCount() != 0;
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  plainView_ = false;
  VolumeResetView(*this, loadOption, options);
  if (device) Views().RunGuarded(*device, [this] {
      ReadVolumePass();
      return 0;
    }, &progressWindow);
  FinishAssembly();
  return true;
}

void HfsVolume::ReadVolumePass() {
  counts_ = PassCounts();
  parentNodeCache_ = -1;
  journalRecord_.clear();
  if (reader_.extentsNodeSize() != 0 &&
      !ScanFile(reader_.extentsHandle(), reader_.extentsNodeSize(), reader_.extentsNodeSize(), kHfsSourceExtents))
    return;
  const uint32_t nodeSize = reader_.catalogNodeSize();
  if (nodeSize == 0) return;
  reader_.SetCatalogNodeCount(uint32_t(std::min<int64_t>(reader_.catalogHandle().logicalSize / nodeSize, UINT32_MAX)));
  if (!ScanFile(reader_.catalogHandle(), nodeSize, nodeSize, kHfsSourceCatalog)) return;
  if (journalRecord_.empty()) return;
  // Catalog leaves the journal holds, wherever they start on a 512-byte step.
  journal_ = std::make_unique<HfsFileHandle>();
  HfsHandleSource source;
  HfsHandleFromRecord(*journal_, reader_, source, false, nullptr, journalRecord_, 0);
  ScanFile(*journal_, nodeSize, kHfsJournalStep, kHfsSourceJournal);
  // Found runs of catalog nodes join here once the HFS+ scanner provides them.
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
    if (extents)
      ExtendMetadataHandle(record);
    else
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

bool HfsVolume::PassProgress(uint32_t source, uint64_t done, uint64_t total) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  total = std::max<uint64_t>(total, 1);
  char counts[48];
  std::snprintf(counts, sizeof counts, "...~# %llu/%llu", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
  std::u16string text(PhaseLabel(source));
  for (const char* c = counts; *c; ++c) text += char16_t(*c);
  const int32_t percent = int32_t(std::min<uint64_t>(done, total) * 100 / total);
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
