#include "recovery/ui/sector_list_dialog.h"

#include "base/message_ids.h"
#include "base/strings.h"
#include "recovery/recovery_figures.h"
#include "recovery/recovery_run.h"
#include "recovery/ui/list_file_name.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr uint16_t kHelpSectorList = 0x1290;
constexpr int32_t kListChoices = 3, kUnitChoices = 2;
constexpr uint32_t kPathsBit = 1, kVirtualBit = 2, kInlineBit = 4;
constexpr uint32_t kAllChoices = kPathsBit | kVirtualBit | kInlineBit;

enum Item : int32_t { kHeader, kPath, kBrowse, kChoices, kUnits, kRangesOnly, kRangesButton, kItems };

SectorRangesEditor g_editor = nullptr;

struct Values {
  char16_t* path = nullptr;
  uint32_t choices = 0;
  uint32_t units = 0;
};

ItemRecord Cluster(TextArg label, TextArg texts, int32_t count, uint32_t flags) {
  ItemRecord r;
  r.text = label;
  r.type = kItemCluster;
  r.texts = texts;
  r.entryCount = count;
  r.flags = flags;
  r.dataSize = sizeof(uint32_t);
  return r;
}

// " -" while no range is loaded, else their count.
std::u16string RangesText(const SectorRangeSet& ranges) {
  if (ranges.entries.empty()) return u" -";
  ArgRecord a;
  a.u32(uint32_t(ranges.entries.size()));
  return RecoveryFormatText(" (%l)", a);
}

}  // namespace

void SetSectorRangesEditor(SectorRangesEditor editor) { g_editor = editor; }

bool SectorListDialogRun(std::u16string& path, SectorListOptions& options) {
  char16_t buffer[kListPathUnits + 1] = {};
  WStrLCopy(buffer, path.c_str(), kListPathUnits);
  Values v{buffer, (options.paths ? kPathsBit : 0) | (options.virtualRuns ? kVirtualBit : 0) |
                       (options.inlineData ? kInlineBit : 0),
           options.bytes ? 1u : 0u};
  for (;;) {
    // Virtual stretches lie outside every device range.
    const bool ranged = !options.ranges.entries.empty();
    if (ranged) v.choices &= ~kVirtualBit;
    const std::u16string rangesText = RangesText(options.ranges);
    ItemRecord items[kItems];
    items[kHeader].type = kItemHeader;
    items[kHeader].text = kMsgSectorList;
    items[kHeader].flags = kDlgOk | kDlgCancel;
    items[kHeader].command = kHelpSectorList;
    items[kPath] = ListFilePathLine(kMsgSaveTo);
    items[kBrowse] = ListFileBrowseButton(kBrowse);
    items[kChoices] = Cluster(kMsgOptionsLine, kMsgPaths, kListChoices, kItemFlagCheckBoxes);
    items[kChoices].enabledMask = ranged ? kAllChoices & ~kVirtualBit : kAllChoices;
    items[kUnits] = Cluster(kItemNoLabel, kMsgUnitChoices, kUnitChoices, 0);
    items[kRangesOnly].text = kMsgRangesOnly;
    items[kRangesOnly].type = kItemStaticText;
    items[kRangesOnly].texts = TextPtr(rangesText.c_str());
    items[kRangesOnly].flags = kItemFlagCheckBoxes;  // a UTF-16 text
    items[kRangesButton].text = kItemNoLabel;
    items[kRangesButton].type = g_editor ? kItemButton : kItemSpacer;
    items[kRangesButton].texts = kMsgRangesButton;
    items[kRangesButton].command = ItemCommand(kRangesButton);
    const int32_t end = ItemDialogRun(nullptr, items, kItems, &v, sizeof v);
    if (end == ItemCommand(kRangesButton) && g_editor) {
      g_editor(nullptr, options.ranges);
      continue;
    }
    if (end == ListFileBrowseCommand(kBrowse)) {
      ListFileChoose(buffer, kListPathUnits, kMsgSectorList);
      continue;
    }
    if (end != kCmdOk) {
      options.ranges.entries.clear();
      return false;
    }
    path = buffer;
    options.paths = v.choices & kPathsBit;
    options.virtualRuns = !ranged && (v.choices & kVirtualBit);
    options.inlineData = v.choices & kInlineBit;
    options.bytes = v.units == 1;
    return true;
  }
}

}  // namespace zova
