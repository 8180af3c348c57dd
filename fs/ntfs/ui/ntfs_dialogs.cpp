// The "NTFS - Open Volume" parameters dialog and the options of the
// virtual-FS assembly.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/message_ids.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "ui/cluster.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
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
// The modes the mode choice shows: the MFT alone, and with found results.
constexpr uint32_t kShownModes = (1u << kNtfsModeQuick) | (1u << kNtfsModeDefault);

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

// The assembly: the MFT alone or with the found fragments of the NTFS
// scan, which records, and the INDX and include options that the choice
// lets change.
int32_t NtfsVolumeQuestionsUi::AssemblyOptions(void* owner, NtfsVfsOptions& o, NtfsAssemblyChoice& choice,
                                               bool pureFs) {
  const TextIdList indxTexts({kMsgIndxMerging, kMsgIndxMerging + 1, kMsgIndxMerging + 2});
  const TextIdList includeTexts({kMsgIncludeShifted, kMsgIncludeExtraFound, kMsgIncludeTech});
  const TextIdList modeTexts({kMsgQuickScan, kMsgDefaultVfs});
  ItemRecord modes = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  modes.texts = modeTexts.Arg();
  modes.entryCount = 2;
  modes.enabledMask = choice.availableModes & kShownModes;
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
  // The mode choice is shown when both modes are there to choose from.
  const bool showModes = !pureFs && (choice.availableModes & kShownModes) == kShownModes;
  std::vector<ItemRecord> items = {Header(kMsgAssemble, false, kHelpAssemble), Item(kMsgMain, kItemPage),
                                   Item(kMsgAssemble, kItemLabel)};
  if (showModes) items.push_back(modes);
  items.insert(items.end(), {selection, Item(kMsgAdvancedPage, kItemPage),
                             Number(kMsgMftNumbers, "%l", sizeof o.mftFirst, kRecordDigits),
                             Number(TextPtr("-"), "%l", sizeof o.mftEnd, kRecordDigits), indx, include});
  const uint32_t bits = NtfsOptionBits(o);
  const uint32_t mode = uint32_t(std::max(choice.mode, kNtfsModeQuick));
  ItemDialogRecord r;
  if (showModes) r.Put(mode);
  r.Put(SelectionState(o.recordSelection));
  r.Put(o.mftFirst);
  r.Put(o.mftEnd);
  r.Put(uint32_t(bits & kGroupMask));
  r.Put(uint32_t(bits >> kIncludeShift));
  if (ItemDialogRun(static_cast<View*>(owner), items.data(), int32_t(items.size()), r.data(), r.size()) != kCmdOk)
    return -1;
  uint32_t chosen = mode, state = 0, indxBits = 0, includeBits = 0;
  if (showModes) r.Get(chosen);
  r.Get(state);
  r.Get(o.mftFirst);
  r.Get(o.mftEnd);
  r.Get(indxBits);
  r.Get(includeBits);
  o.recordSelection = SelectionOf(state);
  NtfsStoreOptionBits(o, (indxBits & kGroupMask) | ((includeBits & kGroupMask) << kIncludeShift));
  choice.mode = int32_t(chosen);
  return choice.mode;
}

}  // namespace zova
