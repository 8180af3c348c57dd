/*
 * Records which file or directory owns which clusters of a volume. A build walks the nodes of the
 * view's tree in order, numbers the nodes and their entries, opens each wanted item and enters the
 * runs of its streams into the view's interval list. The options are read from the view when the
 * build starts, so a caller stores them there first; the dialog path does so before it creates the
 * map. Numbers are given up front when the tree is already loaded, or during the walk when nodes
 * are expanded on demand.
 */
#include "volume/cluster_map.h"

#include <algorithm>

#include "base/format.h"
#include "base/message_ids.h"
#include "volume/cluster_map_hooks.h"
#include "volume/file_ref.h"
#include "volume/vfs_content.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr int32_t kProgressUnits = 256;
constexpr int32_t kFirstMapNode = kVfsRootNode;  // the fixed nodes below own nothing
constexpr uint32_t kRawKindShift = 28;
constexpr uint32_t kRawKindBits = 7;

ClusterMapHooks g_neutral;
ClusterMapHooks* g_hooks = &g_neutral;

uint32_t StateBit(bool removed, bool found) {
  if (removed && found) return kCategoryFoundRemoved;
  if (found) return kCategoryFound;
  return removed ? kCategoryRemoved : kCategoryNormal;
}

enum class Qualifies { kNo, kLoaded, kMustLoad };

class MapBuild {
 public:
  MapBuild(FsView& view, IntervalList& map) : view_(view), map_(map), options_(FsViewMapOptions(view)) {
    const uint32_t c = uint32_t(options_.categories);
    // Category bit n selects the node flag kVfsGroupNormal << n; categories of 5 therefore select
    // shifts 0 and 2.
    for (uint32_t bit = 0; bit < 4; ++bit)
      if (c & (1u << bit)) nodeMask_ |= kVfsGroupNormal << bit;
    signatures_ = (c & kCategorySignatures) != 0;
    markedOnly_ = (c & kCategoryMarkedOnly) != 0;
    // Nodes are then loaded only as the walk reaches them, so entry counts are not known and
    // numbers cannot be given in advance.
    deferred_ = view.loadOption && !(view.Flags(kVfsVolumeNode) & kVfsEmpty);
  }

  ClusterMapCounts Run() {
    const int32_t nodes = view_.NodeCount();
    view_.itemNumbers.Clear();
    if (nodes > 0) view_.itemNumbers.Set(nodes - 1, 0);
    if (view_.progressWindow) {
      Views().ProgressText(view_.progressWindow, kMsgBuildingMap, nullptr, 0);
      Views().ProgressAllowAbort(view_.progressWindow);
    }
    if (!deferred_) NumberFirst();
    // The count is read again each time, because expanding a node may add more.
    for (int32_t n = 0; n < view_.NodeCount() && !counts_.aborted; ++n) WalkNode(n);
    return counts_;
  }

 private:
  bool IsRawNode(int32_t n) const { return view_.Node(n).key1 == kVfsKindRawType; }

  Qualifies NodeQualifies(int32_t n) const {
    if (view_.Node(n).parent == -1 || (view_.Flags(n) & kVfsDetached)) return Qualifies::kNo;
    if (IsRawNode(n) && !signatures_) return Qualifies::kNo;
    if (markedOnly_ && VfsNodeMarkKind(view_, n) <= 0) return Qualifies::kNo;
    if (!deferred_ || VfsNodeHasContent(view_, n)) return Qualifies::kLoaded;
    return (view_.Flags(n) & (kVfsRemoved | kVfsFound)) ? Qualifies::kNo : Qualifies::kMustLoad;
  }

  bool WalksEntries(int32_t n) const {
    if (!view_.Row(n).entries.Exists()) return false;
    return deferred_ || (view_.Flags(n) & nodeMask_) || (signatures_ && IsRawNode(n));
  }

