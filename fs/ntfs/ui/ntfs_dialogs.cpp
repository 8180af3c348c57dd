// The "NTFS - Open Volume" parameters dialog and the options of the
// virtual-FS assembly.
#include <cstring>
#include <vector>

#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"

namespace zova {
namespace {

constexpr uint16_t kMsgOpenVolume = 1529;
constexpr uint16_t kMsgAssembleTitle = 2143;
constexpr uint16_t kMsgMainPage = 3140;
constexpr uint16_t kMsgAdvancedPage = 3142;
constexpr uint16_t kMsgMftNumbers = 2139;
constexpr uint16_t kHelpAssemble = 0x1297;
constexpr char kTitle[] = "NTFS - ";
constexpr int kTitleUnits = 127;
constexpr int32_t kNameUnits = kNtfsMftFileNameUnits;
constexpr int32_t kRecordDigits = 10;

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

// The assembly of the MFT alone: which records, and the INDX and include
// options. Found fragments come with the scanners.
int32_t NtfsVolumeQuestionsUi::AssemblyOptions(void* owner, NtfsVfsOptions& o, bool) {
  ItemRecord selection = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  selection.texts = TextPtr("in use only\0not in use and all directories\0all records\0");
  ItemRecord indx = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  indx.texts = TextPtr("advanced INDX merging\0auto INDX processing\0full INDX processing\0");
  indx.flags = kItemFlagCheckBoxes;
  ItemRecord include = Item(kItemNoLabel, kItemCluster, sizeof(uint32_t));
  include.texts = TextPtr("Include Tech. Records\0");
  include.flags = kItemFlagCheckBoxes;
  ItemRecord items[] = {
      Header(kMsgAssembleTitle, false, kHelpAssemble),
      Item(kMsgMainPage, kItemPage),
      Item(kMsgAssembleTitle, kItemLabel),
      selection,
      Item(kMsgAdvancedPage, kItemPage),
      Number(kMsgMftNumbers, "%l", sizeof o.mftFirst, kRecordDigits),
      Number(TextPtr("-"), "%l", sizeof o.mftEnd, kRecordDigits),
      indx,
      include,
  };
  constexpr uint32_t kFullBit = 0x4;
  struct Values {
    uint32_t selection;
    int32_t first, end;
    uint32_t indx, include;
  } v{uint32_t(o.recordSelection), o.mftFirst, o.mftEnd,
      uint32_t((o.advancedIndxMerging ? 1 : 0) | (o.indxProcessing ? 2 : 0) | (o.fullIndxProcessing ? kFullBit : 0)),
      uint32_t(o.includeTechRecords ? 1 : 0)};
  if (ItemDialogRun(static_cast<View*>(owner), items, int32_t(std::size(items)), &v, sizeof v) != kCmdOk) return -1;
  o.recordSelection = int32_t(v.selection);
  o.mftFirst = v.first;
  o.mftEnd = v.end;
  o.advancedIndxMerging = v.indx & 1;
  o.indxProcessing = (v.indx & (2 | kFullBit)) != 0;
  o.fullIndxProcessing = (v.indx & kFullBit) != 0;
  o.includeTechRecords = v.include & 1;
  return int32_t(VfsOpenMode::PureResults);
}

}  // namespace zova
