/*
 * Makes the APFS modules and shows the dialog that edits a volume's parameters. Making the volume
 * module first registers the question object whose ApfsDialog shows the fields; EditParamsDialog
 * then runs the edit and turns down a volume marked encrypted.
 */
#include "fs/apfs/ui/apfs_module_ui.h"

#include <iterator>

#include "base/message_ids.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "ui/message_box.h"
#include "volume/ui/params_boxes.h"
#include "volume/ui/params_dialog_items.h"

namespace zova {
namespace {

constexpr uint32_t kErrorBox = kDlgOk | 0x2;

// MakeApfsVolumeModuleUi hands out its address, so it has static storage instead of belonging to a
// module.
ApfsParamsQuestionsUi g_questions;

}  // namespace

bool ApfsParamsQuestionsUi::ApfsDialog(View* owner, ApfsParamsDialogData& d) {
  const ParamsDialogTitle title("APFS - ");
  ItemRecord items[] = {
      title.Header(),
      ParamsNumber(TextPtr("Block Size"), "%I", sizeof d.blockSize),
      ParamsNumber(TextPtr("Omap Object Id 0x"), "%IX", sizeof d.omapOid),
      ParamsNumber(TextPtr("Omap Tree Object Id 0x"), "%IX", sizeof d.omapTreeOid),
      ParamsNumber(TextPtr("Root Tree Object Id 0x"), "%IX", sizeof d.rootTreeOid),
      ParamsNumber(TextPtr("Total Blocks Number"), "%I", sizeof d.totalBlocks),
      ParamsNumber(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      ParamsUnits(),
  };
  // The record holds bare values without names: the Puts must follow the order of the items above,
  // and the Gets the order of the Puts. A field added or moved changes all three.
  ItemDialogRecord r;
  r.Put(d.blockSize);
  r.Put(d.omapOid);
  r.Put(d.omapTreeOid);
  r.Put(d.rootTreeOid);
  r.Put(d.totalBlocks);
  r.Put(d.startOffset);
  r.Put(d.startUnit);
  // The values are read back only after OK, so any other answer leaves d as it was.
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

bool ApfsVolumeModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, ApfsVolumeParams* r,
                                          ParamsEdit& edit) {
  // Without a record there is nothing to edit, and no dialog or message appears.
  if (!r) return false;
  auto& params = *r;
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
  InstallParamsCheckUi();
  return std::make_unique<ApfsVolumeModuleUi>();
}

}  // namespace zova
