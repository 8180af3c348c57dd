#include "volume/raw_folder.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "partition/partition_settings.h"
#include "volume/display_flags.h"
#include "volume/interval_list.h"
#include "volume/panel_commands.h"
#include "volume/reader.h"
#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_name_store.h"
#include "volume/volume_panel.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr size_t kNameMax = 63;
constexpr int32_t kRawSpecialGroup = 116;
constexpr uint32_t kCategoryFlags = kVfsVirtual;
constexpr uint32_t kLinkedTypeFlags = kVfsVirtual | kVfsDetached;
// The progress text and the abort question every so many files.
constexpr int64_t kProgressStep = 512;
// A type's caption keeps this much room before its extension label is added.
constexpr int32_t kLabelRoom = 16;

// A category's name as a folder name: no full stops, slashes, colons or
// backslashes.
std::u16string FolderName(std::u16string name) {
  if (name.size() > kNameMax) name.resize(kNameMax);
  for (char16_t& c : name)
    if (c == u'.' || c == u'/' || c == u':' || c == u'\\') c = u'_';
  return name;
}

int32_t TypeNode(VolumePanel& volume, int32_t type, const std::u16string& text, int32_t parent, uint32_t flags) {
  int32_t node = -1;
  for (int32_t n : VfsListNodesByKey(volume, volume.MainKeyIndex(), kVfsKindRawType, type, -1, 0)) {
    node = n;
    break;
  }
  if (node < 0) {
    VfsName name;
    name.chars = text.c_str();
    name.length = uint8_t(std::min(text.size(), kNameMax));
    node = VfsAddNodeSimple(volume, kVfsKindRawType, type, flags, &name);
  }
  if (node >= 0 && volume.Node(node).parent < 0) VfsAttachChild(volume, parent, node);
  return node;
}

constexpr uint32_t kLinkedClass = 5;

uint32_t ClassOf(int32_t status) {
  if (status > 0) return 2;
  if (status == -1) return 3;
  if (status == -2) return 4;
  return 1;
}

void SetCountCaption(VolumePanel& volume, int32_t node, int64_t count, const RawTypeInfo* info) {
  char16_t text[kVfsCaptionUnits] = {};
  if (count > 0) {
    ArgRecord a;
    a.u64(uint64_t(count));
    int32_t n = FormatWide(text, "%l", a, kVfsCaptionUnits - 1);
    if (info && !info->label.empty() && n + kLabelRoom <= int32_t(kNameMax)) {
      const std::u16string label = u") (" + info->label;
      const int32_t take = std::min(int32_t(label.size()), int32_t(kNameMax) - n);
      std::copy_n(label.data(), take, text + n);
      text[n + take] = 0;
    }
  }
  VfsEntryListSetCaption(volume.Row(node).entries, text);
}

// Every raw-type node of a previous build emptied and taken out of its
// category, so that the build places it anew.
void ClearRawNodes(VolumePanel& volume) {
  for (int32_t n = 0; n < volume.NodeCount(); ++n) {
    if (n == kVfsRawNode || volume.Node(n).key1 != kVfsKindRawType) continue;
    VfsEntryListFree(volume.Row(n).entries);
    volume.Attr(n).flags &= ~kVfsGroups;
    const int32_t parent = volume.Node(n).parent;
    if (parent >= 0 && parent != kVfsRawNode) VfsDetachNode(volume, parent, n);
  }
  volume.Cache().ItemCacheClear();
}

class FolderBuild {
 public:
  explicit FolderBuild(VolumePanel& volume) : v_(volume), scan_(ScanResults()) {}

  int64_t Run(bool& aborted) {
    const std::vector<RawOrderRow> rows = scan_.RawDisplayOrder(v_.device);
    debug_ = PartSettings().expertMode;
    for (const RawOrderRow& row : rows)
      if (!row.group) total_ += std::max(0, scan_.FoundCount(v_.device, row.type));
    Views().ProgressAllowAbort(v_.progressWindow);
    bool special = false;
    for (const RawOrderRow& row : rows) {
      if (row.group) {
        CloseCategory();
        special = row.type == kRawSpecialGroup && !debug_;
        if (!special) category_ = TypeNode(v_, row.type, FolderName(row.name), kVfsRawNode, kCategoryFlags);
        if (category_ < 0) category_ = kVfsRawNode;
        continue;
      }
      if (special) continue;
      const RawTypeInfo info = scan_.RawType(v_.device, row.type);
      if (info.linked && (!debug_ || merged_.count(row.type))) continue;
      if (!AddType(row, info)) {
        aborted = true;
        CloseCategory();
        return listed_;
      }
    }
    CloseCategory();
    return listed_;
  }

