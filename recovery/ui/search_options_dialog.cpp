#include "recovery/ui/search_options_dialog.h"

#include <cstddef>

#include "base/strings.h"
#include "recovery/recovery_options.h"
#include "ui/item_dialog.h"

namespace zova {

namespace {

constexpr TextArg kMsgListOnPanel = 1681;  // "List matching items on a panel"
constexpr TextArg kMsgNameFilter = 1702;   // "name filter:"
constexpr TextArg kMsgFolderNames = 3501;  // "include directory names"
constexpr int32_t kMarkChoices = 3;
constexpr int32_t kMaskUnits = kRecoveryNameMaskUnits - 1;

enum Action : int32_t { kListOnPanel = 0, kMark = 1, kUnmark = 2 };

// The dialog's record, in item order; the text item holds a pointer to
// the buffer it edits.
struct SearchValues {
  int32_t action = kListOnPanel;
  int32_t nameFilter = 0;
  char16_t* masks = nullptr;
  int32_t folderNames = 0;
};
static_assert(offsetof(SearchValues, masks) == 8);

}  // namespace

bool RecoverOptionsDialogRun(FilePanel*, TextArg title, RecoveryOptions& o) {
  char16_t masks[kRecoveryNameMaskUnits] = {};
  SearchValues v;
  v.masks = masks;
  v.action = o.listOnPanel ? kListOnPanel : o.unmark == 1 ? kUnmark : kMark;
  v.nameFilter = o.nameFilter != nullptr;
  WStrLCopy(masks, o.nameMasks, kMaskUnits);
  v.folderNames = o.includeDirNames;
  ItemRecord items[6];
  items[0].type = kItemHeader;
  items[0].text = title;
  items[0].flags = kDlgOk | kDlgCancel;
  items[1].type = kItemCluster;
  items[1].text = kItemNoLabel;
  items[1].texts = kMsgListOnPanel;
  items[1].entryCount = kMarkChoices;
  items[1].dataSize = 4;
  items[2].type = kItemCluster;
  items[2].text = kItemNoLabel;
  items[2].texts = kMsgNameFilter;
  items[2].entryCount = 1;
  items[2].flags = kItemFlagCheckBoxes;
  items[2].dataSize = 4;
  items[3].type = kItemTextWide;
  items[3].text = kItemContinuesRow;
  items[3].maxLength = kMaskUnits;
  items[3].dataSize = int32_t(sizeof v.masks);
  items[4].type = kItemCluster;
  items[4].text = kItemNoLabel;
  items[4].texts = kMsgFolderNames;
  items[4].entryCount = 1;
  items[4].flags = kItemFlagCheckBoxes;
  items[4].dataSize = 4;
  if (ItemDialogRun(nullptr, items, 5, &v, sizeof v) != 1) return false;
  o.listOnPanel = v.action == kListOnPanel;
  o.unmark = v.action == kUnmark ? 1 : 0;
  WStrLCopy(o.nameMasks, masks, kMaskUnits);
  o.nameFilter = v.nameFilter && o.nameMasks[0] ? o.nameMasks : nullptr;
  o.includeDirNames = v.folderNames != 0;
  return true;
}

}  // namespace zova
