/*
 * Connects the scan controller with the user interface: it asks for the scan parameters and the
 * raw search, binds and refreshes scan windows, and shows messages. ScanParamsDialogRun turns a
 * request and the scan state into dialog values, runs the dialog again after each side dialog, and
 * writes the values into the request once the user confirms. The signature dialog is supplied
 * through SetRawSignatureSelector and may be absent. Cancelling either question discards the
 * request's parameter blocks. InstallScanControllerUi registers one object for both the controller
 * and log loading.
 */
#include "scan/ui/scan_controller_ui.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/device.h"
#include "device/raid_set.h"
#include "partition/fs_facts.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_hooks.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"
#include "scan/scan_params.h"
#include "scan/ui/full_scan_window.h"
#include "scan/ui/raid_calc_dialog.h"
#include "scan/ui/scan_params_dialog.h"
#include "scan/ui/scan_results_list.h"
#include "scan/ui/scan_window_record.h"
#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kLinearOnlyKinds = 0x01;
constexpr uint32_t kCalcOptionsNone = 7;
constexpr uint32_t kMixedShift = 16;
constexpr uint32_t kLowWord = 0xFFFF;
constexpr int64_t kAutoSaveOffInterval = 1024000000;
constexpr uint32_t kAnswerTaken = 0x01;
constexpr uint32_t kAnswerRawChanged = 0x08;
constexpr uint32_t kAnswerNewScanBits = 0x03;
constexpr uint32_t kErrorKind = 0x2;
constexpr uint32_t kWarningFlags = 0x40001;
constexpr int32_t kWarningUnits = 8191;
constexpr uintptr_t kNoOpenVolume = 2;
constexpr char kLogMasks[] = "*.log";

// The raw-search question: its items, in the order of its record.
enum RawQuestionItem : int32_t {
  kRawHeader,
  kRawBox,
  kRawSpacer,
  kRawTypes,
  kRawDescription,
  kRawCaptions,
  kRawItemCount,
};
// The signatures button ends the question with its own command.
constexpr uint16_t kRawTypesEnding = ItemCommand(kRawTypes);

// The signatures follow the box: they matter only with the raw search.
void RawQuestionEvent(Dialog*, UiEvent& event, ItemRecord* items) {
  // Reacts to the first loading of the data as well as to later clicks, so the button is already
  // in the right state when the question opens.
  if (event.kind != kEventCommand || (event.code() != kCmdDataLoaded && event.code() != kCmdValueChanged)) return;
  auto* box = static_cast<Cluster*>(items[kRawBox].control);
  if (box) ControlSetEnabled((ClusterGetValue(box) & 1) != 0, items[kRawTypes].control);
}

// The text lists hold message ids in pointer-sized slots and end with nullptr.
const void* TextSlot(TextArg id) { return reinterpret_cast<const void*>(id); }

// "Include Raw search" with its signatures, then "Scan" or "Cancel"; the
// ending command, the box's state in value.
int32_t RawQuestionRun(View* owner, int32_t& value) {
  // This list and the captions are local and only referenced by the items; that works because the
  // dialog runs to its end before this function returns.
  const void* const box[] = {TextSlot(kTextListMarkUtf8), TextSlot(kMsgIncludeRawSearch), nullptr};
  // Only OK and Cancel are shown: "Scan" and "&Cancel".
  const void* const captions[] = {TextSlot(kTextListMarkUtf8), TextSlot(kMsgOk),     TextSlot(kMsgCancel),
                                  TextSlot(kMsgScanButton),    TextSlot(kMsgCancel), TextSlot(kMsgCancel),
                                  nullptr};
  std::array<ItemRecord, kRawItemCount> items;
  ItemRecord& header = items[kRawHeader];
  header.type = kItemHeader;
  header.flags = kDlgOk | kDlgCancel | kDlgMessageBoxLayout;
  header.hook = RawQuestionEvent;
  ItemRecord& check = items[kRawBox];
  check.text = kItemNoLabel;
  check.type = kItemCluster;
  check.texts = TextPtr(box);
  check.entryCount = 1;
  check.flags = kItemFlagCheckBoxes;
  // No other item here is given data, so the whole record is this one integer and value can be
  // bound directly.
  check.dataSize = sizeof(int32_t);
  items[kRawSpacer].type = kItemSpacer;
  ItemRecord& types = items[kRawTypes];
  types.text = kItemNoLabel;
  types.type = kItemButton;
  types.texts = kMsgRawTypesButton;
  types.command = kRawTypesEnding;
  ItemRecord& description = items[kRawDescription];
  description.type = kItemDescription;
  description.text = kMsgRawFindsMoreHint;
  items[kRawCaptions].type = kItemCaptions;
  items[kRawCaptions].texts = TextPtr(captions);
  return ItemDialogRun(owner, items.data(), kRawItemCount, &value, sizeof value);
}