 private:
  // False when the user stopped the build.
  bool AddType(const RawOrderRow& row, const RawTypeInfo& info) {
    const int32_t own = std::max(0, scan_.FoundCount(v_.device, row.type));
    const int32_t linked = debug_ ? RawLinkedType(scan_, v_.device, row.type) : 0;
    if (own == 0 && linked == 0) return true;
    if (linked) merged_.insert(linked);
    const int32_t node = TypeNode(v_, row.type, row.name, category_, info.linked ? kLinkedTypeFlags : kCategoryFlags);
    if (node < 0) return true;
    if (v_.Row(node).entries.Count() > 0) {
      categoryCount_ += v_.Row(node).entries.Count();
      return true;
    }
    const bool listed = info.linked ? AddLinkedEntries(node, row.type, 0) : AddOwnEntries(node, row.type);
    if (!listed || (linked && !AddLinkedEntries(node, linked, own))) {
      VfsEntryListFree(v_.Row(node).entries);
      v_.Attr(node).flags &= ~kVfsGroups;
      return false;
    }
    const int64_t added = v_.Row(node).entries.Count();
    SetCountCaption(v_, node, added, &info);
    listed_ += added;
    categoryCount_ += added;
    return true;
  }

  bool AddOwnEntries(int32_t node, int32_t type) {
    const RawListedFiles listing = scan_.RawListFiles(v_.device, type, [this](int64_t start, int64_t& limit) {
      if (done_++ % kProgressStep == 0 && Stopped()) return RawAdmit::kStop;
      if (!v_.rawFilter.on) return RawAdmit::kList;
      return VolumeRawClusterTest(v_, start, limit) ? RawAdmit::kList : RawAdmit::kSkip;
    });
    if (listing.stopped) return false;
    for (const RawListedEntry& f : listing.files) {
      const uint32_t word = f.end.size > 0 ? 0 : kRawEntryNoEnd;
      VfsEntryListAdd(v_, node, word, f.index, VfsNameRef(ClassOf(f.end.end) << kRawClassShift), VfsEntryCaption(),
                      nullptr);
    }
    return true;
  }

  // Every entry of a linked type, its values from base on: what the search
  // recorded, not files, so the filter does not narrow them.
  bool AddLinkedEntries(int32_t node, int32_t type, int32_t base) {
    const int32_t count = scan_.FoundCount(v_.device, type);
    for (int32_t j = 0; j < count; ++j) {
      if (done_++ % kProgressStep == 0 && Stopped()) return false;
      const uint32_t word = scan_.RawFileEnd(v_.device, type, j, 0).size > 0 ? 0 : kRawEntryNoEnd;
      VfsEntryListAdd(v_, node, word, base + j, VfsNameRef(kLinkedClass << kRawClassShift), VfsEntryCaption(),
                      nullptr);
    }
    return true;
  }

  bool Stopped() {
    const int64_t percent = total_ > 0 ? std::min<int64_t>(100, done_ * 100 / total_) : 0;
    Views().ProgressText(v_.progressWindow, kMsgRawTypesFolder, nullptr, int32_t(percent));
    return Views().ProgressAbort(v_.progressWindow, true);
  }

  void CloseCategory() {
    if (category_ != kVfsRawNode && category_ >= 0 && categoryCount_ != 0) {
      SetCountCaption(v_, category_, categoryCount_, nullptr);
      v_.Attr(category_).flags |= kVfsGroupFound;
    }
    category_ = kVfsRawNode;
    categoryCount_ = 0;
  }

  VolumePanel& v_;
  const DeviceScanResults& scan_;
  int32_t category_ = kVfsRawNode;
  int64_t categoryCount_ = 0;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t listed_ = 0;
  bool debug_ = false;
  std::set<int32_t> merged_;  // linked types listed with the type they are linked to
};

// The cluster of a device position in the view's numbering, and the bytes
// past its start; false before the cluster area or without a cluster size.
bool ClusterOf(const VolumePanel& volume, int64_t position, int64_t& cluster, int64_t& remainder) {
  if (volume.clusterSize <= 0 || position < volume.clusterAreaStart) return false;
  const int64_t offset = position - volume.clusterAreaStart;
  cluster = offset / volume.clusterSize + volume.firstCluster;
  remainder = offset % volume.clusterSize;
  return true;
}

// The byte position of the used interval after cluster c, or 0 when c lies
// inside one or none follows; inside tells which.
int64_t NextUsedStart(const VolumePanel& volume, const IntervalList& map, int64_t c, bool& inside) {
  const IntervalFind f = map.IntervalListFind(c);
  inside = f.filled && f.start <= c && c < f.start + f.length;
  if (inside || !f.filled || f.start <= c) return 0;
  return volume.clusterAreaStart + (f.start - volume.firstCluster) * int64_t(volume.clusterSize);
}

bool HasResultsToList(const VolumePanel& volume) {
  const ScanSummary s = ScanResults().Summary(volume.device);
  return s.present && s.processedBlocks > 0 && (s.foundItems > 0 || (s.moduleMask & kScanMaskRaw));
}

}  // namespace

