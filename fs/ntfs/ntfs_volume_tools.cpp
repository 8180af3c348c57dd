// The NTFS write tools on the opened volume: which folder and items of the
// file panel they work on, and the tree brought up to date after a run.
#include "fs/ntfs/ntfs_volume_tools.h"

#include <algorithm>

#include "fs/ntfs/ntfs_attr_list_build.h"
#include "fs/ntfs/ntfs_item_info.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The notice to the desktop that a tool changed the volume.
constexpr int32_t kNoticeToolChanged = 535;
constexpr int32_t kTargetPathUnits = 511;

// The file-list panel of the volume: the given one when it is one, else
// the one the views find (or make), brought to front.
FilePanel* ToolPanel(NtfsVolume& volume, FilePanel* given) {
  FilePanel* panel = given && !given->isTree && given->volume == &volume ? given : nullptr;
  if (!panel) panel = Views().FindFilePanel(volume, false);
  if (panel && (panel->isTree || panel->volume != &volume)) return nullptr;
  if (panel && !Views().InActiveWindow(*panel)) panel->Raise();
  return panel;
}

std::u16string NodePath(NtfsVolume& volume, int32_t node) {
  std::u16string path(size_t(kTargetPathUnits) + 1, u'\0');
  const int32_t n = VfsNodePath(volume, node, path.data(), true, kTargetPathUnits + 1);
  path.resize(size_t(std::clamp(n, 0, kTargetPathUnits)));
  return path;
}

}  // namespace

bool NtfsToolWriteCheck(NtfsVolume& volume, View* owner, FilePanel* given, FilePanel*& panel, int32_t& node) {
  panel = ToolPanel(volume, given);
  node = -1;
  if (!panel || panel->searchMode) return false;
  const ListingCursor* cursor = PanelRefreshCurrentNode(*panel);
  if (!cursor || !volume.InRange(cursor->node)) return false;
  node = cursor->node;
  if (VfsIsBusy(volume)) return false;
  return VolumeCloseAllPrompt(volume, owner, false);
}

bool NtfsVolumeItemRecord(NtfsVolume& volume, FilePanel& panel, VfsItemId item, NtfsDeleteItem& out) {
  if (!VfsItemIsValid(volume, item)) return false;
  NtfsItemInfo info;
  const auto* cursor = dynamic_cast<const NtfsListingCursor*>(panel.listingCursor.get());
  if (!NtfsItemInfoGet(volume, cursor, item, ReadOptions{}, info, nullptr)) return false;
  // A stream is shown as an item of its own, but deleting it would delete
  // the whole file.
  if (info.streamColon >= 0 || info.recordNumber < 0 || info.recordNumber > int64_t(UINT32_MAX)) return false;
  out.record = uint32_t(info.recordNumber);
  out.sequence = uint16_t(info.sequence);
  out.parent = info.parent;
  out.name.assign(info.name, std::min<size_t>(info.nameLength, kNtfsInfoNameUnits));
  return true;
}

std::vector<NtfsDeleteItem> NtfsDeleteItems(NtfsVolume& volume, FilePanel& panel) {
  std::vector<NtfsDeleteItem> items;
  const ListingCursor* cursor = PanelRefreshCurrentNode(panel);
  const bool inFoundBranch = cursor && volume.InRange(cursor->node) && (volume.Flags(cursor->node) & kVfsFound);
  if (panel.currentState == kPanelItemCurrent && panel.PanelHasCurrentItem() && !inFoundBranch) {
    NtfsDeleteItem item;
    if (NtfsVolumeItemRecord(volume, panel, panel.currentItem, item)) items.push_back(item);
    return items;
  }
  bool refused = false;
  panel.PanelForEachItem([&](VfsItemId id) {
    if (id.node < 1 || VfsItemMarkKind(volume, id) <= 0) return true;
    NtfsDeleteItem item;
    if (!NtfsVolumeItemRecord(volume, panel, id, item)) {
      refused = true;
      return false;
    }
    items.push_back(item);
    return true;
  });
  if (refused) items.clear();
  return items;
}

