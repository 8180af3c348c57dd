/*
 * Works out which part of a volume an operation may act on: a set of scope bits, the chosen scope
 * and the item it starts from. A ScopeWalk serves one call, and its steps depend on the order in
 * Run, since later ones can overwrite or withdraw what earlier ones offered. VolumePrepareScope
 * carries the choice into RecoveryOptions and fails on zero flags. VolumePrepareSearch first
 * brings the display masks in line with what the volume holds, then asks for a scope in search
 * mode.
 */
#include "volume/display_flags.h"
#include "volume/fs_volume.h"
#include "volume/item_filter.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr uint32_t kFoundGroups = kVfsGroupFound | kVfsGroupFoundRemoved;
constexpr uint32_t kFoundStates = kDisplayFoundGroup | kDisplayFoundRemovedGroup;

// The scope's choice as the steps make kinds available.
class ScopeWalk {
 public:
  ScopeWalk(VolumePanel& volume, FilePanel* panel, bool markedOnly, int32_t kind, bool restoreKind, bool search)
      : v_(volume), p_(panel), markedOnly_(markedOnly), restore_(restoreKind), search_(search) {
    c_.kind = kind;
    // The volume's bit is set from the start, so kScopeVolume passes the last check in Run even
    // when no step finds anything narrower.
    c_.flags = ScopeBit(kScopeVolume);
    tree_ = Views().FindPanel(volume, nullptr, kPanelKindDirTree, false, true);
    list_ = Views().FindPanel(volume, panel, 0, false, false);
    c_.resultPanel = list_;
  }

  ScopeChoice Run() {
    ListFolder();
    if (c_.kind == kScopeVolume || c_.kind == kScopeMarkedFolder) {
      if (markedOnly_) MarkedItem();
      else if (search_) SearchFolder();
      else CurrentItem();
    }
    if (list_) ListCurrent();
    if (!search_ && (!restore_ || c_.kind == kScopeListItems) && !listItemsTaken_ && list_) ListItems();
    // Zero flags mean that the chosen kind was not offered or was withdrawn. A restored
    // kScopeMarkedFolder that no step offered ends this way even if other scopes were available.
    if (!(c_.flags & ScopeBit(c_.kind))) c_.flags = 0;
    return c_;
  }

 private:
  VfsItemId ListNode() const { return {list_->PanelCurrentItem(), kNodeItself}; }
  bool ListShowsFolder() const { return list_ && !list_->searchMode; }

  // Must be called before Offer for the same kind, because Offer stores the item only when its
  // kind is already the chosen one. The kind stays as it is in a search, with a restored kind, or
  // when the list panel found is not the panel passed in.
  void MayBecome(int32_t kind) {
    if (search_ || restore_ || list_ != p_) return;
    if (kind == kScopeMarkedFolder && !(c_.kind == kScopeVolume || p_ == tree_)) return;
    c_.kind = kind;
  }
  void Offer(int32_t kind, VfsItemId item) {
    c_.flags |= ScopeBit(kind);
    if (c_.kind == kind) c_.item = item;
  }
  void Withdraw(int32_t kind) { c_.flags &= ~ScopeBit(kind); }

  void ListFolder() {
    if (ListShowsFolder() && (!markedOnly_ || VfsNodeMarkKind(v_, list_->PanelCurrentItem()) > 0))
      Offer(kScopeListFolder, ListNode());
  }

  void MarkedItem() {
    const int32_t h = restore_ || !ListShowsFolder() ? -1 : list_->PanelCurrentItem();
    int32_t state = 0;
    if (!tree_) {
      state = h == -1 ? 0 : VfsNodeMarkKind(v_, h);
      if (state <= 0) return;
    }
    single_ = tree_ ? VfsSingleMarkedItem(v_, false, kVfsVolumeNode, h)
                    : VfsSingleMarkedItem(v_, state == kVfsWhollyMarked, h, h);
    // Without a tree panel the lookup above used the same arguments that ListCurrent would pass,
    // so its result can be reused there. With a tree it started at the volume node and cannot.
    haveSingle_ = !tree_;
    VfsItemId i = single_.item;
    if (!VfsItemIsValid(v_, i)) return;
    if (single_.reached && VfsItemIsNode(i) && i.node == h) {
      if (search_ || single_.folderOrLink) {
        MayBecome(kScopeListFolder);
        Offer(kScopeListFolder, i);
      } else {
        Withdraw(kScopeListFolder);
        MayBecome(kScopeListItems);
        Offer(kScopeListItems, i);
        listItemsTaken_ = true;
      }
      return;
    }
    if (search_ && !VfsItemIsNode(i)) return;
    Withdraw(kScopeListFolder);
    MayBecome(kScopeCurrentFolder);
    Offer(kScopeCurrentFolder, i);
    if (tree_ && VfsItemIsNode(i)) {
      // The marked folder may itself narrow to one item further down. That deeper item replaces it
      // for the steps below, so kScopeMarkedFolder can start deeper than the kScopeCurrentFolder
      // just offered.
      const VfsSingleMark below = VfsSingleMarkedItem(v_, false, i.node, -1);
      if (VfsItemIsValid(v_, below.item)) i = below.item;
    }
    if (VfsItemMarkKind(v_, i) == kVfsWhollyMarked) {
      MayBecome(kScopeMarkedFolder);
      Offer(kScopeMarkedFolder, i);
    }
    if (c_.kind == kScopeVolume || c_.kind == kScopeMarkedFolder) c_.item = i;
  }

  // Writes the choice directly, because MayBecome refuses to change the kind in a search. The item
  // is stored even when a restored kind stays in force.
  void SearchFolder() {
    if (tree_ || !ListShowsFolder()) return;
    c_.flags |= ScopeBit(kScopeListFolder);
    if (!restore_) c_.kind = kScopeListFolder;
    c_.item = ListNode();
  }

