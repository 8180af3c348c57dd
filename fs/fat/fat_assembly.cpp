// The virtual file-system assembly of a FAT or exFAT volume: every
// directory of the tree read, then the directories that a scan of the
// clusters found and that the tree does not reach hung in: under "$Root"
// when their ".." names the root, else as lost top-level folders.
#include <algorithm>
#include <functional>
#include <vector>

#include "base/message_ids.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_tables_use.h"
#include "fs/fat/fat_volume.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_panel.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

// The path shown while the tree is read; longer ones are cut.
constexpr int32_t kProgressPathUnits = 259;
constexpr int32_t kNoPercent = -1;

bool Stopped(FatVolume& v) { return Views().ProgressAbort(v.progressWindow, false); }

void ShowPath(FatVolume& v, int32_t node) {
  char16_t path[kProgressPathUnits + 1] = {};
  VfsNodePath(v, node, path, true, kProgressPathUnits);
  ArgRecord a;
  a.ptr(path);
  Views().ProgressText(v.progressWindow, TextPtr("%W"), &a, kNoPercent);
}

// Reads every node from start on that is not read yet, new nodes included.
bool ReadAllFrom(FatVolume& v, int32_t start) {
  for (int32_t node = start; node < v.NodeCount(); ++node) {
    if ((v.Flags(node) & kVfsVirtual) || !(v.Flags(node) & kVfsNotLoaded)) continue;
    ShowPath(v, node);
    bool aborted = false;
    v.FatLoadDirNode(node, aborted);
    if (aborted || Stopped(v)) return false;
  }
  return true;
}

// The parent directory's first cluster, 0 for the root, -1 unknown.
int64_t ParentOf(const FatReader& r, const FatFoundDir& item) {
  if (item.parent >= 0 && !r.HasFixedRoot() && item.parent == int64_t(r.rootCluster)) return 0;
  return item.parent;
}

// The node of a found directory, made and read when the tree lacks it.
bool AttachOne(FatVolume& v, const FatFoundDir& item) {
  FatReader& r = v.fat;
  if (!r.HasFixedRoot() && item.cluster == r.rootCluster) return true;
  const int64_t parent = ParentOf(r, item);
  const int32_t key2 = parent < 0 ? -1 : int32_t(parent);
  if (VfsFindByKeyOrFirst(v, int32_t(item.cluster), key2) >= 0) return true;
  VfsNodeRequest q;
  q.key1 = int32_t(item.cluster);
  q.key2 = key2;
  q.code = kVfsCodePlaceholder | kFatCodeNoEntry | (item.parent < 0 ? kFatCodeNoParent : 0);
  q.flags = kVfsNotLoaded | kVfsFound;
  q.options = kVfsInsertAlwaysNew;
  const int32_t node = VfsAddNamedNode(v, q).node;
  if (node < 0) return true;
  if (parent == 0 && FatSettingsInForce().foundToRoot) VfsAttachChild(v, kVfsRootNode, node);
  return ReadAllFrom(v, node);
}

// A found directory after the found ancestors it names through "..", the
// farthest first, so that each lands below its parent when the parent's
// entries still list it.
bool AttachFound(FatVolume& v, FatFoundDir& start) {
  std::vector<const FatFoundDir*> chain;
  for (FatFoundDir* d = &start; d && !d->reached;) {
    d->reached = true;
    chain.push_back(d);
    const int64_t parent = ParentOf(v.fat, *d);
    d = parent > 0 ? v.foundDirs.Find(uint32_t(parent)) : nullptr;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!AttachOne(v, **it)) return false;
  return true;
}

// Lost directories become top-level folders of the volume.
void HangLostNodes(FatVolume& v) {
  for (int32_t node = kVfsRootNode + 1; node < v.NodeCount(); ++node) {
    if (v.Node(node).parent != -1 || (v.Flags(node) & kVfsVirtual)) continue;
    VfsAttachChild(v, kVfsVolumeNode, node);
  }
}

// What a FAT Search (or the full scan's FAT module, which works on the
// same state) or the exFAT scanner found on the device.
const FatFoundDirSource* FoundDirSource(const FatVolume& v) {
  if (!v.device) return nullptr;
  if (v.fat.IsExfat())
    return dynamic_cast<const FatFoundDirSource*>(ScanResults().FindModule(v.device, kExfatScanKind));
  return dynamic_cast<const FatFoundDirSource*>(v.device->fatScanState.get());
}

// Calls take with each found directory inside the volume's data area.
void ForFoundDirs(const FatVolume& v, const std::function<void(const FatFoundDirRecord&)>& take) {
  const FatFoundDirSource* source = FoundDirSource(v);
  const FatReader& r = v.fat;
  if (!source || r.clusterSize == 0 || r.highestCluster < 2) return;
  const int64_t end = r.dataPosition + int64_t((uint64_t(r.highestCluster) - 1) * r.clusterSize);
  source->FoundDirs(r.dataPosition, end, take);
}