// Built on first use, so a selector can be set no matter in which order static objects are
// initialised.
RawSignatureSelector& Selector() {
  static RawSignatureSelector selector;
  return selector;
}

uint32_t Bit(int32_t kind) { return 1u << kind; }

FullScanWindow* WindowOf(View* view) { return dynamic_cast<FullScanWindow*>(view); }

// One option word for the selected kinds 1..9; bits in which they differ
// are marked mixed in the upper half.
uint32_t CommonOptions(const FullScanRequest& r) {
  // Comparing with the first selected kind is enough: if two words differ in a bit, at least one
  // of them differs there from the first. Kind 0 is left out.
  bool first = true;
  uint32_t word = 0, mixed = 0;
  for (int32_t k = 1; k < kScanKindCount; ++k) {
    if (!(r.selectedModules & Bit(k))) continue;
    const uint32_t w = r.moduleFlags[size_t(k)] & kLowWord;
    if (first) {
      word = w;
      first = false;
    } else {
      mixed |= w ^ word;
    }
  }
  // Words 5 and 4 differ in bit 0 and give 0x10005. With no kind selected the fixed default is
  // returned, with nothing marked as mixed.
  return first ? kCalcOptionsNone : word | (mixed << kMixedShift);
}

void WriteBack(const DeviceScanState& s, const ScanParamsValues& v, FullScanRequest& r) {
  const int64_t deviceSectors = ScanDeviceSectors(s);
  // The first sector is settled before the last, which is compared with it. On a device of 1000
  // sectors, 1200 to 500 becomes 0 to 500, while 600 to 500 becomes 600 to 999.
  r.firstSector = v.firstSector < 0 || v.firstSector >= deviceSectors ? 0 : v.firstSector;
  r.lastSector = v.lastSector < r.firstSector || v.lastSector >= deviceSectors ? deviceSectors - 1 : v.lastSector;
  r.scanFlags = v.jumping ? 0 : kScanFlagLinear;
  ScanParamsBoxWords boxes = {};
  std::copy(v.kindBoxes.begin(), v.kindBoxes.end(), boxes.begin());
  r.selectedModules = ScanParamsBoxesToKinds(boxes);
  const uint32_t stillMixed = v.calcOptions >> kMixedShift;
  for (int32_t k = 1; k < kScanKindCount; ++k) {
    uint32_t& word = r.moduleFlags[size_t(k)];
    // A bit still marked as mixed keeps each kind's own value, the others take the dialog's. A
    // word of 4 with options 0x10003 becomes 2: bit 0 stays clear, bit 1 is set and bit 2 is
    // cleared. The loop covers unselected kinds too, and the upper half of each word ends up 0.
    word = (word & stillMixed) | (v.calcOptions & kLowWord & ~stillMixed);
  }
  r.newScan = v.newScanFlags & kScanRestart;
  r.clearResults = v.newScanFlags & kScanClearResults;
  if (v.autosave && v.logPath && v.logPath[0]) {
    WStrLCopy(r.autoSavePath, v.logPath, kScanPathUnits - 1);
    const int64_t sb = s.sectorBytes ? s.sectorBytes : kScanDefaultSectorBytes;
    const int64_t count = AutosaveFrequencyCount(v.frequency);
    // Divided into whole sectors first, then turned into bytes: a distance of 1000000 sectors, a
    // count of 10 and 512-byte sectors give 51200000. The minimum of one sector keeps a short
    // range from yielding 0, which would read as autosave switched off.
    r.autoSaveInterval = std::max<int64_t>((r.lastSector - r.firstSector) / count * sb, sb);
    r.autoSaveKeepPrevious = v.logOptions & kScanLogKeepPrevious;
    r.autoSaveVerify = v.logOptions & kScanLogVerify;
  } else {
    // An empty path marks autosave as off; a marked box without a path ends here too. The interval
    // keeps its previous value.
    r.autoSavePath[0] = 0;
  }
}

}  // namespace