  void CurrentItem() {
    if (!p_ || p_->currentState != kPanelItemCurrent || !VfsItemIsValid(v_, p_->currentItem)) return;
    const int32_t kind = p_ == list_ ? kScopeCurrentFolder : kScopeMarkedFolder;
    c_.flags |= ScopeBit(kind);
    if (!restore_) c_.kind = kind;
    c_.item = p_->currentItem;
  }

  // Runs after the mark steps, so if kScopeCurrentFolder is already chosen, the list's own current
  // item replaces the item they stored. Only when that item does not qualify does the single mark
  // below the listed folder stand in, and not if that mark is the folder itself.
  void ListCurrent() {
    const VfsItemId current = list_->currentItem;
    if (list_->currentState == kPanelItemCurrent && VfsItemIsValid(v_, current) &&
        (!markedOnly_ || VfsItemMarkKind(v_, current) > 0)) {
      if (!search_ || VfsItemIsNode(current)) Offer(kScopeCurrentFolder, current);
      return;
    }
    if (!markedOnly_ || list_->searchMode) return;
    const int32_t g = list_->PanelCurrentItem();
    const int32_t state = VfsNodeMarkKind(v_, g);
    if (state <= 0) return;
    const VfsSingleMark below = haveSingle_ ? single_ : VfsSingleMarkedItem(v_, state == kVfsWhollyMarked, g, g);
    const VfsItemId i = below.item;
    if (!(VfsItemIsNode(i) && i.node == g) && (!search_ || VfsItemIsNode(i))) Offer(kScopeCurrentFolder, i);
  }

  void ListItems() {
    if (markedOnly_ && list_->PanelItemKind(0) <= 0) return;
    bool found = false;
    // One plain entry is enough, so the walk stops at the first that is in range, not linked and,
    // if asked, marked. The item offered is the folder, not the entry found.
    list_->PanelForEachItem([&](VfsItemId item) {
      if (VfsItemIsNode(item) || !VfsEntryInRange(v_, item.node, item.entry)) return true;
      if (v_.Row(item.node).entries.At(item.entry).word & kVfsEntryLinked) return true;
      if (markedOnly_ && VfsItemMarkKind(v_, item) <= 0) return true;
      found = true;
      return false;
    });
    if (found) Offer(kScopeListItems, ListNode());
  }

  VolumePanel& v_;
  FilePanel* p_;
  FilePanel* tree_ = nullptr;
  FilePanel* list_ = nullptr;
  bool markedOnly_;
  bool restore_;
  bool search_;
  bool listItemsTaken_ = false;
  bool haveSingle_ = false;
  VfsSingleMark single_;
  ScopeChoice c_;
};

}  // namespace

ScopeChoice VolumeScopeFlags(VolumePanel& volume, FilePanel* panel, bool markedOnly, int32_t kind, bool restoreKind,
                             bool search) {
  return ScopeWalk(volume, panel, markedOnly, kind, restoreKind, search).Run();
}

bool VolumePrepareScope(VolumePanel& volume, RecoveryOptions& options, FilePanel* panel, bool search,
                        bool markedOnly, bool restoreKind, int32_t kind) {
  if (markedOnly)
    options.selection |= kStateMaskMarkedOnly;
  else
    options.selection &= ~kStateMaskMarkedOnly;
  options.scope = kind;
  const ScopeChoice choice = VolumeScopeFlags(volume, panel, markedOnly, kind, restoreKind, search);
  // On failure the marked-only bit and options.scope have already been changed, while the source
  // item, panels and available scopes keep their former values.
  if (choice.flags == 0) return false;
  options.sourceItem = choice.item;
  options.resultPanel = choice.resultPanel;
  options.scope = restoreKind ? kind : choice.kind;
  options.scopesAvailable = choice.flags;
  options.panel = panel;
  return true;
}

bool VolumePrepareSearch(VolumePanel& volume, FilePanel* panel) {
  if (VfsIsBusy(volume)) return false;
  RecoveryOptions& o = volume.options;
  o.valid = 0;
  if (volume.NodeCount() > 0 && (volume.Flags(kVfsVolumeNode) & kFoundGroups)) {
    o.present |= kDisplayFoundGroup;
    if (o.present & kDisplayRemovedGroup) o.present |= kDisplayFoundRemovedGroup;
  } else {
    o.selection &= ~kFoundStates;
    o.present &= ~kFoundStates;
  }
  const bool rawHung = volume.InRange(kVfsRawNode) && volume.Node(kVfsRawNode).parent != -1;
  o.present = rawHung ? (o.present | kStateMaskRawClasses) : (o.present & ~kStateMaskRawClasses);
  o.present = volume.rawCoverageKnown ? (o.present | kStateMaskVerdictFilter) : (o.present & ~kStateMaskVerdictFilter);
  // The marked-only wish counts only while something is marked; VolumePrepareScope writes the
  // outcome back into the selection, so a stale bit is cleared there.
  const bool markedOnly = (o.selection & kStateMaskMarkedOnly) && VfsNodeMarkKind(volume, kVfsVolumeNode) > 0;
  if (!VolumePrepareScope(volume, o, panel, true, markedOnly, false, kScopeVolume)) return false;
  o.directoryWalk = 1;
  o.nameFilter = o.nameMasks;
  o.fileRef = nullptr;
  o.openMode = 0;
  o.readMode = 0;
  o.skipDestinationCheck = 0;
  o.volume = dynamic_cast<FsVolume*>(&volume);
  o.excludedHook = nullptr;
  return true;
}

}  // namespace zova