bool HasFoundDirs(const FatVolume& v) {
  bool any = false;
  ForFoundDirs(v, [&](const FatFoundDirRecord&) { any = true; });
  return any;
}

// The found directories into the table: one that begins at the cluster its
// "." names with its parent, any other as the cluster holding it.
void ImportFoundDirs(FatVolume& v) {
  const FatReader& r = v.fat;
  ForFoundDirs(v, [&](const FatFoundDirRecord& d) {
    const uint64_t cluster = uint64_t(d.position - r.dataPosition) / r.clusterSize + 2;
    const bool atStart = (d.position - r.dataPosition) % int64_t(r.clusterSize) == 0;
    if (d.own >= 2 && atStart && uint64_t(d.own) == cluster)
      v.foundDirs.Add(uint32_t(cluster), d.parent);
    else
      v.foundDirs.Add(uint32_t(cluster), -1);
  });
}

bool ScanClusters(FatVolume& v) {
  if (v.foundDirs.scanDone) return true;
  return FatScanDirClusters(v.fat, v.foundDirs, [&](uint64_t cluster) {
    const int32_t percent = int32_t(cluster * 100 / (v.fat.HighestClusterOnDevice() + 1));
    ArgRecord a;
    a.u32(uint32_t(cluster)).i32(percent).i32(int32_t(v.foundDirs.Items().size()));
    Views().ProgressText(v.progressWindow, kMsgClusterProgress, &a, percent);
    return Stopped(v);
  });
}

// "&Advanced": the FAT copy that chains are read from, chosen in the
// tables dialog whatever the volume's mode.
void ChooseFatCopy(FatVolume& v, View* owner) {
  if (!v.device) return;
  if (FatTablesUseSettings(owner, *v.device, v.fat.highestCluster, true, v.fat.params))
    v.fat.FatReaderSelectFat(v.fat.params);
}

int32_t ScanKindOf(const FatVolume& v) { return v.fat.IsExfat() ? kExfatScanKind : kFatScanKind; }

// How far the device scan covers the volume's data area, where a scan of
// the volume looks.
ScanCoverage DataAreaCoverage(FatVolume& v) {
  const FatReader& r = v.fat;
  const uint64_t clusters = r.highestCluster >= 2 ? r.highestCluster - 1 : 0;
  const int64_t end = r.dataPosition + int64_t(clusters * r.clusterSize);
  ScanModule* module = v.device ? ScanResults().FindModule(v.device, ScanKindOf(v)) : nullptr;
  return VolumeScanCoverage(v, module, r.dataPosition, end, true);
}

FatFullScanText FullScanText(const ScanCoverage& c) {
  return c.wholeDevice ? FatFullScanText::kOtherResults
         : c.scanned   ? FatFullScanText::kContinueScan
                       : FatFullScanText::kFullVolumeScan;
}

// The device bytes already looked at for directories: the FAT Search's own
// range when no device scan has a FAT scanner, else the device scan's as far
// as it covered the volume's kind.
FatSearchedRange CoveredArea(FatVolume& v) {
  if (!v.fat.IsExfat() && !ScanResults().FindModule(v.device, kFatScanKind))
    if (const auto* search = dynamic_cast<const FatFoundDirSource*>(v.device->fatScanState.get())) {
      const FatSearchedRange range = search->SearchedRange();
      if (range.end > range.start) return range;
    }
  const ScanSummary s = ScanResults().Summary(v.device);
  if (!s.present || s.currentPosition <= s.startPosition ||
      !ScanResults().RangeCovered(v.device, 1u << ScanKindOf(v), s.startPosition, s.currentPosition))
    return {};
  return {s.startPosition, s.currentPosition};
}

// Without a cluster scan of its own the volume takes the search's reach as
// how far its clusters were looked at: the directories there came in with
// the import, and a later continued assembly goes on behind them.
void PositionFromCoverage(FatVolume& v) {
  const FatReader& r = v.fat;
  if (!v.device || r.clusterSize == 0 || r.highestCluster < 2) return;
  const FatSearchedRange area = CoveredArea(v);
  if (area.end <= area.start || area.start > r.dataPosition) return;
  constexpr uint64_t kFirstCluster = 2;
  const uint64_t reached =
      area.end <= r.dataPosition ? kFirstCluster : uint64_t(area.end - r.dataPosition) / r.clusterSize + kFirstCluster;
  v.foundDirs.scanPosition = std::min<uint64_t>(reached, r.highestCluster);
}

bool IsAssemblyChoice(FatAssemblyChoice c) {
  return c == FatAssemblyChoice::kContinue || c == FatAssemblyChoice::kRescan || c == FatAssemblyChoice::kQuick;
}

bool AttachAll(FatVolume& v) {
  auto& items = v.foundDirs.Items();
  // On FAT the directories whose parent is known first, so that lost
  // children end below their found parents.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < items.size(); ++i) {
      const bool withParent = items[i].parent >= 0;
      if (pass == 0 ? !withParent : withParent) continue;
      if (!AttachFound(v, items[i])) return false;
    }
  }
  return true;
}

}  // namespace

