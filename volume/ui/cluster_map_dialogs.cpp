#include "volume/ui/cluster_map_dialogs.h"

#include <memory>
#include <string>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "base/dos_file.h"
#include "ui/desktop.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_report.h"
#include "volume/vfs_marks.h"
#include "volume/ui/text_id_list.h"

namespace zova {

namespace {

constexpr uint32_t kBuildDialogFlags = 0xC03;
constexpr uint16_t kBuildHelpId = 4755;
constexpr uint16_t kReportHelpId = 5147;
constexpr int32_t kReportNameUnits = 259;
constexpr int32_t kRangesButtonWidth = 24;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;

// Bits of the options cluster.
constexpr uint32_t kBoxMarkedOnly = 0x1;
constexpr uint32_t kBoxStructures = 0x2;
constexpr uint32_t kBoxAltStreams = 0x4;
constexpr uint32_t kBoxVirtualFs = 0x8;
constexpr uint32_t kBoxMftFast = 0x10;

class Items {
 public:
  ItemRecord& Add(TextArg text, intptr_t type) {
    items_.emplace_back();
    items_.back().text = text;
    items_.back().type = type;
    return items_.back();
  }
  int32_t Run(void* owner, void* record, uint32_t size) {
    const int32_t result =
        ItemDialogRun(static_cast<View*>(owner), items_.data(), int32_t(items_.size()), record, size);
    return result;
  }
  ItemRecord& At(size_t i) { return items_[i]; }

 private:
  std::vector<ItemRecord> items_;
};

// The state rows of the file-state filter, as check boxes over the
// categories the tree offers.
uint32_t FilterBoxes(uint32_t categories) {
  uint32_t boxes = 0;
  for (int32_t row = 0; row < kFilterRows; ++row)
    if (categories & (kFilterRowBits[row][0] | kFilterRowBits[row][1])) boxes |= 1u << row;
  return boxes;
}

uint32_t FilterCategories(uint32_t boxes, uint32_t available) {
  uint32_t categories = 0;
  for (int32_t row = 0; row < kFilterRows; ++row)
    if (boxes & (1u << row)) categories |= kFilterRowBits[row][0] | kFilterRowBits[row][1];
  return categories & available;
}

class ClusterMapUi : public ClusterMapHooks {
 public:
  explicit ClusterMapUi(ClusterMapUiServices services) : services_(std::move(services)) {}

  bool ClusterMapDialog(FsView& view, void* owner, bool allowFast, ClusterMapOptions& options,
                        int32_t fastMask) override {
    const uint32_t available = ClusterMapAvailableCategories(view);
    const bool marked = VfsNodeMarkKind(view, kVfsVolumeNode) > 0;
    uint32_t enabled = (marked ? kBoxMarkedOnly : 0) | (view.structuresSupported ? kBoxStructures : 0) |
                       (view.altStreamsSupported ? kBoxAltStreams : 0) |
                       (view.virtualFsSupported || view.loadOption ? kBoxVirtualFs : 0);
    if (allowFast && !(uint32_t(options.categories) & uint32_t(fastMask))) enabled |= kBoxMftFast;
    struct Values {
      int32_t boxes;
      int32_t states;
    } values{0, int32_t(FilterBoxes(uint32_t(options.categories) & available))};
    if (options.fsStructures && view.structuresSupported) values.boxes |= kBoxStructures;
    if (options.altStreams && view.altStreamsSupported) values.boxes |= kBoxAltStreams;
    if (!view.loadOption) values.boxes |= kBoxVirtualFs;
    if (options.mftFast) values.boxes |= kBoxMftFast;
    std::vector<TextArg> boxTexts{kMsgMarkedOnly, kMsgFsStructures, kMsgClusterMapDialogsAltStreams, kMsgUseVirtualFs};
    if (allowFast) boxTexts.push_back(kMsgMftFast);
    const TextIdList boxList(boxTexts);
    const TextIdList rowList(std::vector<TextArg>(kFilterRowTexts, kFilterRowTexts + kFilterRows));
    Items items;
    ItemRecord& header = items.Add(kMsgBuildMap, kItemHeader);
    // Over a tree that loads its folders on demand, asking for the virtual
    // FS ends the dialog at once.
    header.flags = kBuildDialogFlags | (view.loadOption ? kDlgClusterEnds : 0);
    header.command = kBuildHelpId;
    items.Add(kMsgMain, kItemPage);
    items.Add(view.FsViewHasClusterMap() ? kMsgUpdateQuestion : kMsgLoadQuestion, kItemLabel);
    items.Add(kMsgAdditional, kItemPage);
    ItemRecord& boxes = items.Add(kItemNoLabel, kItemCluster);
    boxes.texts = boxList.Arg();
    boxes.entryCount = int32_t(boxTexts.size());
    boxes.enabledMask = enabled;
    boxes.flags = kItemFlagCheckBoxes;
    boxes.dataSize = 4;
    if (view.loadOption) {
      boxes.activationMask = kBoxVirtualFs;
      boxes.command = kCmdOk;
    }
    ItemRecord& states = items.Add(kMsgFileCategories, kItemCluster);
    states.texts = rowList.Arg();
    states.entryCount = kFilterRows;
    states.enabledMask = FilterBoxes(available);
    states.flags = kItemFlagCheckBoxes;
    states.dataSize = 4;
    if (items.Run(owner, &values, sizeof values) != kCmdOk) return false;
    const uint32_t b = uint32_t(values.boxes);
    options.categories =
        int32_t(FilterCategories(uint32_t(values.states), available) | ((b & kBoxMarkedOnly) ? kCategoryMarkedOnly : 0));
    options.fsStructures = (b & kBoxStructures) != 0;
    options.altStreams = (b & kBoxAltStreams) != 0;
    options.useVirtualFs = (b & kBoxVirtualFs) != 0;
    options.mftFast = allowFast && (b & kBoxMftFast) && !(uint32_t(options.categories) & uint32_t(fastMask));
    return true;
  }