// An empty selector is allowed, since both users test it before the call.
void SetRawSignatureSelector(RawSignatureSelector selector) { Selector() = std::move(selector); }

// Returns true both for a scan to start and for a loaded log; request.logLoaded tells them apart.
bool ScanParamsDialogRun(View* owner, DeviceScanState& state, View* window, FullScanRequest& request) {
  DeviceObject* device = state.scanDevice;
  if (!device) return false;
  const bool raid = request.selectedModules == kScanSelectRaidCalc;
  // A calculation view without its parameters asks for them first.
  if (raid && IsCompositeDevice(*device) && !device->raidSet.calcParams) {
    // Stored in the set before the dialog runs and removed on cancel, so that the next call finds
    // no parameters and asks again.
    device->raidSet.calcParams = std::make_unique<RaidCalcParams>();
    if (!RaidCalcDialog(owner, device->raidSet, *device->raidSet.calcParams)) {
      device->raidSet.calcParams.reset();
      return false;
    }
  }
  ScanParamsOldValues old;
  // Without earlier results there is nothing to compare with, and the dialog gets a null pointer
  // for the old values.
  const bool hasOld = state.save.changedSinceSave || state.save.saveHandled;
  if (hasOld) {
    old.firstSector = state.run.rangeFirstSector;
    // The state keeps the end of the range exclusive, whereas the dialog shows the last sector
    // itself.
    old.lastSector = state.run.rangeEndSector - 1;
    old.jumping = (state.run.scanFlags & kScanFlagLinear) ? 0 : 1;
    old.kinds = state.modules.selectedModules;
  }
  // The dialog values point to this buffer, so WriteBack has to copy the path before this function
  // returns.
  char16_t path[kScanPathUnits] = {};
  WStrLCopy(path, state.save.autoSavePath, kScanPathUnits - 1);
  ScanParamsValues values;
  values.firstSector = request.firstSector;
  values.lastSector = request.lastSector;
  ScanParamsBoxWords boxes = {};
  ScanParamsKindsToBoxes(request.selectedModules, boxes);
  std::copy(boxes.begin(), boxes.end(), values.kindBoxes.begin());
  values.jumping = (request.scanFlags & kScanFlagLinear) ? 0 : 1;
  values.calcOptions = raid ? 0 : CommonOptions(request);
  values.autosave = state.save.autoSaveInterval > 0 ? 1 : 0;
  values.logPath = path;
  const int64_t rangeBytes = (request.lastSector - request.firstSector) * int64_t(state.sectorBytes);
  // With autosave off the interval is no basis for a choice, so a fixed one stands in and the
  // dialog still has a frequency selected.
  values.frequency = AutosaveFrequencyChoice(
      rangeBytes, state.save.autoSaveInterval > 0 ? state.save.autoSaveInterval : kAutoSaveOffInterval);
  values.logOptions =
      (state.save.autoSaveKeepPrevious ? kScanLogKeepPrevious : 0) | (state.save.autoSaveVerify ? kScanLogVerify : 0);
  values.newScanFlags = (request.newScan ? kScanRestart : 0) | (request.clearResults ? kScanClearResults : 0);
  ScanParamsDialogRecord record;
  record.mode = (request.offerLoad ? kScanParamsOfferLoad : 0) | (raid ? kScanParamsRaidCalc : kScanParamsNormal);
  record.rawFinished = state.modules.moduleStates[kScanKindRaw] & kModuleFinished;
  record.device = device;
  // The dialog edits the values in place, so entries survive each new round of the loop below.
  record.values = &values;
  record.old = hasOld ? &old : nullptr;
  record.rawHintKinds = ScanKindsWhere([](const FsFacts& f) { return f.rawSearchHelps; });
  record.linearOnlyKinds = kLinearOnlyKinds;
  record.jumpingDefault = values.jumping;
  // Lives outside the loop: once the signatures have changed, later rounds remember it.
  bool rawChanged = false;
  // Enter scans, as the dialog's default button says.
  if (ScanParamsDialog* dialog = ScanParamsDialogShared()) DialogSetInitialFocus(dialog, dialog->scan);
  // A side dialog, or an answer that refuses, leads back here; OK, a loaded log and any command
  // not handled below leave the function.
  for (;;) {
    const uint16_t command = ScanParamsDialogExecute(owner, record);
    if ((command == kCmdOk && !raid) || command == kCmdScanParamsRawTypes) {
      // There is nothing to ask if no earlier results exist or if the user has already chosen to
      // clear them.
      if (record.old && !(values.newScanFlags & kScanClearResults)) {
        ScanParamsBoxWords chosen = {};
        std::copy(values.kindBoxes.begin(), values.kindBoxes.end(), chosen.begin());
        const uint32_t kinds = ScanParamsBoxesToKinds(chosen) & ~kScanMaskRaw;
        // True if the range grows at either end and a kind other than raw is selected both before
        // and now: from 1000 to 1999 to 500 to 1999 counts, a narrower range does not.
        const bool extended = (values.lastSector > old.lastSector || values.firstSector < old.firstSector) &&
                              (kinds & old.kinds) != 0;
        if ((values.newScanFlags & kScanRestart) && (record.questionAnswered || (rawChanged && extended))) {
          uint32_t answer = values.newScanFlags | kNewScanClearPreset;
          // Declining shows the parameters again, with the values as they were.
          if (!AskStartNewScan(owner, &answer)) continue;
          // Only the choice to clear is taken over; the restart bit is already set at this point.
          values.newScanFlags |= answer & kScanClearResults;
        }
      }
    }
    if (command == kCmdScanParamsRawTypes && !raid) {
      uint32_t answer = 0;
      // Without a selector the button just shows the dialog again, as does an answer that was not
      // taken.
      if (Selector() && Selector()(owner, state, request, answer) && (answer & kAnswerTaken)) {
        // The bit for a taken answer, 0x01, lies within the mask 0x03 and so always reaches the
        // new flags.
        values.newScanFlags = answer & kAnswerNewScanBits;
        rawChanged = rawChanged || (answer & kAnswerRawChanged);
      }
      continue;
    }
    if (command == kCmdScanParamsRaid && raid) {
      // The calculation's own dialog on a work copy; a changed setup may
      // start the calculation anew.
      uint32_t answer = values.newScanFlags & kAnswerNewScanBits;
      // On success the edited copy already sits in the request's block slot; the second condition
      // decides only whether the scan flags follow the answer.
      if (RaidCalcEditWorkCopy(owner, state, request.paramBlocks[size_t(kScanKindRaid)], &answer) &&
          (answer & kAnswerTaken))
        values.newScanFlags = answer & kAnswerNewScanBits;
      continue;
    }
    if (command == kCmdScanParamsLoad) {
      // A log can be loaded only into the window that is still bound to this scan state.
      if (!request.offerLoad || ScanWindowView(state) != window) continue;
      if (!FullScanLoadLogDialog(owner, *device, window)) continue;
      // Looked up anew because loading may have given the device another state, so the reference
      // passed in is not used for this.
      if (DeviceScanState* now = DeviceScanStateOf(*device)) ScanRequestDiscardBlocks(*now, request);
      request.logLoaded = true;
      return true;
    }
    if (command == kCmdOk) {
      WriteBack(state, values, request);
      return true;
    }
    // Any remaining command counts as cancel; the work copies collected in the request must not
    // reach a later scan.
    ScanRequestDiscardBlocks(state, request);
    return false;
  }
}