FatAssemblyChoices FatAssemblyOffer(FatVolume& v, uint32_t modeFlags) {
  FatAssemblyChoices c;
  const FatFoundDirTable& t = v.foundDirs;
  const bool resumable = (t.scanPosition > 2 && !t.scanDone) || (t.scanDone && !t.assembled);
  c.enabled[int(FatAssemblyChoice::kContinue)] = resumable;
  // Rescanning is All Found's, asked for by the user.
  c.enabled[int(FatAssemblyChoice::kRescan)] = (modeFlags & kAssembleAllFound) && !(modeFlags & kAssembleUpdate);
  c.enabled[int(FatAssemblyChoice::kQuick)] = true;
  // What a scan found is taken in by default; All Found rescans the
  // clusters only when nothing was found.
  c.foundResults = HasFoundDirs(v);
  if (t.scanDone && !t.assembled)
    c.preset = FatAssemblyChoice::kContinue;
  else if (c.foundResults)
    c.preset = FatAssemblyChoice::kQuick;
  else if (resumable)
    c.preset = FatAssemblyChoice::kContinue;
  else
    c.preset = (modeFlags & kAssembleAllFound) ? FatAssemblyChoice::kRescan : FatAssemblyChoice::kQuick;
  // All Found also offers a scan of the volume on the device, and asked it
  // is the default when nothing was found or is left to go on with; an
  // unattended assembly never opens a scan.
  if (modeFlags & kAssembleAllFound) {
    c.enabled[int(FatAssemblyChoice::kFullScan)] = true;
    c.fullScanText = FullScanText(DataAreaCoverage(v));
    if (!(modeFlags & kAssembleUpdate) && !c.foundResults && !resumable) c.preset = FatAssemblyChoice::kFullScan;
  }
  return c;
}

void FatPostFullScan(FatVolume& v) {
  if (!v.device) return;
  const ScanCoverage c = DataAreaCoverage(v);
  ScanRequest request;
  request.device = v.device;
  request.kindMask = 1u << ScanKindOf(v);
  request.command = kCmdAllFound;
  // Other results or a scan to go on with: the device's scan, over the whole
  // device for the others; else a new scan of this volume.
  if (c.wholeDevice || c.scanned) {
    request.kind = c.scanned ? kScanRequestContinue : kScanRequestOtherResults;
  } else {
    request.kind = kScanRequestVolume;
    request.volume = &v;
  }
  request.start = c.start;  // the whole device when there are other results
  request.end = c.end;
  ScanResults().PostOpenObject(request);
}

bool FatAssembleVfs(FatVolume& v, FatAssemblyChoice choice) {
  if (!IsAssemblyChoice(choice)) return false;
  FatFoundDirTable& t = v.foundDirs;
  if (choice == FatAssemblyChoice::kQuick) t.Clear();
  if (choice == FatAssemblyChoice::kRescan) {
    t.Clear();
    t.scanPosition = 2;
  }
  if (choice == FatAssemblyChoice::kQuick || choice == FatAssemblyChoice::kRescan) ImportFoundDirs(v);
  if (choice == FatAssemblyChoice::kQuick) PositionFromCoverage(v);
  if (v.NodeCount() <= kVfsFixedNodes)
    for (FatFoundDir& d : t.Items()) d.reached = false;
  const bool busy = VfsSetBusyMode(v, true);
  bool done = choice == FatAssemblyChoice::kQuick || ScanClusters(v);
  done = done && ReadAllFrom(v, kVfsRootNode) && AttachAll(v);
  HangLostNodes(v);
  if (busy) VfsSetBusyMode(v, false);
  if (done) {
    t.assembled = true;
    v.vfsAssembled = 1;
    v.loadOption = 0;  // the view is the virtual file system now
  }
  VfsNoteChange(v, kVfsVolumeNode, -1, true, true, false);
  return done;
}

bool FatVolume::VolumeAssembleVfs(View* view, uint32_t modeFlags) {
  FatAssemblyChoice choice = FatAssemblyChoice::kCancel;
  for (;;) {
    const FatAssemblyChoices offer = FatAssemblyOffer(*this, modeFlags);
    // An update takes the preset unasked.
    choice = (modeFlags & kAssembleUpdate) ? offer.preset : FatAsk().AssemblyQuestion(view, offer);
    if (choice != FatAssemblyChoice::kAdvanced) break;
    ChooseFatCopy(*this, view);
  }
  if (choice == FatAssemblyChoice::kCancel) return false;
  if (choice == FatAssemblyChoice::kFullScan) {
    FatPostFullScan(*this);
    return false;
  }
  fat.FatReaderInvalidateCache();
  if (!device) return FatAssembleVfs(*this, choice);
  return Views().RunGuarded(*device, [&] { return int32_t(FatAssembleVfs(*this, choice)); }, &progressWindow) != 0;
}

}  // namespace zova
