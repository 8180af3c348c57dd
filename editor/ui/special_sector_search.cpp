// "Search for Special Sector": the dialog of the kinds and the direction,
// and the walk under the device's runner from the cursor's sector. A hit
// goes to the shell, which opens the device at that sector.
#include <string>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "device/ui/run_guarded_window.h"
#include "editor/search_params.h"
#include "editor/special_sectors.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/search_string.h"
#include "ui/app_commands.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr uint16_t kHelpSearchSpecial = 4770;
constexpr uint32_t kNotFoundBox = 0x400;
constexpr int32_t kFirstColumnKinds = 10;

struct SpecialRecord {
  int32_t firstKinds = 0;
  int32_t otherKinds = 0;
  int32_t backward = 0;
};

// The fixed names of the first count kinds as a cluster's captions.
std::string Captions(int32_t count) {
  std::string list;
  for (int32_t k = 0; k < count; ++k) {
    list += SpecialSectorKindName(k);
    list += '\0';
  }
  return list;
}

ItemRecord Checks(TextArg captions, int32_t count, TextArg label) {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = label;
  r.texts = captions;
  r.entryCount = count;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = 4;
  return r;
}

bool SpecialSectorDialogRun(View* owner) {
  const std::string first = Captions(kFirstColumnKinds);
  ItemRecord items[4];
  items[0].type = kItemHeader;
  items[0].text = kMsgSpecialSectorSearchTitle;
  items[0].flags = kDlgDefaultFlags;
  items[0].command = kHelpSearchSpecial;
  items[1] = Checks(TextPtr(first.c_str()), kFirstColumnKinds, kItemNoLabel);
  items[2] = Checks(kMsgRecordKinds, kSpecialKindCount - kFirstColumnKinds, kItemContinuesRow);
  items[3].type = kItemCluster;
  items[3].text = kItemNoLabel;
  items[3].texts = kMsgDirections;
  items[3].entryCount = 2;
  items[3].dataSize = 4;
  const uint32_t flags = LastSearchFlags();
  SpecialRecord r;
  r.firstKinds = int32_t(flags & (KindBit(kFirstColumnKinds) - 1));
  r.otherKinds = int32_t((flags >> kFirstColumnKinds) & (KindBit(kSpecialKindCount - kFirstColumnKinds) - 1));
  r.backward = SpecialSectorBackward() ? 1 : 0;
  if (ItemDialogRun(owner, items, 4, &r, sizeof r) != kCmdOk) return false;
  // The string search's mark goes: "Search Again" repeats this search.
  LastSearchFlags() = uint32_t(r.firstKinds) | uint32_t(r.otherKinds) << kFirstColumnKinds;
  SpecialSectorBackward() = r.backward != 0;
  return true;
}

int32_t SpecialSectorTask(DeviceObject& device, void* data) {
  SpecialSectorSearch& s = *static_cast<SpecialSectorSearch*>(data);
  Progress* progress = DevAttachedProgress(device);
  if (progress) ProgressSetAbortQuestion(progress, 0);
  s.progress = [progress](int64_t sector, int32_t percent) {
    if (!progress) return true;
    ArgRecord args;
    args.u64(uint64_t(sector)).i32(percent);
    ProgressSetTextFmt(progress, kMsgProgress, args, percent);
    return !ProgressQueryAbort(progress);
  };
  if (progress) s.requestAbort = [progress] { ProgressRequestAbortSimple(progress); };
  return SpecialSectorWalk(s);
}

}  // namespace

bool SearchSpecialSector(View* owner, DeviceObject& device, uint32_t kinds, SectorOpenRequest& request, bool backward,
                         int64_t startSector) {
  SpecialSectorSearch s;
  s.device = &device;
  s.kinds = kinds;
  s.startSector = startSector;
  s.backward = backward;
  s.request = &request;
  Progress* progress = nullptr;
  if (!DevRunGuarded(device, SpecialSectorTask, &s, &progress, kGuardAttachProgress)) return false;
  if (!s.found && !s.stopped) MsgBoxId(owner, kMsgSectorNotFound, kNotFoundBox);
  return s.found;
}

void ObjectEditorWindowSearchSpecial(ObjectEditorWindow* window, View* owner) {
  if (!window->device || !AskPendingChanges(*window->device, true, true)) return;
  if (!SpecialSectorDialogRun(owner)) return;
  ObjectEditorWindowSearchSpecialAgain(window, owner);
}

void ObjectEditorWindowSearchSpecialAgain(ObjectEditorWindow* window, View* owner) {
  const uint32_t kinds = LastSearchFlags();
  if (kinds == 0 || !window->device || !AskPendingChanges(*window->device, false, true)) return;
  const uint32_t sector = window->device->blockSize ? window->device->blockSize : 512;
  const int64_t at = window->cursorDevicePosition;
  SectorOpenRequest request;
  if (!SearchSpecialSector(owner, *window->device, kinds, request, SpecialSectorBackward(), at < 0 ? 0 : at / sector))
    return;
  AppSendMessage<kCmdOpenSectorsRequest>(&request);
}

}  // namespace zova
