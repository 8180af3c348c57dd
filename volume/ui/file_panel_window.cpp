#include "volume/ui/file_panel_window.h"

#include <algorithm>

#include "base/keyboard.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/change_overlay.h"
#include "device/device.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/folder_search.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_panel.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/volume_views_ui.h"

namespace zova {

namespace {

constexpr uint32_t kHintNoObject = 1870;
constexpr uint32_t kHintUpperDir = 1874;
constexpr uint32_t kHintFullScan = 1875;
constexpr uint32_t kHintAllFound = 1177;
constexpr uint32_t kHintOpen = 1872;
constexpr uint32_t kHintOpenEditor = 1873;
constexpr uint32_t kHintContextMenu = 0x200000;
constexpr uint32_t kHintSelect = 0x400000;
constexpr uint32_t kHintRecover = 0x800000;
constexpr int kTitleRootChars = 64;
constexpr int kTitleFolderChars = 25;

}  // namespace

FilePanelWindow::FilePanelWindow(VolumePanel& owner, MultiPanelWindow* host, int32_t panelKind)
    : ViewPanelWindow(host, uint32_t(panelKind), owner.device, nullptr), rows(&owner) {
  volume = &owner;
  kind = panelKind;
  isTree = panelKind == kPanelKindDirTree;
  prefersFirstSlot = isTree;
  ItemRefListReset(rows, false);
  const size_t record = size_t(owner.EntryRecordSize());
  if (!isTree) {
    listingCursor = owner.VolumeCursorCreate();
    rows.extra = reinterpret_cast<intptr_t>(listingCursor.get());
    rowRecord.assign(record, 0);
    currentRecord.assign(record, 0);
  }
  upRecord.assign(record, 0);
  upFolder = isTree ? 1 : 0;
  SelectStartNode();
  CreateContent();
}

FilePanelWindow::~FilePanelWindow() {
  if (volume->lastSearchPanel == this) volume->lastSearchPanel = nullptr;
  if (volume->search.panel == this) SearchStop(volume->search);
  if (volume->options.resultPanel == this) volume->options.resultPanel = nullptr;
  MenuFree(contextMenu);
  PanelSyncSelection(*this, false);
  ItemRefListReset(rows, false);
}

FilePanelWindow* AsFilePanel(PanelWindow* window) { return dynamic_cast<FilePanelWindow*>(window); }

void FilePanelWindow::CreateContent() {
  View* old = content;
  ViewPanelClearContent(this);
  if (isTree)
    ViewPanelSetContentEx(this, new DirTreeView(this));
  else
    ViewPanelSetContentEx(this, new FileListView(this));
  ViewDestroy(old);
}

void FilePanelWindow::Setup() {
  ViewPanelWindow::Setup();
  UpdateBadge();
}

// Volumes are opened from the partitions list, so navigation goes back there.
void FilePanelWindow::UpdateButtonRow() { VolumeApplyButtonRow(*volume, host, true); }

// The root folder of a file system once it can be listed, $Raw of the raw
// volume, else the volume itself.
void FilePanelWindow::SelectStartNode() {
  int32_t node = kVfsVolumeNode;
  VolumePanel& v = *volume;
  VfsUpdate update(v);
  if (!isTree) {
    if (v.fsType != kFsRaw && v.NodeCount() > kVfsRootNode && v.Node(kVfsRootNode).parent != -1 &&
        VfsNodeState(v, kVfsRootNode) != 0)
      node = kVfsRootNode;
    else if (v.fsType == kFsRaw && v.NodeCount() > kVfsRawNode)
      node = kVfsRawNode;
    upFolder = node;
  }
  rows.listedNode = node;
}

bool FilePanelWindow::PanelHasCurrentItem() const {
  return searchMode || (rows.listedNode != kVfsVolumeNode && rows.listedNode != -1);
}

VfsItemId FilePanelWindow::RowItem(int32_t row) const {
  if (row < 0 || row >= RowCount()) return VfsItemId{-1, -1};
  if (row < fixedRows) return {upFolder, kNodeItself};
  return ItemRefListGet(rows, row - fixedRows);
}

int32_t FilePanelWindow::FindRow(VfsItemId item) const {
  if (fixedRows > 0 && VfsItemIsNode(item) && item.node == upFolder) return 0;
  const int32_t row = ItemRefListFind(rows, item);
  return row < 0 ? -1 : row + fixedRows;
}

int32_t FilePanelWindow::PanelItemKind(int32_t row) {
  if (searchMode && row == 0) return foundMarkSummary;
  const VfsItemId item = RowItem(row);
  if (item.node < 0) return kPanelNoItem;
  VfsUpdate update(*volume);
  if (!VfsItemIsNode(item) && item.node == kVfsFragmentsNode && VfsEntryInRange(*volume, item.node, item.entry))
    return (volume->Row(item.node).entries.At(item.entry).word & kVfsEntryMarked) ? 4 : 3;
  return VfsItemMarkKind(*volume, item);
}

int32_t FilePanelWindow::RowGlyph(int32_t row) {
  const VfsItemId item = RowItem(row);
  if (item.node < 0) return -1;
  return VolumeItemGlyph(*volume, item).glyph;
}

void FilePanelWindow::UpdateBadge() {
  int32_t markValue = 0;
  int32_t glyph = kGlyphVolume;
  if (fixedRows > 0) {
    if (!building && !notifying) markValue = PanelItemKind(0);
    glyph = VolumeItemGlyph(*volume, {upFolder, kNodeItself}).glyph;
  } else {
    VfsUpdate update(*volume);
    markValue = VfsItemMarkKind(*volume, {kVfsVolumeNode, kNodeItself});
  }
  char badge[kPanelCaptionMax + 1] = {};
  const char16_t* cells = zova::RowGlyph(glyph);
  for (int i = 0; i < kPanelCaptionMax; ++i) badge[i] = char(cells[i]);
  PanelWindowSetCaption(this, badge);
  PanelWindowSetMark(this, markValue, true);
}

void FilePanelWindow::GetTitle(char16_t* buffer, int maxChars) {
  if (maxChars <= 0) return;
  buffer[0] = 0;
  VolumePanel& v = *volume;
  int n = 0;
  const auto put = [&](const char16_t* text, int limit) {
    n += WStrLCopy(buffer + n, text, std::min(limit, maxChars - n));
  };
  if (searchMode) {
    n = TextCopyWide(buffer, kMsgSearchPanel, maxChars);
    if (maxChars - n > 5 && searchText[0]) {
      char16_t name[kVfsEntryNameMax + 1] = {};
      if (upFolder != kVfsVolumeNode) {
        put(u" - ", 3);
        const int32_t len = VfsNodeName(v, upFolder, name, kVfsEntryNameMax);
        if (len >= kTitleFolderChars) WStrLCopy(name + kTitleFolderChars - 4, u"...", 3);
        put(name, kTitleFolderChars);
      }
      put(u" - ", 3);
      put(searchText, maxChars);
    }
    return;
  }
  if (isTree) {
    VfsNodeCaption(v, kVfsVolumeNode, buffer, nullptr, std::min(maxChars, kTitleRootChars));
    n = WStrLenMax(buffer, maxChars);
    if (v.device && HasPendingChanges(*v.device)) put(u"*", 1);
    return;
  }
  VfsNodePath(v, rows.listedNode, buffer, true, maxChars);
}

uint32_t FilePanelWindow::GetHintMask() {
  if (currentState == kPanelNothingCurrent) return kHintNoObject;
  uint32_t hint = kHintOpen;
  if (currentState == kPanelUpRowCurrent) {
    hint = kHintUpperDir;
  } else if (VfsItemIsNode(currentItem)) {
    if (currentItem.node == kVfsVolumeNode) hint = 0;
    else if (currentItem.node == kVfsOtherResultsNode) hint = kHintFullScan;
    else if (currentItem.node == kVfsAllFoundNode) hint = kHintAllFound;
  } else if (!currentIsFolder) {
    hint = kHintOpenEditor;
  }
  hint |= kHintContextMenu;
  if (VfsNodeMarkKind(*volume, kVfsVolumeNode) > 0) hint |= kHintRecover;
  if (!isTree) hint |= kHintSelect;
  return hint;
}

bool FilePanelWindow::IsContentPanel() { return !isTree && ViewPanelWindow::IsContentPanel(); }

void FilePanelWindow::BeforeClose() {
  if (volume->search.running) volume->VolumePanelCommand(this, true, kCmdStopFileSearch, this, nullptr);
  ViewPanelWindow::BeforeClose();
}

void FilePanelWindow::Raise() {
  if (host) PanelWindowActivate(this);
  Activate();
}

// The current item follows the focused row.
void FilePanelWindow::PanelFocusChanged() {
  if ((!isTree && VfsIsBusy(*volume)) || building || notifying) return;
  VfsItemId item{0, -1};
  bool special = false;
  int32_t row = -1;
  currentState = kPanelNothingCurrent;
  if (isTree) {
    if (static_cast<DirTreeView*>(content)->CurrentItem(item, special)) currentState = kPanelItemCurrent;
  } else if (auto* list = static_cast<FileListView*>(content); list && list->focused >= 0) {
    row = list->focused;
    item = RowItem(row);
    if (item.node >= 0) currentState = fixedRows > 0 && row == 0 ? kPanelUpRowCurrent : kPanelItemCurrent;
  }
  if (currentState == kPanelNothingCurrent) {
    currentItem = {0, -1};
    currentIsSpecial = currentIsFolder = false;
    VolumeNotifyRootKind(*volume);
    return;
  }
  currentItem = item;
  currentIsSpecial = special;
  currentRecordStale = false;
  if (!isTree && currentState == kPanelItemCurrent && item.node != kVfsVolumeNode) {
    ItemRefLookupRecord lookup;
    ItemRefLookupItem(rows, item.node, item.entry, lookup);
    const bool ok = ItemRefFetch(rows, lookup, ItemRefRequest::Plain, currentRecord.data(), int32_t(currentRecord.size()));
    currentRecordStale = !ok || reinterpret_cast<const VfsEntryRecord*>(currentRecord.data())->partial;
  }
  if (currentRecordStale) {
    currentIsSpecial = false;
    currentState = kPanelNothingCurrent;
    currentIsFolder = VfsItemIsNode(item);
  } else if (isTree || currentState == kPanelUpRowCurrent || special || VfsItemIsNode(item)) {
    currentIsFolder = true;
  } else {
    currentIsFolder = reinterpret_cast<const VfsEntryRecord*>(currentRecord.data())->attributes & kVfsAttrFolder;
  }
  const bool shift = KbdShiftByte & (kShiftLeft | kShiftRight);
  if (!programmaticFocus && !isTree && VolumeSearchAllowed(*volume) && lastFocusRow >= 0 && row >= 0 && shift) {
    if (rangeMarkMode == 2) rangeMarkMode = VfsItemMarkKind(*volume, item) > 0 ? 1 : 0;
    // Down: the rows left behind; up: those passed over; in place: the row.
    const int32_t first = row > lastFocusRow ? lastFocusRow : row < lastFocusRow ? row + 1 : row;
    const int32_t last = row > lastFocusRow ? row - 1 : lastFocusRow;
    for (int32_t r = std::max(first, fixedRows); r <= last && r < RowCount(); ++r)
      VfsSelectItem(*volume, RowItem(r), VfsMarkMode(rangeMarkMode));
    volume->lastSearchPanel = this;
    rangeMarked = true;
    if (content) ViewRedraw(content);
  } else if (!programmaticFocus) {
    rangeMarkMode = VfsItemMarkKind(*volume, item) > 0 ? 1 : 0;
    rangeMarked = false;
  }
  if (!isTree) lastFocusRow = row;
  VolumeNotifyRootKind(*volume);
}

bool FilePanelWindow::PanelItemRef(bool ask, VfsItemId item) {
  int32_t folder = item.node;
  VfsItemId target = VfsItemIsNode(item) ? VfsItemId{0, -1} : item;
  {
    VfsUpdate update(*volume);
    if (!volume->InRange(folder)) return false;
    if (volume->Node(folder).key1 == kVfsKindAlias) {
      folder = VfsResolveAlias(*volume, folder);
      if (!volume->InRange(folder)) return false;
    }
  }
  if (!PanelCloseSearch(ask)) return false;
  if (folder == rows.listedNode && rows.rows.Count() > 0 && target == VfsItemId{0, -1}) return true;
  rows.listedNode = folder;
  upFolder = folder;
  PanelNavigateToItem(target);
  return true;
}

void FilePanelWindow::PanelGotoItem(VfsItemId item) {
  VolumePanel& v = *volume;
  for (int32_t n = item.node, levels = 0; v.InRange(n) && levels < kVfsPathMaxLevels; n = v.Node(n).parent, ++levels)
    v.Attr(n).flags |= kVfsExpanded;
  PanelNavigateToItem({item.node, kNodeItself});
}

bool FilePanelWindow::PanelForEachItem(const std::function<bool(VfsItemId)>& visit) {
  if (isTree) return false;
  for (int32_t r = 0; r < rows.rows.Count(); ++r)
    if (!visit(ItemRefListGet(rows, r))) break;
  return true;
}

}  // namespace zova