  bool ClusterReportDialog(FsView& view, void* owner, ClusterReportChoice& choice) override {
    if (services_.defaultPath) services_.defaultPath("cluslist.txt", choice.fileName, kReportNameUnits);
    if (!choice.fileName[0]) std::char_traits<char16_t>::copy(choice.fileName, kClusterReportFileName, 13);
    const uint32_t sectorSize = view.device ? view.device->geometry.bytesPerSector : 0;
    for (;;) {
      const int32_t result = RunReport(owner, choice);
      if (result == kCmdOk) {
        choice.answer = ClusterReportAnswer::kOk;
        return true;
      }
      if (result == kCmdRanges && services_.editRanges) {
        services_.editRanges(owner, choice.ranges, sectorSize);
        continue;
      }
      choice.ranges.clear();
      choice.answer = result == kCmdRebuild ? ClusterReportAnswer::kRebuildMap : ClusterReportAnswer::kCancel;
      return false;
    }
  }

  void MapChanged(FsView& view) override {
    DesktopBroadcast(view.device, &view, kCmdClusterMapChanged, PayloadInfo<kCmdClusterMapChanged>(&view));
  }

  void ShowError(void* owner, TextArg text, const char16_t* name) override {
    if (name)
      MsgBoxIdArg(static_cast<View*>(owner), text, TextPtr(name), kErrorBox | kDlgArgumentWide);
    else
      MsgBoxId(static_cast<View*>(owner), text, kErrorBox);
  }

  bool DumpRanges(DeviceObject& device, void* owner, std::span<const ByteRange> ranges, bool hole,
                  bool& cancelled) override {
    if (!services_.dump) return ClusterMapHooks::DumpRanges(device, owner, ranges, hole, cancelled);
    return services_.dump(device, owner, ranges, hole, cancelled);
  }

 private:
  int32_t RunReport(void* owner, ClusterReportChoice& choice) {
    struct Values {
      char16_t* name;
      int32_t boxes;
    } values{choice.fileName, (choice.firstBox ? 1 : 0) | (choice.paths ? 2 : 0) | (choice.inBytes ? 4 : 0)};
    const TextIdList boxList({choice.somethingMarked ? kMsgMarkedFilesOnly : kMsgFilesOnly, kMsgPaths, kMsgInBytes});
    const TextIdList masks({TextPtr("*.txt")});
    char rangesText[64];
    ArgRecord count;
    count.u32(uint32_t(choice.ranges.size()));
    FormatNarrow(rangesText, choice.ranges.empty() ? " -" : " (%l)", count, int(sizeof rangesText) - 1);
    Items items;
    ItemRecord& header = items.Add(kMsgReport, kItemHeader);
    header.command = kReportHelpId;
    // Marked files only needs the item numbers of a generic map: checking it
    // over a volume's own map asks for a new map.
    const bool rebuildOnMark = choice.somethingMarked && !choice.numbered;
    header.flags = kDlgDefaultFlags | (rebuildOnMark ? kDlgClusterEnds : 0);
    ItemRecord& file = items.Add(kMsgSaveTo, kItemCreateFile);
    file.dataSize = sizeof(char16_t*);
    file.maxLength = kReportNameUnits;
    file.texts = masks.Arg();
    ItemRecord& boxes = items.Add(kMsgOptionsLine, kItemCluster);
    boxes.texts = boxList.Arg();
    boxes.entryCount = 3;
    boxes.flags = kItemFlagCheckBoxes;
    boxes.dataSize = 4;
    if (rebuildOnMark) {
      boxes.activationMask = 1;
      boxes.command = kCmdRebuild;
    }
    items.Add(kMsgRangesOnly, kItemLabel);
    items.Add(kItemContinuesRow, kItemLabel).text = TextPtr(rangesText);
    ItemRecord& button = items.Add(kItemNoLabel, kItemButton);
    button.texts = kMsgRangesButton;
    button.command = kCmdRanges;
    button.width = kRangesButtonWidth;
    const int32_t result = items.Run(owner, &values, sizeof values);
    ItemRecord& created = items.At(1);
    choice.firstBox = values.boxes & 1;
    choice.paths = values.boxes & 2;
    choice.inBytes = values.boxes & 4;
    // The dialog creates the file on OK only.
    if (result == kCmdOk && created.fileHandle >= 0) choice.handle = uint16_t(created.fileHandle);
    return result;
  }

  ClusterMapUiServices services_;
};

std::unique_ptr<ClusterMapUi> g_ui;

}  // namespace

void InstallClusterMapUi(ClusterMapUiServices services) {
  g_ui = std::make_unique<ClusterMapUi>(std::move(services));
  SetClusterMapHooks(g_ui.get());
}

void RemoveClusterMapUi() {
  SetClusterMapHooks(nullptr);
  g_ui.reset();
}

}  // namespace zova
