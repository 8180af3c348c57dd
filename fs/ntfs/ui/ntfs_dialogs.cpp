// The "NTFS - Open Volume" parameters dialog and the options of the
// virtual-FS assembly.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/fragment_class_controls.h"
#include "volume/ui/text_id_list.h"

namespace zova {
namespace {

constexpr uint16_t kHelpAssemble = 0x1297;
constexpr char kTitle[] = "NTFS - ";
constexpr int kTitleUnits = 127;
constexpr int32_t kNameUnits = kNtfsMftFileNameUnits;
constexpr int32_t kRecordDigits = 10;
constexpr uint32_t kSelectionThirdState = 0x10001;
// The option bits: three INDX check boxes, then three include check boxes.
constexpr int32_t kOptionGroupSize = 3;
constexpr uint32_t kGroupMask = 0x7;
constexpr int kIncludeShift = 3;
constexpr uint32_t kAllOptions = 0x3F;
// The modes the mode choice shows: the MFT alone, with found results, and
// the classes stepped to beside the level.
constexpr int32_t kModeCaptions = 3;
constexpr uint32_t kShownModes = (1u << kNtfsModeQuick) | (1u << kNtfsModeDefault) | (1u << kNtfsModeCustom);
constexpr uint32_t kAssembleDialogFlags = 0x2C03;
constexpr int32_t kMainPageItem = 1;
constexpr int32_t kLevelWidth = 40;
// "Volume FS Fragments..." ends the dialog with this.
constexpr int32_t kFragmentsResult = 7;
// Without found fragments nothing is merged, shifted or taken in extra.
constexpr uint32_t kFoundOnlyOptions = kNtfsOptAdvancedMerge | kNtfsOptShifted | kNtfsOptExtraFound;

ItemRecord Item(TextArg text, intptr_t type, int32_t dataSize = 0) {
  ItemRecord r;
  r.text = text;
  r.type = type;
  r.dataSize = dataSize;
  return r;
}

ItemRecord Number(TextArg label, const char* format, int32_t dataSize, int32_t digits = 0) {
  ItemRecord r = Item(label, reinterpret_cast<intptr_t>(format), dataSize);
  r.maxLength = digits;
  return r;
}

ItemRecord Header(TextArg title, bool wide, uint16_t help) {
  ItemRecord r = Item(title, kItemHeader);
  r.textWide = wide;
  r.flags = kDlgDefaultFlags;
  r.command = help;
  return r;
}

// The record selection as its three-state check box holds it: cleared for
// records in use, checked for all records, the third state for records not
// in use and all directories.
uint32_t SelectionState(int32_t selection) {
  return selection == kNtfsSelectInUse ? 0 : selection == kNtfsSelectAll ? 1 : kSelectionThirdState;
}

int32_t SelectionOf(uint32_t state) {
  return state == 0 ? kNtfsSelectInUse : state == 1 ? kNtfsSelectAll : kNtfsSelectFreeAndDirs;
}

// What the options dialog's hook works on: the choice record and the level
// area's controls, which show the choice's level and step its classes.
struct VfsDialogState {
  NtfsAssemblyChoice* choice = nullptr;
  FsFragmentClassState controls;
  FsFragmentUse use{true, 0};
  int32_t modeItem = -1;
  int32_t indxItem = -1;
  int32_t includeItem = -1;
  bool syncing = false;
};

Cluster* ItemCluster(const ItemRecord* items, int32_t item) {
  return item >= 0 ? dynamic_cast<Cluster*>(items[item].control) : nullptr;
}

// The option values as the two check-box groups hold them.
void ReadOptionGroups(const VfsDialogState& s, const ItemRecord* items) {
  NtfsAssemblyChoice& c = *s.choice;
  if (Cluster* indx = ItemCluster(items, s.indxItem)) c.values = (c.values & ~kGroupMask) | ClusterGetValue(indx);
  if (Cluster* include = ItemCluster(items, s.includeItem))
    c.values = (c.values & ~(kGroupMask << kIncludeShift)) | ((ClusterGetValue(include) & kGroupMask) << kIncludeShift);
}

// The option bits that may change now: in the quick mode nothing found is
// merged, yet Include Extra Found stays while the small fragments are chosen.
uint32_t EnabledOptions(const NtfsAssemblyChoice& c) {
  uint32_t enabled = c.enabledOptions;
  if (c.mode == kNtfsModeQuick) enabled &= ~kFoundOnlyOptions;
  if (c.classes & kNtfsFragSmall) enabled |= c.enabledOptions & kNtfsOptExtraFound;
  return enabled;
}

// Brings the mode choice, the level area and the check boxes in line with
// the choice record.
void SyncDialog(Dialog* dialog, VfsDialogState& s, ItemRecord* items) {
  NtfsAssemblyChoice& c = *s.choice;
  FsFragmentClassState& k = s.controls;
  if (k.gaugeItem > 0) NtfsChoiceLevel(c);
  s.use.available = c.availableClasses;
  k.mode = c.mode;
  k.enabledModes = c.availableModes & kShownModes;
  k.chosen = c.classes;
  std::copy(std::begin(c.level), std::end(c.level), std::begin(k.gauge));
  const uint32_t available = c.availableClasses ? c.availableClasses : kNtfsFragAllClasses;
  k.canStepDown = c.classes != 0;
  k.canStepUp = (c.classes & available) != available;
  s.syncing = true;
  // The mode the steps chose must be selectable before it is set.
  if (Cluster* modes = ItemCluster(items, s.modeItem)) ClusterSetEnabledItems(modes, k.enabledModes);
  FsFragmentsDialogSync(dialog, k);
  c.values = (c.classes & kNtfsFragSmall) ? c.values | kNtfsOptExtraFound : c.values & ~kNtfsOptExtraFound;
  const uint32_t enabled = EnabledOptions(c);
  if (Cluster* indx = ItemCluster(items, s.indxItem)) {
    ClusterSetValue(indx, c.values & kGroupMask);
    ClusterSetEnabledItems(indx, enabled & kGroupMask);
  }
  if (Cluster* include = ItemCluster(items, s.includeItem)) {
    ClusterSetValue(include, (c.values >> kIncludeShift) & kGroupMask);
    ClusterSetEnabledItems(include, (enabled >> kIncludeShift) & kGroupMask);
  }
  s.syncing = false;
}

// A check box changed: Include Extra Found takes the small fragments in or
// out, which makes the choice a custom one.
void OptionBoxChanged(NtfsAssemblyChoice& c) {
  const bool extra = c.values & kNtfsOptExtraFound;
  if (extra == ((c.classes & kNtfsFragSmall) != 0)) return;
  c.classes ^= kNtfsFragSmall;
  c.tableBuilt = false;
  c.mode = kNtfsModeCustom;
}

// The options dialog's event hook: the level area's controls, the fewer and
// more fragments steps, the mode choice and the check boxes. The boxes are
// read before a step, so that what the step sets in them stands.
void NtfsVfsDialogHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto* s = reinterpret_cast<VfsDialogState*>(static_cast<ItemDialog*>(dialog)->hookData);
  if (!s || !s->choice) return;
  s->controls.items = items;
  FsFragmentClassControlsCreate(dialog, s->controls, event);
  if (event.kind != kEventCommand || s->syncing) return;
  NtfsAssemblyChoice& c = *s->choice;
  const uint16_t code = event.code();
  Cluster* modes = ItemCluster(items, s->modeItem);
  if (code == kCmdClassStepDown || code == kCmdClassStepUp) {
    UiEventClear(event, dialog);
    ReadOptionGroups(*s, items);
    NtfsChoiceMoreLess(c, code, 0);
  } else if (code == kCmdValueChanged && modes && event.info() == uintptr_t(modes)) {
    const int32_t mode = int32_t(ClusterGetValue(modes));
    if (mode == c.mode) return;
    if (mode != kNtfsModeQuick && mode != kNtfsModeDefault) {
      // The custom mode is chosen in the fragment choice, outside the dialog.
      c.mode = mode;
      UiEventClear(event, dialog);
      dialog->EndModal(kCmdAssemblyModeChosen);
      return;
    }
    ReadOptionGroups(*s, items);
    NtfsChoiceMoreLess(c, 0, mode);
  } else if (code == kCmdValueChanged) {
    const bool box = event.info() == uintptr_t(ItemCluster(items, s->indxItem)) ||
                     event.info() == uintptr_t(ItemCluster(items, s->includeItem));
    if (!box) return;
    ReadOptionGroups(*s, items);
    OptionBoxChanged(c);
  } else if (code == kCmdDataLoaded) {
    ReadOptionGroups(*s, items);
  } else {
    return;
  }
  SyncDialog(dialog, *s, items);
}

}  // namespace