  // A node takes one number and its entries the next ones: with 3 entries under node 0, these get
  // 1 to 3 and node 1 gets 4. A node that does not qualify still uses up its own number.
  void NumberFirst() {
    int64_t number = 0;
    for (int32_t n = 0; n < view_.NodeCount(); ++n) {
      view_.itemNumbers.Set(n, number);
      number += 1;
      if (view_.Row(n).entries.Exists() && NodeQualifies(n) != Qualifies::kNo) number += view_.Row(n).entries.Count();
    }
    total_ = number;
  }

  void WalkNode(int32_t n) {
    if (deferred_) view_.itemNumbers.Set(n, running_++);
    const Qualifies q = NodeQualifies(n);
    if (q == Qualifies::kNo) return;
    if (q == Qualifies::kMustLoad && !Expand(n)) return;
    const int64_t base = view_.itemNumbers.At(n);
    if (NodeIsItem(n)) MapItem({n, kNodeItself}, base);
    if (!WalksEntries(n)) return;
    const int32_t count = view_.Row(n).entries.Count();
    // Reserves numbers for all entries, wanted or not, so that base + 1 + e holds. A node numbered
    // 10 with 5 entries leaves 16 for the next node.
    if (deferred_) running_ += count;
    for (int32_t e = 0; e < count && !counts_.aborted; ++e)
      if (EntryIsItem(n, e)) MapItem({n, e}, base + 1 + e);
  }

  bool Expand(int32_t n) {
    bool aborted = false;
    view_.FsViewExpandNode(n, 0, aborted, false, true);
    // Makes the next Tick report at once instead of after up to 256 more steps.
    work_ = kProgressUnits;
    if (aborted) counts_.aborted = true;
    return !aborted;
  }

  bool NodeIsItem(int32_t n) const {
    if (!options_.fsStructures || n < kFirstMapNode || IsRawNode(n)) return false;
    return (ClusterMapNodeState(view_, n) & uint32_t(options_.categories)) != 0;
  }

  bool EntryIsItem(int32_t n, int32_t e) const {
    const VfsListEntry& entry = view_.Row(n).entries.At(e);
    // In a wholly marked node the entries need no mark of their own.
    if (markedOnly_ && VfsNodeMarkKind(view_, n) != kVfsWhollyMarked && !(entry.word & kVfsEntryMarked)) return false;
    if (IsRawNode(n)) {
      // The kind sits in bits 28 to 30 of the name: 0x30000012 gives 3.
      const uint32_t kind = (entry.name >> kRawKindShift) & kRawKindBits;
      // Kinds 1 to 5 use the category bits directly above kCategoryMarkedOnly; 0, 6 and 7 are not
      // mapped.
      return kind >= 1 && kind <= 5 && (uint32_t(options_.categories) & (kCategoryMarkedOnly << kind));
    }
    return (ClusterMapEntryState(view_, n, e) & uint32_t(options_.categories)) != 0;
  }

  void MapItem(VfsItemId item, int64_t number) {
    FileRef file;
    int32_t room = 0;
    number_ = number;
    Tick();
    if (!view_.FsViewItemInfo(item, nullptr, room, 0, &file, 0)) return;
    if (VfsItemIsNode(item))
      ++counts_.directories;
    else
      ++counts_.files;
    // Each stream gets the first-run flag afresh; the stream opened with the item is mapped before
    // an alternate one is looked up.
    do MapStream(file, number | kOwnerFirstRun);
    while (!counts_.aborted && options_.altStreams && view_.FsViewNextStream(item, 0, file, 0));
    FileRefClose(file);
  }

