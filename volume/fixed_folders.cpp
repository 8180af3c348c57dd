/*
 * Creates the nodes at the start of a volume's tree from a table and attaches some of them
 * according to the file system type, the scan's tables and the raw results present. The fragment
 * folder is filled separately: fragment marks are restored or cleared, the scan result is turned
 * into a selection, and the usable items of that selection become entries. A rebuild does this
 * work in busy mode, and under the device guard when the volume has a device.
 */
#include "volume/fixed_folders.h"

#include <iterator>

#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

struct FixedNode {
  const char16_t* name;  // null: the tree gives the caption
  int32_t kind;
  int32_t link;
  uint32_t flags;
};

// The row index serves as the node number, because the build loop starts at the current node
// count. Inserting or reordering rows would shift nodes that the code addresses by constants.
constexpr FixedNode kFixedNodes[] = {
    {nullptr, -1, 0, kVfsVirtual},
    {nullptr, -6, 0, 0xC2},
    {nullptr, -3, 0, 0xC0},
    {u"$FSFragments", kVfsKindFragments, 0, 0xC0},
    {u"$MetaData", -2, 0, kVfsVirtual},
    {u"$NonameFiles", -4, 0, kVfsVirtual},
    {u"$Raw", kVfsKindRawType, 0, 0xA0},
    {u"$Raw", -8, 7, 0xC0},
};
constexpr int32_t kFixedCount = int32_t(std::size(kFixedNodes));

constexpr char16_t kFragmentTreeName[] = u"$FSFragTree";
constexpr uint32_t kFragmentTreeFlags = 0xC2;
constexpr int32_t kFragmentTreeLink = -1;
// The result link asks for every fragment class.
constexpr int32_t kLinkMode = 1;
constexpr uint32_t kLinkClasses = 0x23F;

// The length is kept in 8 bits, so text must be terminated and no longer than 255 units.
VfsName NameOf(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return VfsName{text, uint8_t(n), 0};
}

// A node that already has a parent keeps its place, so repeated builds do not attach it twice, but
// its flags are changed on each call. A bit given in both set and clear ends up set.
void HangUnder(VolumePanel& volume, int32_t parent, int32_t node, uint32_t set, uint32_t clear) {
  if (volume.Node(node).parent == -1) VfsAttachChild(volume, parent, node);
  volume.Attr(node).flags = (volume.Flags(node) & ~clear) | set;
}

// A node without a parent is left alone, as there is nothing to detach it from.
void DetachIfEmpty(VolumePanel& volume, int32_t node) {
  const VfsNodeRow& row = volume.Row(node);
  if (row.children.Count() == 0 && row.entries.Count() == 0 && row.node.parent != -1)
    VfsDetachNode(volume, row.node.parent, node);
}

void AddFragmentEntries(VolumePanel& volume, const ScanResultLink& link) {
  const FsFragmentSelection& selection = *volume.fragments;
  for (int32_t i = 0; i < selection.ItemCount(); ++i) {
    const FsFragmentSelection::Item item = selection.ItemLookup(i);
    // A skipped item still uses up its index, so the code in an entry's word remains the item's
    // position in the selection.
    if (item.fragment < 0 || item.fragment >= link.count) continue;
    // Positions from kVfsCodePlaceholder upward share that one code and cannot be told apart by
    // it; the fragment number is passed separately.
    uint32_t word = uint32_t(i >= kVfsCodePlaceholder ? kVfsCodePlaceholder : i);
    if (item.selected) word |= kVfsEntryMarked;
    VfsEntryListAdd(volume, kVfsFragmentsNode, word, item.fragment, 0, VfsEntryCaption{}, nullptr);
  }
}

}  // namespace

