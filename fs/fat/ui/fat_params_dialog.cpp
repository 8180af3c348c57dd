// The "FAT/exFAT - Open Volume" dialog: the parameters of a volume on the
// pages "Main" and "Tables".
#include <cstring>
#include <vector>

#include "base/message_ids.h"
#include "fs/fat/ui/fat_questions_ui.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"

namespace zova {
namespace {

constexpr int32_t kFatUseModes = 5;
constexpr char kTitle[] = "FAT/exFAT - ";
constexpr int kTitleUnits = 127;
constexpr int32_t kRootEntriesDigits = 5;
constexpr int32_t kFatCountDigits = 1;

ItemRecord Page(TextArg text) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = text;
  return r;
}

ItemRecord Number(TextArg label, const char* format, int32_t dataSize, int32_t digits = 0) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.dataSize = dataSize;
  r.maxLength = digits;
  return r;
}

ItemRecord List(TextArg label, TextArg entries, int32_t count = 0) {
  ItemRecord r;
  r.text = label;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(uint32_t);
  r.texts = entries;
  r.entryCount = count;
  return r;
}

}  // namespace

bool FatQuestionsUi::ParamsDialog(View* owner, FatParamsDialogData& d) {
  char16_t title[kTitleUnits + 1];
  int n = TextCopyWide(title, TextPtr(kTitle), kTitleUnits);
  TextCopyWide(title + n, kMsgOpenVolume, kTitleUnits - n);
  ItemRecord header;
  header.type = kItemHeader;
  header.text = TextPtr(title);
  header.textWide = true;
  header.flags = kDlgDefaultFlags;
  ItemRecord items[] = {
      header,
      Page(kMsgMain),
      List(TextPtr("File System:"), TextPtr("FAT12\0FAT16\0FAT32\0ExFAT\0")),
      Number(TextPtr("Sector Size, Sec per Clust:"), "%hu", sizeof d.bytesPerSector),
      Number(kItemContinuesRow, "%hu", sizeof d.sectorsPerCluster),
      Number(TextPtr("Root Dir Entries:"), "%u", sizeof d.rootEntries, kRootEntriesDigits),
      Number(TextPtr("Total Sectors:"), "%I", sizeof d.totalSectors),
      Number(TextPtr("First Data Sector:"), "%u", sizeof d.firstDataSector),
      Number(TextPtr("Root Cluster:"), "%u", sizeof d.rootCluster),
      Number(TextPtr("Start offset:"), "%I", sizeof d.startOffset),
      List(kItemContinuesRow, TextPtr("LBA\0bytes\0")),
      Page(TextPtr("Tables")),
      List(TextPtr("FAT tables:"), kMsgFatUseModes, kFatUseModes),
      Number(TextPtr("Reserved Sectors:"), "%u", sizeof d.reservedSectors),
      Number(TextPtr("Number of FATs:"), "%hu", sizeof d.fatCount, kFatCountDigits),
      Number(TextPtr("Sectors per FAT:"), "%u", sizeof d.sectorsPerFat),
  };
  ItemDialogRecord r;
  r.Put(d.fileSystem);
  r.Put(d.bytesPerSector);
  r.Put(d.sectorsPerCluster);
  r.Put(d.rootEntries);
  r.Put(d.totalSectors);
  r.Put(d.firstDataSector);
  r.Put(d.rootCluster);
  r.Put(d.startOffset);
  r.Put(d.startUnit);
  r.Put(d.fatTables);
  r.Put(d.reservedSectors);
  r.Put(d.fatCount);
  r.Put(d.sectorsPerFat);
  if (ItemDialogRun(owner, items, int32_t(std::size(items)), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.fileSystem);
  r.Get(d.bytesPerSector);
  r.Get(d.sectorsPerCluster);
  r.Get(d.rootEntries);
  r.Get(d.totalSectors);
  r.Get(d.firstDataSector);
  r.Get(d.rootCluster);
  r.Get(d.startOffset);
  r.Get(d.startUnit);
  r.Get(d.fatTables);
  r.Get(d.reservedSectors);
  r.Get(d.fatCount);
  r.Get(d.sectorsPerFat);
  return true;
}

}  // namespace zova