  void MapStream(FileRef& file, int64_t owner) {
    if (!file.reader) return;
    ReaderRun run;
    // The run is reset each round so that no field survives from the one before.
    for (int32_t i = 0; file.reader->FsReaderGetRun(file.handle, i, run) && !counts_.aborted; ++i, run = ReaderRun()) {
      Tick();
      if (run.skip || run.devPos < 0 || run.length <= 0) continue;
      if (!ClusterMapEnterRun(view_, map_, run.devPos, run.length, owner)) continue;
      ++counts_.fragments;
      // Dropped only after a run was entered, so skipped runs do not use up the flag.
      owner &= ~kOwnerFirstRun;
    }
  }

  void Tick() {
    if (++work_ < kProgressUnits || !view_.progressWindow) return;
    work_ = 0;
    const int32_t percent = Percent(deferred_ ? running_ : number_);
    ArgRecord a;
    a.u32(uint32_t(percent)).u32(uint32_t(counts_.directories)).u64(uint64_t(counts_.files));
    a.u64(uint64_t(counts_.fragments));
    Views().ProgressText(view_.progressWindow, kMsgBuildProgress, &a, percent);
    if (Views().ProgressAbort(view_.progressWindow, true)) counts_.aborted = true;
  }

  int32_t Percent(int64_t at) const {
    // Taking the larger value as total keeps the result at 100 or less; a total of 0 gives 0
    // without a division.
    const int64_t total = std::max(total_, at);
    return total > 0 ? int32_t(at * 100 / total) : 0;
  }

  FsView& view_;
  IntervalList& map_;
  ClusterMapOptions options_;
  uint32_t nodeMask_ = 0;
  bool signatures_ = false;
  bool markedOnly_ = false;
  bool deferred_ = false;
  int64_t running_ = 0;  // the next number under deferred numbering
  int64_t number_ = 0;   // of the item being mapped
  int64_t total_ = 0;
  int32_t work_ = 0;
  ClusterMapCounts counts_;
};

}  // namespace

ClusterMapHooks& MapHooks() { return *g_hooks; }

// The object is kept by pointer and must outlive its use; null brings back the neutral hooks.
void SetClusterMapHooks(ClusterMapHooks* hooks) { g_hooks = hooks ? hooks : &g_neutral; }

ClusterMapOptions FsViewMapOptions(const FsView& view) {
  return ClusterMapOptions{view.mapUseVirtualFs, view.mapFsStructures, view.mapAltStreams, view.mapMftFast,
                           view.mapCategories};
}

void FsViewSetMapOptions(FsView& view, const ClusterMapOptions& options) {
  view.mapUseVirtualFs = options.useVirtualFs;
  view.mapFsStructures = options.fsStructures;
  view.mapAltStreams = options.altStreams;
  view.mapMftFast = options.mftFast;
  view.mapCategories = options.categories;
}

uint32_t ClusterMapNodeState(const VfsTree& tree, int32_t node) {
  return StateBit(VfsNodeIsRemoved(tree, node), (tree.Flags(node) & kVfsFound) != 0);
}

uint32_t ClusterMapEntryState(const VfsTree& tree, int32_t node, int32_t entry) {
  const uint32_t word = tree.Row(node).entries.At(entry).word;
  return StateBit(VfsItemIsRemoved(tree, {node, entry}), (word & kVfsEntryFound) != 0);
}

bool ClusterMapEnterRun(const FsView& view, IntervalList& map, int64_t position, int64_t length, int64_t owner) {
  const int64_t size = view.clusterSize;
  if (size <= 0 || length <= 0) return false;
  const int64_t area = view.clusterAreaStart;
  if (position < area) {
    // Only the part inside the cluster area counts: with the area at 1000, a run at 900 of length
    // 700 becomes one at 1000 of length 600.
    if (length <= area - position) return false;
    length -= area - position;
    position = area;
  }
  const int64_t rel = position - area;
  const int64_t inside = rel % size;
  // A run that starts inside a cluster counts every cluster it touches.
  const int64_t count = (inside + length + size - 1) / size;
  // With clusters of 512 and firstCluster 2, an offset of 600 lies 88 into cluster 3; 500 bytes
  // from there give (88 + 500 + 511) / 512 = 2 clusters.
  map.IntervalListInsert(rel / size + view.firstCluster, count, owner);
  return true;
}

