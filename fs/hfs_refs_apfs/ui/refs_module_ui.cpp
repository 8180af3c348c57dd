#include "fs/hfs_refs_apfs/ui/refs_module_ui.h"

#include <vector>

#include "base/message_ids.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/params_boxes.h"

namespace zova {
namespace {

constexpr int kTitleUnits = 127;

ItemRecord Number(TextArg label, const char* format, int32_t dataSize) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.dataSize = dataSize;
  return r;
}

ItemRecord Spacer() {
  ItemRecord r;
  r.type = kItemSpacer;
  return r;
}

// A list of choices whose index is the value.
ItemRecord Choices(TextArg label, const char* texts) {
  ItemRecord r;
  r.text = label;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(uint32_t);
  r.texts = TextPtr(texts);
  return r;
}

ItemRecord UseMirror() {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = kItemNoLabel;
  r.texts = TextPtr("Use Mirror");
  r.entryCount = 1;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

RefsParamsQuestionsUi g_questions;

}  // namespace

bool RefsParamsQuestionsUi::RefsDialog(View* owner, RefsParamsDialogData& d) {
  char16_t title[kTitleUnits + 1];
  const int n = TextCopyWide(title, TextPtr("ReFS - "), kTitleUnits);
  TextCopyWide(title + n, kMsgOpenVolume, kTitleUnits - n);
  ItemRecord header;
  header.type = kItemHeader;
  header.text = TextPtr(title);
  header.textWide = true;
  header.flags = kDlgDefaultFlags;
  const std::vector<ItemRecord> items = {
      header,
      Choices(TextPtr("ReFS Version"), "v1\0v3\0"),
      Number(TextPtr("Sector Size & Vol. Sign."), "%l", sizeof d.bytesPerSector),
      Number(kItemContinuesRow, "%lX", sizeof d.volumeSignature),
      Number(TextPtr("Cluster & Node Size"), "%l", sizeof d.clusterSize),
      Number(kItemContinuesRow, "%l", sizeof d.pageSize),
      Number(TextPtr("Clusters per Band:"), "%l", sizeof d.clustersPerBand),
      Spacer(),
      Number(TextPtr("Dir. Descr. Clust. (hex)"), "%IX", sizeof d.objectCluster),
      Spacer(),
      Number(TextPtr(" & Mirror (hex)"), "%IX", sizeof d.objectMirror),
      UseMirror(),
      Number(TextPtr("Bands Descr. Clust. (hex)"), "%IX", sizeof d.containerCluster),
      Spacer(),
      Number(TextPtr(" & Mirror (hex)"), "%IX", sizeof d.containerMirror),
      UseMirror(),
      Number(TextPtr("Total Sectors Number"), "%I", sizeof d.totalSectors),
      Spacer(),
      Number(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      Choices(kItemContinuesRow, "LBA\0bytes\0"),
  };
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

bool RefsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, void* record,
                                    ParamsEdit& edit) {
  return record && RefsParamsEdit(owner, showDialog, device, *this, *static_cast<RefsParams*>(record), edit);
}

std::unique_ptr<FsModule> MakeRefsModuleUi() {
  SetRefsParamsQuestions(&g_questions);
  InstallParamsCheckUi();
  return std::make_unique<RefsModuleUi>();
}

}  // namespace zova