int32_t RawLinkedType(const DeviceScanResults& scan, const DeviceObject* device, int32_t type) {
  const RawTypeInfo c = scan.RawType(device, type);
  if (!c.present || c.linked) return 0;
  const int32_t t = c.linkedType;
  if (t == type || t <= 0) return 0;
  const RawTypeInfo l = scan.RawType(device, t);
  return l.present && l.linked && l.hasEndData ? t : 0;
}

RawFilterRecord VolumeRawFilterDefaults(const VolumePanel& volume) {
  RawFilterRecord r;
  r.mode = int32_t(RawFilterMode::kMinimum);
  r.clusterAligned = 1;
  r.minCluster = volume.firstCluster;
  r.exclude = 1;
  r.truncate = 1;
  const ByteSpan extent = VfsReaderVolumeExtent(const_cast<VolumePanel&>(volume), false);
  if (extent.size > 0 && volume.clusterSize > 0 && volume.device &&
      extent.start + extent.size < DevSizeBytes(*volume.device)) {
    r.maxCluster = extent.size / volume.clusterSize;
    if (extent.size % volume.clusterSize == 0) --r.maxCluster;
  }
  return r;
}

bool VolumeRawClusterTest(const VolumePanel& volume, int64_t start, int64_t& limit) {
  const RawFilterRecord& f = volume.rawFilter.values;
  limit = 0;
  int64_t c = 0, remainder = 0;
  if (!ClusterOf(volume, std::max<int64_t>(start, 0), c, remainder)) return !f.clusterAligned;
  if (f.clusterAligned && remainder != 0) return false;
  if (c < f.minCluster || (f.maxCluster > 0 && c > f.maxCluster)) return false;
  const IntervalList* map = volume.rawFilter.clusterMap;
  if (!f.exclude || !map) return true;
  bool inside = false;
  const int64_t next = NextUsedStart(volume, *map, c, inside);
  if (inside) return false;
  if (f.truncate) limit = next;
  return true;
}

int64_t VolumeRawTruncateLimit(const VolumePanel& volume, int64_t start) {
  const RawResultFilter& f = volume.rawFilter;
  if (!f.on || !f.values.exclude || !f.values.truncate || !f.clusterMap) return 0;
  int64_t c = 0, remainder = 0;
  if (!ClusterOf(volume, start, c, remainder)) return 0;
  bool inside = false;
  return NextUsedStart(volume, *f.clusterMap, c, inside);
}

int64_t VolumeBuildRawFolder(VolumePanel& volume, bool& aborted) {
  aborted = false;
  if (!volume.device || !ScanResults().HasScanState(volume.device) || !volume.InRange(kVfsRawNode)) return 0;
  return FolderBuild(volume).Run(aborted);
}

RawFilterOutcome VolumeRawFilterRun(VolumePanel& volume, void* owner, bool ask) {
  if (VfsIsBusy(volume)) return RawFilterOutcome::kRefused;
  RawResultFilter& filter = volume.rawFilter;
  if (!ask) {
    filter.values.mode = int32_t(RawFilterMode::kAll);
    filter.on = false;
  } else {
    RawFilterRecord record = filter.values;
    if (!Views().RawFilterDialog(owner, record, VolumeRawFilterDefaults(volume))) return RawFilterOutcome::kRefused;
    filter.values = record;
    filter.on = record.mode != int32_t(RawFilterMode::kAll);
  }
  filter.clusterMap = nullptr;
  if (filter.on && (filter.values.exclude || filter.values.truncate)) {
    filter.clusterMap = volume.FsViewClusterMap();
    if (!filter.clusterMap) {
      Views().PostCommand(kCmdBuildClusterMap, kCmdFilterRawResults);
      return RawFilterOutcome::kRefused;
    }
  }
  VolumeStopSearch(volume, false, false);
  ClearRawNodes(volume);
  RawFilterOutcome outcome = RawFilterOutcome::kEmpty;
  if (HasResultsToList(volume) && VfsSetBusyMode(volume, true)) {
    bool aborted = false;
    try {
      Views().RunGuarded(
          *volume.device, [&] { return int32_t(VolumeBuildRawFolder(volume, aborted) > 0); }, &volume.progressWindow);
    } catch (...) {
      VfsSetBusyMode(volume, false);
      throw;
    }
    VfsSetBusyMode(volume, false);
    outcome = aborted ? RawFilterOutcome::kAborted : RawFilterOutcome::kComplete;
    volume.Attr(kVfsRawNode).flags = (volume.Attr(kVfsRawNode).flags | kVfsEmpty) & ~(kVfsNotLoaded | kVfsDetached);
    if (volume.InRange(kVfsRawSubNode))
      volume.Attr(kVfsRawSubNode).flags = (volume.Attr(kVfsRawSubNode).flags | kVfsNotLoaded) & ~kVfsEmpty;
    volume.structureChanged = 1;
    Views().Broadcast(volume, kNoticeStructure);
  }
  return outcome;
}

}  // namespace zova
