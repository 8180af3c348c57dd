/*
 * Walks a folder in up to two phases, its entries and its child nodes. Init takes both counts and
 * picks the first phase, Next reads the current item without moving, and Count advances and
 * switches phase when one runs out.
 */
#include "volume/vfs_iter.h"

#include "volume/volume_settings.h"

namespace zova {

namespace {

int32_t PhaseCount(const VfsIterator& it, VfsIterPhase phase) {
  return phase == VfsIterPhase::Children ? it.childCount : it.entryCount;
}

}  // namespace

bool VfsIterInit(const VfsTree& tree, int32_t node, bool withChildren, VfsIterator& it) {
  if (!tree.InRange(node)) return false;
  it.node = node;
  it.position = 0;
  it.childCount = withChildren ? tree.Row(node).children.Count() : 0;
  it.entryCount = tree.Row(node).entries.Count();
  // A folder without children starts with its entries whatever the setting, as an empty first
  // phase would end the walk.
  if (it.entryCount > 0 && (VolSettings().filesFirst || it.childCount == 0)) {
    it.phase = VfsIterPhase::Entries;
    return true;
  }
  it.phase = VfsIterPhase::Children;
  return it.childCount > 0;
}

VfsItemId VfsIterNext(const VfsTree& tree, const VfsIterator& it) {
  if (it.phase == VfsIterPhase::Entries) return VfsItemId{it.node, it.position};
  // Children are checked against the tree as it is now, not the count taken at the start, since
  // the caller may have changed the folder meanwhile.
  if (!tree.InRange(it.node) || it.position < 0 || it.position >= tree.Row(it.node).children.Count())
    return VfsItemId{tree.NodeCapacity(), kVfsIterNodeItem};
  return VfsItemId{tree.Row(it.node).children.At(it.position), kVfsIterNodeItem};
}

bool VfsIterCount(const VfsTree&, VfsIterator& it) {
  if (++it.position < PhaseCount(it, it.phase)) return true;
  const bool filesFirst = VolSettings().filesFirst;
  const VfsIterPhase other =
      it.phase == VfsIterPhase::Entries ? VfsIterPhase::Children : VfsIterPhase::Entries;
  // The other phase is still to walk only when it comes second.
  const bool otherIsSecond = (other == VfsIterPhase::Children) == filesFirst;
  if (!otherIsSecond || PhaseCount(it, other) == 0) return false;
  it.phase = other;
  it.position = 0;
  return true;
}

}  // namespace zova
