#include "fs/hfs_refs_apfs/ui/apfs_module_ui.h"

#include <iterator>

#include "base/message_ids.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int kTitleUnits = 127;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;

ItemRecord Number(TextArg label, const char* format, int32_t dataSize) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.dataSize = dataSize;
  return r;
}

ItemRecord Units() {
  ItemRecord r;
  r.text = kItemContinuesRow;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(uint32_t);
  r.texts = TextPtr("LBA\0bytes\0");
  return r;
}

ApfsParamsQuestionsUi g_questions;

}  // namespace

bool ApfsParamsQuestionsUi::ApfsDialog(View* owner, ApfsParamsDialogData& d) {
  char16_t title[kTitleUnits + 1];
  const int n = TextCopyWide(title, TextPtr("APFS - "), kTitleUnits);
  TextCopyWide(title + n, kMsgOpenVolume, kTitleUnits - n);
  ItemRecord header;
  header.type = kItemHeader;
  header.text = TextPtr(title);
  header.textWide = true;
  header.flags = kDlgDefaultFlags;
  ItemRecord items[] = {
      header,
      Number(TextPtr("Block Size"), "%I", sizeof d.blockSize),
      Number(TextPtr("Omap Object Id 0x"), "%IX", sizeof d.omapOid),
      Number(TextPtr("Omap Tree Object Id 0x"), "%IX", sizeof d.omapTreeOid),
      Number(TextPtr("Root Tree Object Id 0x"), "%IX", sizeof d.rootTreeOid),
      Number(TextPtr("Total Blocks Number"), "%I", sizeof d.totalBlocks),
      Number(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      Units(),
  };
  ItemDialogRecord r;
  r.Put(d.blockSize);
  r.Put(d.omapOid);
  r.Put(d.omapTreeOid);
  r.Put(d.rootTreeOid);
  r.Put(d.totalBlocks);
  r.Put(d.startOffset);
  r.Put(d.startUnit);
  if (ItemDialogRun(owner, items, int32_t(std::size(items)), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.blockSize);
  r.Get(d.omapOid);
  r.Get(d.omapTreeOid);
  r.Get(d.rootTreeOid);
  r.Get(d.totalBlocks);
  r.Get(d.startOffset);
  r.Get(d.startUnit);
  return true;
}

bool ApfsVolumeModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record,
                                          ParamsEdit& edit) {
  if (!record) return false;
  auto& params = *static_cast<ApfsVolumeParams*>(record);
  if (!ApfsParamsEdit(owner, showDialog, device, *this, params, edit)) return false;
  // Its metadata is encrypted too: nothing of it is shown as if it were data.
  if (!params.encrypted) return true;
  MsgBoxId(owner, kMsgApfsEncrypted, kErrorBox);
  return false;
}

std::unique_ptr<FsModule> MakeApfsContainerModule() {
  auto module = std::make_unique<ApfsContainerModule>();
  module->scanKind = kApfsScanKind;
  return module;
}

std::unique_ptr<FsModule> MakeApfsVolumeModuleUi() {
  SetApfsParamsQuestions(&g_questions);
  return std::make_unique<ApfsVolumeModuleUi>();
}

}  // namespace zova
