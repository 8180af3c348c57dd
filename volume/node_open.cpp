/*
 * Opens folders of the volume tree by reading their children on demand. VolumeOpenNodeIfValid
 * first lets VolumeVirtualNodeCommand deal with the program's own folders, then VolumeOpenNode
 * resolves aliases, enters busy mode and calls FsViewExpandNode, which runs LoadNode directly or
 * under a guarded runner. Success is judged by whether the node has content afterwards, not by the
 * result of the load.
 */
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/raw_folder.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/display_flags.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

bool IsFixedOrVirtual(const VfsTree& tree, int32_t node) {
  return node < kVfsRootNode || (tree.Flags(node) & kVfsVirtual);
}

// Leaves busy mode on every way out.
class BusyScope {
 public:
  // Remembers whether this object entered busy mode, so that a failed attempt does not end a busy
  // state held by someone else.
  explicit BusyScope(VfsTree& tree) : tree_(tree), entered_(VfsSetBusyMode(tree, true)) {}
  ~BusyScope() {
    if (entered_) VfsSetBusyMode(tree_, false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool entered() const { return entered_; }

 private:
  VfsTree& tree_;
  bool entered_;
};

// Restores the deep-read option also when an exception passes.
class DeepReadScope {
 public:
  DeepReadScope(VfsTree& tree, bool on) : tree_(tree), on_(on) {
    if (on_) tree_.VfsSetDeepRead(1);
  }
  ~DeepReadScope() {
    if (on_) tree_.VfsSetDeepRead(0);
  }
  DeepReadScope(const DeepReadScope&) = delete;
  DeepReadScope& operator=(const DeepReadScope&) = delete;

 private:
  VfsTree& tree_;
  bool on_;
};

// Reads the node's children; a local window (one the runner opened for the
// call) is asked with its question, the tree's own only peeked.
bool LoadNode(VolumePanel& volume, int32_t node, intptr_t argument, bool keepOption, Progress* local,
              bool& aborted) {
  if (IsFixedOrVirtual(volume, node)) return false;
  if (local) Views().ProgressAllowAbort(local);
  FsStatus status = kFsOk;
  {
    // The inner block ends deep reading before the status is looked at and the listing is cleared
    // or refreshed.
    DeepReadScope deep(volume, keepOption);
    volume.VolumeLoadChildren(node, argument, status);
  }
  // A read error only flags the node: the children that were read are still refreshed and kept,
  // and the result is true. An abort takes the other path and drops the partial listing.
  if (status == kFsAborted) aborted = true;
  else if (status != kFsOk) volume.Attr(node).flags |= kVfsReadError;
  if (local ? Views().ProgressAbort(local, true) : Views().ProgressAbort(volume.progressWindow, false))
    aborted = true;
  if (aborted) {
    VfsNodeClearListing(volume, node);
    return false;
  }
  VfsNodeRefresh(volume, node);
  volume.VolumeChildrenLoaded(node);
  return true;
}

}  // namespace

bool VolumePanel::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption,
                                   bool inlineCall) {
  aborted = false;
  // Busy mode is a precondition here, so a caller must enter it first, as VolumeOpenNode does with
  // BusyScope.
  if (!busyMode || !InRange(node) || IsFixedOrVirtual(*this, node)) return false;
  if (progressWindow && !inlineCall && Views().ProgressAbort(progressWindow, false)) {
    aborted = true;
    return false;
  }
  if (inlineCall || !device) return LoadNode(*this, node, argument, keepOption, nullptr, aborted);
  Progress* local = nullptr;
  // With a progress window already open the runner gets that one, and local stays null. Otherwise
  // the runner may fill local, which the lambda reads by reference when it is called, so LoadNode
  // sees the new window.
  Progress** slot = progressWindow ? &progressWindow : &local;
  return Views().RunGuarded(*device,
                            [&] { return int32_t(LoadNode(*this, node, argument, keepOption, local, aborted)); },
                            slot) != 0;
}

bool VolumeExpandFilled(VolumePanel& volume, int32_t node, bool& aborted) {
  aborted = false;
  if (!volume.InRange(node)) return false;
  VfsNodeRefresh(volume, node);
  return true;
}

bool VolumeOpenNode(VolumePanel& volume, int32_t node, intptr_t argument) {
  {
    // The update is confined to this block and so ends before any loading starts.
    VfsUpdate update(volume);
    node = VfsResolveAlias(volume, node);
  }
  if (!volume.InRange(node)) return false;
  if (VfsNodeHasContent(volume, node)) return true;
  if (IsFixedOrVirtual(volume, node) || VfsIsBusy(volume) || !Views().IdleAllowed()) return false;
  BusyScope busy(volume);
  if (!busy.entered()) return false;
  bool aborted = false;
  volume.FsViewExpandNode(node, argument, aborted, true, false);
  return VfsNodeHasContent(volume, node);
}

// True lets VolumeOpenNodeIfValid go on to open the node; false stops it, either because a posted
// command takes over or because the folder could not be prepared.
bool VolumePanel::VolumeVirtualNodeCommand(int32_t node) {
  if (!InRange(node)) return false;
  const uint32_t flags = Flags(node);
  if (node == kVfsOtherResultsNode) {
    Views().PostCommand(kCmdFullScanResults, 0);
    return false;
  }
  // A found-fragment folder shown through an alias loads as itself.
  if (const int32_t target = VfsResolveAlias(*this, node);
      InRange(target) && Node(target).key1 == kVfsKindFragments && (Flags(target) & kVfsNotLoaded)) {
    if (!VfsIsBusy(*this)) VolumeRebuildFragmentFolder(*this, target);
    return !(Flags(target) & kVfsNotLoaded);
  }
  if (node == kVfsAllFoundNode) {
    Views().PostCommand(kCmdAllFound, 0);
    return false;
  }
  if (node == kVfsRawNode) {
    if (VfsContentKnown(flags)) return true;
    // The raw-results folder is built from the device scan's found files on
    // its first opening, unfiltered; without them it stays empty.
    if (!VfsIsBusy(*this) && VolumeRawFilterRun(*this, nullptr, false) == RawFilterOutcome::kEmpty)
      Attr(node).flags &= ~kVfsNotLoaded;
    return true;
  }
  if (node == kVfsRawSubNode) {
    if (!VfsIsBusy(*this)) Views().PostCommand(kCmdFilterRawResults, 0);
    return false;
  }
  return true;
}

bool VolumeOpenNodeIfValid(VolumePanel& volume, int32_t node) {
  return volume.VolumeVirtualNodeCommand(node) && VolumeOpenNode(volume, node, 0);
}

}  // namespace zova