bool UiScanController::ParamsDialog(View* owner, DeviceScanState& state, View* window, FullScanRequest& request) {
  return ScanParamsDialogRun(owner, state, window, request);
}

bool UiScanController::RawSearchQuestion(View* owner, DeviceScanState& state, FullScanRequest& request) {
  // Kept outside the loop, so the state of the box carries over when the question returns after
  // the signatures button.
  int32_t value = (request.selectedModules & kScanMaskRaw) ? 1 : 0;
  for (;;) {
    const int32_t answer = RawQuestionRun(owner, value);
    if (answer == kRawTypesEnding) {
      uint32_t chosen = 0;
      // The answer bits are ignored here, unlike in the parameter dialog; the question simply
      // appears again.
      if (Selector()) Selector()(owner, state, request, chosen);
      continue;
    }
    if (answer != kCmdOk) {
      ScanRequestDiscardBlocks(state, request);
      return false;
    }
    // Replaces the raw bit alone and keeps the other selected kinds.
    request.selectedModules = (request.selectedModules & ~kScanMaskRaw) | ((value & 1) ? kScanMaskRaw : 0);
    return true;
  }
}

bool UiScanController::DeviceHasOpenObjects(DeviceObject& device) {
  // Any reply other than kNoOpenVolume counts as open, 0 included.
  return AppSendMessage(kCmdVolumeOnDevice, uintptr_t(&device)) != kNoOpenVolume;
}