bool NtfsVolumeToolRun(NtfsVolume& volume, View* owner, uint16_t command, FilePanel* given) {
  FilePanel* panel = nullptr;
  int32_t node = -1;
  if (!NtfsToolWriteCheck(volume, owner, given, panel, node)) return false;
  const int32_t record = volume.Node(node).key1;
  const std::u16string path = NodePath(volume, node);
  NtfsToolCommand tool;
  std::vector<NtfsDeleteItem> items;
  switch (command) {
    case kCmdNtfsCopyFileIn:
    case kCmdNtfsCreateDirectory:
    case kCmdNtfsRepairDirectory:
      // A folder of the tree that is no directory record of the volume.
      if (node < kVfsRootNode || record < 0) return false;
      tool = [&](NtfsReader& r) {
        if (command == kCmdNtfsCopyFileIn) return NtfsCopyFileInCommand(r, uint32_t(record), path);
        if (command == kCmdNtfsCreateDirectory) return NtfsCreateDirectoryCommand(r, uint32_t(record), path);
        return NtfsRepairDirectoryCommand(r, uint32_t(record), path);
      };
      break;
    case kCmdNtfsRemove:
      items = NtfsDeleteItems(volume, *panel);
      if (items.empty()) return false;
      tool = [&](NtfsReader& r) { return NtfsDeleteCommand(r, items); };
      break;
    default: return false;
  }
  if (!VfsSetBusyMode(volume, true)) return false;
  const NtfsToolResult result = NtfsToolRun(volume.Reader(), tool);
  VfsSetBusyMode(volume, false);
  if (result.ran) volume.NtfsNoteDeviceSeen();
  if (!result.changed) return false;
  NtfsToolAddRecordToTree(volume, result.newRecord);
  NtfsToolRefreshView(volume, panel, node);
  return true;
}

bool NtfsVolumeCreateAttrList(NtfsVolume& volume, FilePanel* given) {
  if (volume.PlainView() || !volume.Reader().MftTable()) return false;
  FilePanel* panel = ToolPanel(volume, given);
  if (!panel || panel->searchMode) return false;
  const ListingCursor* cursor = PanelRefreshCurrentNode(*panel);
  if (!cursor || !volume.InRange(cursor->node)) return false;
  const int32_t node = cursor->node;
  if (!(volume.Node(node).key2 & kNtfsGatheredKey)) return false;
  const VfsEntryList& entries = volume.Row(node).entries;
  std::vector<uint32_t> records;
  for (int32_t e = 0; e < entries.Count(); ++e) {
    const VfsListEntry& entry = entries.At(e);
    if (VfsCodeOf(int32_t(entry.word)) == kNtfsSourceMft && entry.value >= 0) records.push_back(uint32_t(entry.value));
  }
  if (records.empty()) return false;
  NtfsCreateAttrList(volume.Reader(), records);
  return true;
}

void NtfsToolAddRecordToTree(NtfsVolume& volume, int64_t record) {
  if (record >= 0) volume.VfsHandleCommand(nullptr, kCmdNtfsRetakeRecord, uintptr_t(intptr_t(record)));
}

void NtfsToolRefreshView(NtfsVolume& volume, FilePanel* panel, int32_t node) {
  volume.IndexEntries().Clear();
  VolumeStopSearchIfRunning(volume);
  const bool plain = volume.PlainView();
  if (!plain) {
    // An assembled tree no longer matches the MFT: back to the plain
    // listing, built again from the changed MFT; its nodes are new.
    volume.loadOption = 1;
    volume.VfsClearTree();
    VolumeEnsureExtraRoot(volume);
    node = -1;
  }
  // The tree shows the root; the list shows its folder listed again from
  // the changed index, or the root when that folder is gone or not known.
  const VfsItemId root{kVfsRootNode, kNodeItself};
  if (FilePanel* tree = Views().DesktopFindPanel(volume, kPanelKindDirTree)) tree->PanelGotoItem(root);
  if (!volume.InRange(node) || node < kVfsRootNode) node = kVfsRootNode;
  if (plain && volume.InRange(node)) {
    VfsDropChildren(volume, node);
    volume.Attr(node).flags |= kVfsNotLoaded;
  }
  if (VolumeOpenNode(volume, node, 0) && panel) panel->PanelItemRef(false, VfsItemId{node, kVfsNodeItem});
  Views().Broadcast(volume, kNoticeToolChanged);
}

}  // namespace zova
