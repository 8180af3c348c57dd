/*
 * Shows the ReFS parameter dialog and hooks it into the parameter check. The module maker
 * registers one file-wide questions object, then returns a module whose EditParamsDialog passes
 * itself and the record to RefsParamsEdit. The dialog copies RefsParamsDialogData into a flat
 * record, runs over it and copies it back only after OK.
 */
#include "fs/refs/ui/refs_module_ui.h"

#include <vector>

#include "base/message_ids.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/params_boxes.h"
#include "volume/ui/params_dialog_items.h"

namespace zova {
namespace {

// Registered by address in MakeRefsModuleUi, so it has static lifetime instead of belonging to a
// module.
RefsParamsQuestionsUi g_questions;

}  // namespace

bool RefsParamsQuestionsUi::RefsDialog(View* owner, RefsParamsDialogData& d) {
  const ParamsDialogTitle title("ReFS - ");
  const std::vector<ItemRecord> items = {
      title.Header(),
      ParamsChoices(TextPtr("ReFS Version"), "v1\0v3\0"),
      ParamsNumber(TextPtr("Sector Size & Vol. Sign."), "%l", sizeof d.bytesPerSector),
      ParamsNumber(kItemContinuesRow, "%lX", sizeof d.volumeSignature),
      ParamsNumber(TextPtr("Cluster & Node Size"), "%l", sizeof d.clusterSize),
      ParamsNumber(kItemContinuesRow, "%l", sizeof d.pageSize),
      ParamsNumber(TextPtr("Clusters per Band:"), "%l", sizeof d.clustersPerBand),
      ParamsSpacer(),
      ParamsNumber(TextPtr("Dir. Descr. Clust. (hex)"), "%IX", sizeof d.objectCluster),
      ParamsSpacer(),
      ParamsNumber(TextPtr(" & Mirror (hex)"), "%IX", sizeof d.objectMirror),
      ParamsCheckBox("Use Mirror"),
      ParamsNumber(TextPtr("Bands Descr. Clust. (hex)"), "%IX", sizeof d.containerCluster),
      ParamsSpacer(),
      ParamsNumber(TextPtr(" & Mirror (hex)"), "%IX", sizeof d.containerMirror),
      ParamsCheckBox("Use Mirror"),
      ParamsNumber(TextPtr("Total Sectors Number"), "%I", sizeof d.totalSectors),
      ParamsSpacer(),
      ParamsNumber(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      ParamsChoices(kItemContinuesRow, "LBA\0bytes\0"),
  };
  // The record holds values by position: Put order must match the value items above, and Get order
  // below must match Put. The title and the four spacers take no Put, so 20 items give 15 values;
  // a new field belongs in all three lists.
  ItemDialogRecord r;
  r.Put(d.version);
  r.Put(d.bytesPerSector);
  r.Put(d.volumeSignature);
  r.Put(d.clusterSize);
  r.Put(d.pageSize);
  r.Put(d.clustersPerBand);
  r.Put(d.objectCluster);
  r.Put(d.objectMirror);
  r.Put(d.objectUseMirror);
  r.Put(d.containerCluster);
  r.Put(d.containerMirror);
  r.Put(d.containerUseMirror);
  r.Put(d.totalSectors);
  r.Put(d.startOffset);
  r.Put(d.startUnit);
  // Any result but OK leaves before the first Get, so d keeps the caller's values.
  if (ItemDialogRun(owner, const_cast<ItemRecord*>(items.data()), int32_t(items.size()), r.data(), r.size()) !=
      kCmdOk)
    return false;
  r.Get(d.version);
  r.Get(d.bytesPerSector);
  r.Get(d.volumeSignature);
  r.Get(d.clusterSize);
  r.Get(d.pageSize);
  r.Get(d.clustersPerBand);
  r.Get(d.objectCluster);
  r.Get(d.objectMirror);
  r.Get(d.objectUseMirror);
  r.Get(d.containerCluster);
  r.Get(d.containerMirror);
  r.Get(d.containerUseMirror);
  r.Get(d.totalSectors);
  r.Get(d.startOffset);
  r.Get(d.startUnit);
  return true;
}

bool RefsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, RefsParams* r,
                                    ParamsEdit& edit) {
  // A null record gives false here, before r is dereferenced.
  return r && RefsParamsEdit(owner, showDialog, device, *this, *r, edit);
}

std::unique_ptr<FsModule> MakeRefsModuleUi() {
  SetRefsParamsQuestions(&g_questions);
  InstallParamsCheckUi();
  return std::make_unique<RefsModuleUi>();
}

}  // namespace zova