View* UiScanController::BoundWindow(const DeviceScanState& state) { return ScanWindowView(state); }

void UiScanController::UnbindWindow(View* window) {
  FullScanWindow* w = WindowOf(window);
  if (!w) return;
  // The rows go before the state does, so the list never has rows to show without a state behind
  // them.
  if (w->list) {
    ListSetItemCount(w->list, 0);
    w->list->Bind(nullptr);
  }
  // Cleared only if the record still names this window, as another one may have taken its place.
  // The lookup needs w->scanState, which is therefore reset last.
  if (ScanWindowRecord* r = w->scanState ? ScanWindowFind(*w->scanState) : nullptr; r && r->scanWindow == w)
    r->scanWindow = nullptr;
  w->scanState = nullptr;
}

void UiScanController::RebindWindow(View* window, DeviceScanState& state) {
  if (FullScanWindow* w = WindowOf(window)) {
    // The old row count belongs to the previous state and must be gone before the new one is
    // bound.
    if (w->list) ListSetItemCount(w->list, 0);
    FullScanBindState(*w, state);
  }
}

void UiScanController::WindowLoaded(View* window) {
  FullScanWindow* w = WindowOf(window);
  // A window without a bound state has nothing to show and is left alone.
  if (!w || !w->bound || !w->scanState) return;
  FullScanInfoUpdate(*w);
  if (w->list) ScanRowsShowSortColumn(*w->list);
  FullScanUpdateResults(*w, true, true, true);
  w->scanState->window.progressDirty = true;
}

bool UiScanController::RefreshWindowRows(View* window) {
  FullScanWindow* w = WindowOf(window);
  // False tells the caller that there was no list to refresh.
  if (!w || !w->list) return false;
  ScanRowsRefresh(*w->list, false, false, true);
  return true;
}

void UiScanController::Refused(View* owner, ScanRefusal why) {
  // Only the other-volume refusal has a text of its own; every other reason gets the RAID
  // calculation message.
  MsgBoxId(owner, why == ScanRefusal::kOtherVolume ? kMsgScanOfOtherVolume : kMsgRaidCalcUnavailable, kErrorKind);
}

void UiScanController::Warnings(View* owner, const std::vector<uint16_t>& messages) {
  std::u16string text;
  for (uint16_t id : messages) {
    char16_t part[kWarningUnits + 1] = {};
    TextCopyWide(part, id, kWarningUnits);
    if (!text.empty()) text += u"\r\r";
    text += part;
    // Cut after each message, so the text stays within the limit however many follow: 8000 units,
    // the separator and 500 more make 8502 and shrink to 8191.
    if (text.size() > size_t(kWarningUnits)) text.resize(size_t(kWarningUnits));
  }
  // An empty list, or messages without text, show no box at all.
  if (!text.empty()) MsgBoxId(owner, TextPtr(text.c_str()), kWarningFlags | kDlgMessageWide);
}

void UiScanController::SectorSizeDiffers(View* owner, uint32_t logSectorBytes) {
  MsgBoxIdFmt(owner, kMsgLogSectorSize, ArgRecord().u32(logSectorBytes), 1);
}

void UiScanController::Failed(View* owner, uint16_t message, const char16_t* fileName, const std::string& why) {
  std::u16string argument = fileName ? fileName : u"";
  // Each byte becomes one UTF-16 unit, so the reason is expected to be plain ASCII. It goes on a
  // line of its own below the file name, which may be empty.
  if (!why.empty()) argument += u"\n" + std::u16string(why.begin(), why.end());
  MsgBoxIdArg(owner, message, TextPtr(argument.c_str()), kDlgArgumentWide | kErrorKind);
}

bool UiScanController::ChooseLog(View* owner, char16_t* path) {
  return FileDialogRun(owner, path, kLogMasks, kMsgLoadScanLogTitle, 0);
}

void InstallScanControllerUi(UiScanController* ui) {
  // The same object serves two registrations, so its class has to fit both the controller's and
  // the log loader's interface.
  SetScanControllerUi(ui);
  SetScanLogLoadUi(ui);
  SetAutoSaveVerifyHook(ScanLogProbe);
}

}  // namespace zova