void VolumePanel::VolumeBuildVirtualFolders() {
  VfsAssemblyOptions assembly;
  VolumeGetVfsOptions(assembly);
  VolumeCheckRawCoverage(*this);
  // Starting at the current count makes repeated calls harmless: a tree with 3 nodes gets rows 3
  // to 7, and one with 8 or more gets none.
  for (int32_t i = NodeCount(); i < kFixedCount; ++i) {
    const FixedNode& f = kFixedNodes[i];
    const VfsName name = f.name ? NameOf(f.name) : VfsName();
    VfsAddNodeSimple(*this, f.kind, f.link, f.flags, f.name ? &name : nullptr);
  }
  if (NodeCount() > 0) Attr(kVfsVolumeNode).flags |= kVfsExpanded;
  if (NodeCount() > kVfsAllFoundNode && fsType != kFsRaw)
    HangUnder(*this, kVfsVolumeNode, kVfsAllFoundNode, kVfsNotLoaded, kVfsEmpty);
  if (NodeCount() > kVfsFragmentsNode && assembly.scanModule && assembly.fragmentTable) {
    const int32_t parent = NodeCount() > kVfsMetaDataNode ? kVfsMetaDataNode : kVfsVolumeNode;
    HangUnder(*this, parent, kVfsFragmentsNode, kVfsNotLoaded, kVfsEmpty);
  }
  if (NodeCount() > kVfsRawNode && rawResultsPresent) {
    // To be built on its first opening.
    HangUnder(*this, kVfsVolumeNode, kVfsRawNode, kVfsDetached | kVfsNotLoaded, kVfsEmpty);
    if (NodeCount() > kVfsRawSubNode && Node(kVfsRawSubNode).parent == -1)
      VfsAttachChild(*this, kVfsRawNode, kVfsRawSubNode);
  }
}

void VolumeEnsureExtraRoot(VolumePanel& volume) {
  volume.VolumeBuildVirtualFolders();
  if (volume.fsType != kFsRaw && volume.NodeCount() > kVfsRootNode && volume.Node(kVfsRootNode).parent == -1)
    VfsAttachChild(volume, kVfsVolumeNode, kVfsRootNode);
}

void VolumePanel::VolumeFragmentMarks(VfsAssemblyOptions& assembly) {
  if (!assembly.scanModule || !assembly.fragmentTable) return;
  FsFragmentSelection* selection = assembly.selection ? assembly.selection->get() : nullptr;
  // Marks are restored only if the state says that fragments were chosen and a selection exists.
  // Otherwise they are cleared, so that old marks do not remain when the folder is built.
  if (assembly.state && assembly.state->fragmentsChosen && selection)
    selection->RestoreMarks();
  else
    assembly.scanModule->ClearFragmentMarks();
}

void VolumeBuildFragmentFolder(VolumePanel& volume) {
  // Dropped ahead of the early returns, so a volume without scan data does not keep an old
  // selection.
  volume.fragments.reset();
  VfsAssemblyOptions assembly;
  volume.VolumeGetVfsOptions(assembly);
  if (!volume.InRange(kVfsFragmentsNode)) return;
  ScanModule* module = assembly.scanModule;
  if (!module || !assembly.fragmentTable) {
    DetachIfEmpty(volume, kVfsFragmentsNode);
    return;
  }
  volume.VolumeFragmentMarks(assembly);
  // This child keeps the folder from counting as empty, so the closing DetachIfEmpty leaves it in
  // the tree even if no fragment entry was added.
  if (assembly.fragmentTree) {
    const VfsName name = NameOf(kFragmentTreeName);
    const int32_t tree = VfsAddNodeSimple(volume, kVfsKindFragments, kFragmentTreeLink, kFragmentTreeFlags, &name);
    VfsAttachChild(volume, kVfsFragmentsNode, tree);
  }
  volume.foundViewMode = assembly.foundViewMode ? assembly.foundViewMode : EditorDefaultViewMode();
  ScanResultLink link;
  if (module->ResultLink(volume.scanResultIndex, link)) {
    // ResultLink fills the record first; the request fields are set afterwards so that they hold
    // when the selection is built.
    link.mode = kLinkMode;
    link.enable = 1;
    link.mask = kLinkClasses;
    volume.fragments = module->BuildSelection(link, module->TakesUnmarked());
    if (volume.fragments) AddFragmentEntries(volume, link);
  }
  DetachIfEmpty(volume, kVfsFragmentsNode);
}

void VolumeRebuildFragmentFolder(VolumePanel& volume, int32_t node) {
  // If busy mode cannot be entered, nothing is rebuilt and the folder stays as it was.
  if (!VfsSetBusyMode(volume, true)) return;
  const auto rebuild = [&] {
    VfsNodeRefresh(volume, node);
    VfsNoteChange(volume, node, 0, false, true, false);
    if (node == kVfsFragmentsNode)
      VolumeBuildFragmentFolder(volume);
    else
      volume.VolumeLoadFoundFolder(node);
    return int32_t(1);
  };
  // Busy mode has to end on both ways out. Without the handler an exception would leave the volume
  // busy, and later work that needs busy mode would be refused.
  try {
    if (volume.device)
      Views().RunGuarded(*volume.device, rebuild, &volume.progressWindow);
    else
      rebuild();
  } catch (...) {
    VfsSetBusyMode(volume, false);
    throw;
  }
  VfsSetBusyMode(volume, false);
}

}  // namespace zova