bool NtfsParamsQuestionsUi::ParamsDialog(View* owner, NtfsParamsDialogData& d) {
  char16_t title[kTitleUnits + 1];
  const int n = TextCopyWide(title, TextPtr(kTitle), kTitleUnits);
  TextCopyWide(title + n, kMsgOpenVolume, kTitleUnits - n);
  // The file name is bound by a pointer to the record's buffer.
  ItemRecord file = Item(kItemContinuesRow, kItemOpenFile, int32_t(sizeof d.mftFileName));
  file.maxLength = kNameUnits - 1;
  ItemRecord unit = Item(kItemContinuesRow, kItemComboSimple, sizeof d.startUnit);
  unit.texts = TextPtr("LBA\0bytes\0");
  ItemRecord items[] = {
      Header(TextPtr(title), true, 0),
      Number(TextPtr("Sector Size, Cluster Size:"), "%l", sizeof d.bytesPerSector),
      Number(kItemContinuesRow, "%l", sizeof d.clusterSize),
      Number(TextPtr("Bytes per MFT, per Index:"), "%l", sizeof d.mftRecordSize),
      Number(kItemContinuesRow, "%l", sizeof d.indexRecordSize),
      Number(TextPtr("MFT, MFTMirr Cluster (or 0):"), "%I", sizeof d.mftCluster),
      Number(kItemContinuesRow, "%I", sizeof d.mftMirrCluster),
      Item(TextPtr("MFT External File:"), kItemLabel),
      file,
      Number(TextPtr("Total Sectors Number:"), "%I", sizeof d.totalSectors),
      Number(TextPtr("Start Offset:"), "%I", sizeof d.startValue),
      unit,
  };
  ItemDialogRecord r;
  r.Put(d.bytesPerSector);
  r.Put(d.clusterSize);
  r.Put(d.mftRecordSize);
  r.Put(d.indexRecordSize);
  r.Put(d.mftCluster);
  r.Put(d.mftMirrCluster);
  r.Put(d.mftFileName);
  r.Put(d.totalSectors);
  r.Put(d.startValue);
  r.Put(d.startUnit);
  if (ItemDialogRun(owner, items, int32_t(std::size(items)), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.bytesPerSector);
  r.Get(d.clusterSize);
  r.Get(d.mftRecordSize);
  r.Get(d.indexRecordSize);
  r.Get(d.mftCluster);
  r.Get(d.mftMirrCluster);
  r.Get(d.mftFileName);
  r.Get(d.totalSectors);
  r.Get(d.startValue);
  r.Get(d.startUnit);
  return true;
}

// The assembly: the MFT alone, with the found fragments of the default
// classes or of the classes stepped to beside the level; which records, and
// the INDX and include options that the choice lets change.
int32_t NtfsVolumeQuestionsUi::AssemblyOptions(View* owner, NtfsVfsOptions& o, NtfsAssemblyChoice& choice,
                                               bool pureFs) {
  const TextIdList indxTexts({kMsgIndxMerging, kMsgIndxMerging + 1, kMsgIndxMerging + 2});
  const TextIdList includeTexts({kMsgIncludeShifted, kMsgIncludeExtraFound, kMsgIncludeTech});
  const TextIdList modeTexts({kMsgQuickScan, kMsgDefaultVfs, kMsgCustomMode});
  ItemRecord modes = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  modes.texts = modeTexts.Arg();
  modes.entryCount = kModeCaptions;
  modes.enabledMask = choice.availableModes & kShownModes;
  ItemRecord level = Item(kItemNoLabel, kItemCustomArea);
  level.width = kLevelWidth;
  level.rows = 1;
  ItemRecord selection = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  selection.texts = kMsgSelectionBox;
  selection.entryCount = 1;
  selection.flags = kClusterThreeState;
  ItemRecord indx = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  indx.texts = indxTexts.Arg();
  indx.entryCount = kOptionGroupSize;
  indx.flags = kItemFlagCheckBoxes;
  indx.enabledMask = choice.enabledOptions & kGroupMask;
  ItemRecord include = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  include.texts = includeTexts.Arg();
  include.entryCount = kOptionGroupSize;
  include.flags = kItemFlagCheckBoxes;
  include.enabledMask = (choice.enabledOptions >> kIncludeShift) & kGroupMask;
  // The mode choice is shown when both the MFT alone and the found results
  // are there to choose from; the level when the found results are.
  const uint32_t offered = choice.availableModes & ((1u << kNtfsModeQuick) | (1u << kNtfsModeDefault));
  const bool showModes = !pureFs && offered == ((1u << kNtfsModeQuick) | (1u << kNtfsModeDefault));
  const bool showLevel = !pureFs && (choice.availableModes & (1u << kNtfsModeDefault));
  VfsDialogState state;
  state.choice = &choice;
  std::vector<ItemRecord> items = {Header(kMsgAssemble, false, kHelpAssemble), Item(kMsgMain, kItemPage),
                                   Item(kMsgAssemble, kItemLabel)};
  items[0].flags = kAssembleDialogFlags;
  items[0].hook = NtfsVfsDialogHook;
  items[0].hookData = reinterpret_cast<uintptr_t>(&state);
  state.controls.gaugeOwnerItem = kMainPageItem;
  if (showModes) {
    state.modeItem = state.controls.modeItem = int32_t(items.size());
    items.push_back(modes);
  }
  if (showLevel) {
    state.controls.gaugeItem = int32_t(items.size());
    items.push_back(level);
  }
  items.insert(items.end(), {selection, Item(kMsgAdvancedPage, kItemPage),
                             Number(kMsgMftNumbers, "%l", sizeof o.mftFirst, kRecordDigits),
                             Number(TextPtr("-"), "%l", sizeof o.mftEnd, kRecordDigits)});
  state.indxItem = int32_t(items.size());
  state.includeItem = state.indxItem + 1;
  items.insert(items.end(), {indx, include});
  if (!pureFs) {
    ItemRecord button = Item(kItemNoLabel, kItemButton);
    button.texts = kMsgFragmentsButton;
    button.command = uint16_t(kFragmentsResult);
    items.push_back(button);
  }
  choice.values = (choice.values & ~kAllOptions) | NtfsOptionBits(o);
  const uint32_t mode = uint32_t(std::max(choice.mode, kNtfsModeQuick));
  ItemDialogRecord r;
  if (showModes) r.Put(mode);
  r.Put(SelectionState(o.recordSelection));
  r.Put(o.mftFirst);
  r.Put(o.mftEnd);
  r.Put(uint32_t(choice.values & kGroupMask));
  r.Put(uint32_t((choice.values >> kIncludeShift) & kGroupMask));
  const int32_t result = ItemDialogRun(owner, items.data(), int32_t(items.size()), r.data(), r.size());
  choice.acceptedWithOk = result == kCmdOk;
  if (result != kCmdOk && result != kCmdAssemblyModeChosen && result != kFragmentsResult) return -1;
  uint32_t chosen = uint32_t(std::max(choice.mode, kNtfsModeQuick)), stateBits = 0, indxBits = 0, includeBits = 0;
  if (showModes) r.Get(chosen);
  r.Get(stateBits);
  r.Get(o.mftFirst);
  r.Get(o.mftEnd);
  r.Get(indxBits);
  r.Get(includeBits);
  o.recordSelection = SelectionOf(stateBits);
  NtfsStoreOptionBits(o, (indxBits & kGroupMask) | ((includeBits & kGroupMask) << kIncludeShift));
  choice.mode = result == kFragmentsResult ? kNtfsModeCustom : int32_t(chosen);
  return choice.mode;
}

}  // namespace zova