ClusterMapCounts FsViewBuildClusterMap(FsView& view) {
  if (!view.clusterMap) return ClusterMapCounts{};
  return MapBuild(view, *view.clusterMap).Run();
}

uint32_t ClusterMapAvailableCategories(const FsView& view) {
  if (view.NodeCount() == 0) return 0;
  const uint32_t flags = view.Flags(kVfsVolumeNode);
  uint32_t available = 0;
  if (!(flags & kVfsEmpty) || (flags & kVfsGroupNormal)) available |= kCategoryNormal;
  if ((view.loadOption && view.removedView) || (flags & kVfsGroupRemoved)) available |= kCategoryRemoved;
  if (flags & kVfsGroupFound) available |= kCategoryFound;
  if (flags & kVfsGroupFoundRemoved) available |= kCategoryFoundRemoved;
  if (view.NodeCount() > kVfsRawNode && view.Node(kVfsRawNode).parent != -1 &&
      !(view.Flags(kVfsRawNode) & kVfsDetached))
    available |= kCategorySignatures;
  return available;
}

void ClusterMapPresetCategories(const FsView& view, ClusterMapOptions& options) {
  const uint32_t available = ClusterMapAvailableCategories(view);
  // One available category is enough to keep the caller's choice; otherwise the first available in
  // the order below replaces all of it, the marked-only bit included.
  if (uint32_t(options.categories) & available) return;
  for (uint32_t bit : {kCategoryNormal, kCategoryFound, kCategoryRemoved, kCategoryFoundRemoved}) {
    if (available & bit) {
      options.categories = int32_t(bit);
      return;
    }
  }
  options.categories = int32_t(available);
}

bool FsViewClusterMapDialog(FsView& view, void* owner, bool allowFast, ClusterMapOptions& options, int32_t fastMask) {
  // The dialog works on a copy, so a cancelled one leaves the caller's options as they were.
  ClusterMapOptions asked = options;
  ClusterMapPresetCategories(view, asked);
  if (!MapHooks().ClusterMapDialog(view, owner, allowFast, asked, fastMask)) return false;
  options = asked;
  return true;
}

bool FsView::VolumeBuildClusterMap(View* owner, uint16_t command) {
  ClusterMapOptions options = FsViewMapOptions(*this);
  if (!FsViewClusterMapDialog(*this, owner, false, options, 0)) return false;
  FsViewSetMapOptions(*this, options);
  FsViewCreateClusterMap(*this);
  if (command) Views().PostCommand(command, 0);
  return true;
}

ClusterMapCounts FsViewCreateClusterMap(FsView& view) {
  FsViewFreeClusterMap(view, true);
  view.clusterMap = IntervalList::Create();
  if (!view.clusterMap) return ClusterMapCounts{};
  ClusterMapCounts counts;
  // Holds until a build delivers its own counts, so a refused busy mode is reported as aborted.
  counts.aborted = true;
  if (VfsSetBusyMode(view, true)) {
    // The destructors of this and Restore end busy mode and deep reading even when an exception
    // passes through.
    struct LeaveBusy {
      FsView& v;
      ~LeaveBusy() { VfsSetBusyMode(v, false); }
    } leave{view};
    const auto build = [&] {
      view.VfsSetDeepRead(1);
      struct Restore {
        FsView& v;
        ~Restore() { v.VfsSetDeepRead(0); }
      } restore{view};
      counts = FsViewBuildClusterMap(view);
      return int32_t(0);
    };
    if (view.device)
      Views().RunGuarded(*view.device, build, &view.progressWindow);
    else
      build();
  }
  // Also reached after an abort; the runs entered so far stay in the map.
  view.mapBuilt = 1;
  MapHooks().MapChanged(view);
  return counts;
}

}  // namespace zova
