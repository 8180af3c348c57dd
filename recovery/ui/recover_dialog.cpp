#include "recovery/ui/recover_dialog.h"

#include <bit>
#include <memory>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/ui/params_dialog.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_figures.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_selection_text.h"
#include "recovery/ui/event_handler_dialog.h"
#include "recovery/ui/options_dialog_items.h"
#include "recovery/ui/recover_scope_menu.h"
#include "recovery/ui/recovery_texts.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/standard_texts.h"
#include "ui/static_text.h"

namespace zova {
namespace {

constexpr uint16_t kKeyCtrlS = 0x1F04;
constexpr int32_t kPathUnits = 259;
constexpr int32_t kNumberWidth = 20;

// Texts.
constexpr int32_t kEncryptedChoicesAll = 3, kEncryptedChoicesPlain = 2;

// Commands the dialog handles itself.
// The sector-list row ends the dialog with its own command as the end code.
static_assert(kCmdRecoverSectorList == kRecoverDialogSectorList);

enum Item : int32_t {
  kHeader,
  kCaptions,
  kSourcePage,
  kScope,
  kChange,
  kCategories,
  kCategoryArea = kCategories + kCategoriesAreaItem,
  kAltStreams = kCategories + kCategoryItems,
  kSizeLine,
  kDestination,
  kChooseDestination,
  kButtonsGap,
  kListSize,
  kFilterPage,
  kNameFilter,
  kFilterRows = kNameFilter + kNameFilterItems,
  kOnlyDirsWithFiles = kFilterRows + kFilterRowItems,
  kKeepMarks,
  kOptionsPage,
  kCreateReport,
  kSubstitute,
  kUtf8,
  kSplitOn,
  kSplitSize,
  kEncryptedLabel,
  kEncrypted,
  kIoParams,
  kEventHandler,
  kCalcInAdvance,
  kItems
};

struct DialogState {
  RecoveryRun* run = nullptr;
  OptionsRecord* record = nullptr;
  char16_t* masks = nullptr;
  std::unique_ptr<FileStateFilter> categories;
  std::u16string sizeText;
  std::string scopeText;
  std::string captions;
};

// Filters, categories and counting belong to a directory source only.
bool FiltersApply(const RecoveryOptions& o) { return RecoverDirectoryWalk(o); }

void Load(const RecoverRecoverData& d, char16_t* path, char16_t* masks, OptionsRecord& r) {
  r.Set<uint32_t>(kCategoryArea, d.selection.selection & kOptionsCategoryBits);
  r.Set<uint32_t>(kAltStreams, d.selection.alternateStreams ? 1 : 0);
  r.Set<char16_t*>(kDestination, path);
  OptionsFilterLoad(d.filter, masks, kNameFilter, kFilterRows, r);
  r.Set<uint32_t>(kOnlyDirsWithFiles, d.onlyDirectoriesWithFiles ? 1 : 0);
  r.Set<uint32_t>(kKeepMarks, d.keepMarksOfExcluded ? 1 : 0);
  r.Set<uint32_t>(kCreateReport, d.createReport ? 1 : 0);
  r.Set<uint32_t>(kSubstitute, d.substituteNames ? 1 : 0);
  r.Set<uint32_t>(kUtf8, d.utf8Names ? 1 : 0);
  r.Set<uint32_t>(kSplitOn, d.splitOn ? 1 : 0);
  r.Set(kSplitSize, d.splitSize);
  r.Set<int32_t>(kEncrypted, d.efsIndex);
  r.Set<uint32_t>(kCalcInAdvance, d.calcInAdvance ? 1 : 0);
}

void Store(const OptionsRecord& r, RecoverRecoverData& d) {
  d.selection.selection = (d.selection.selection & ~kOptionsCategoryBits) |
                          (r.Get<uint32_t>(kCategoryArea) & kOptionsCategoryBits);
  d.selection.alternateStreams = r.Get<uint32_t>(kAltStreams) & 1;
  OptionsFilterStore(r, kNameFilter, kFilterRows, d.filter);
  d.onlyDirectoriesWithFiles = r.Get<uint32_t>(kOnlyDirsWithFiles) & 1;
  d.keepMarksOfExcluded = r.Get<uint32_t>(kKeepMarks) & 1;
  d.createReport = r.Get<uint32_t>(kCreateReport) & 1;
  d.substituteNames = r.Get<uint32_t>(kSubstitute) & 1;
  d.utf8Names = r.Get<uint32_t>(kUtf8) & 1;
  d.calcInAdvance = r.Get<uint32_t>(kCalcInAdvance) & 1;
  d.splitSize = r.Get<int64_t>(kSplitSize);
  d.splitOn = (r.Get<uint32_t>(kSplitOn) & 1) && d.splitSize > 0;
  d.efsIndex = r.Get<int32_t>(kEncrypted);
}

std::string Utf8Of(const std::u16string& line) {
  std::string text(4 * line.size() + 1, '\0');
  text.resize(size_t(WideToUtf8(line.c_str(), text.data(), int(line.size()), int(text.size()) - 1)));
  return text;
}

std::string ScopeText(const RecoveryOptions& o) {
  char16_t scope[kGlyphTextUnits + 1] = {};
  RecoverScopeText(o, scope, int32_t(kGlyphTextUnits));
  return Utf8Of(std::u16string(scope) + u" \"" + RecoverSourcePathText(o) + u"\"");
}

// The pre-count's bytes, once it is known.
void ShowSize(DialogState& s, ItemRecord* items) {
  const RecoveryPrecount& p = s.run->precount;
  s.sizeText = p.valid ? RecoveryBytesText(p.totalBytes, "%IV") : u"";
  if (auto* line = static_cast<StaticText*>(items[kSizeLine].control)) line->SetText(TextPtr(s.sizeText.c_str()), true);
}

// Any change of what the selection holds makes the count stale.
void DiscardTotals(DialogState& s, ItemRecord* items) {
  s.run->precount = RecoveryPrecount{};
  ShowSize(s, items);
}

// The rules that show and enable controls by the source and the boxes.
void Sync(DialogState& s, ItemRecord* items) {
  const RecoveryOptions& o = *s.run->options;
  const bool directory = FiltersApply(o);
  OptionsCategoriesSync(items, kCategories, s.categories.get(), directory, o.present);
  OptionsShowIf(items[kAltStreams], (o.present & kRecoveryAlternateStreams) != 0);
  OptionsShowIf(items[kChange], std::popcount(o.scopesAvailable) >= 2);
  OptionsShowIf(items[kCalcInAdvance], directory);
  const bool marks = (o.selection & kRecoveryMarkedOnly) != 0;
  OptionsShowIf(items[kKeepMarks], marks);
  if (!marks) OptionsUncheck(items[kKeepMarks]);
  OptionsEnableIf(items[kOnlyDirsWithFiles], directory);
  if (!directory) OptionsUncheck(items[kOnlyDirsWithFiles]);
  OptionsFilterSync(items, kNameFilter, kFilterRows, directory);
  OptionsShowIf(items[kUtf8], OptionsChecked(items, kSubstitute) != 0);
  OptionsShowIf(items[kSplitSize], OptionsChecked(items, kSplitOn) != 0);
  OptionsEnableIf(items[kEncrypted], o.streamsVolume != 0);
}

// The choices shown now, in a copy of the options that a count walks: the
// filters being edited count, and the marks of excluded items stay.
bool EditedOptions(Dialog* dialog, DialogState& s, ItemRecord* items, RecoveryOptions& scratch) {
  DialogStoreData(dialog, s.record->data());
  RecoverRecoverData d;
  RecoverOptionsToRecoverData(scratch, nullptr, d);
  Store(*s.record, d);
  if (!OptionsChoicesValid(dialog, items, kFilterRows, d.selection.selection, d.filter)) return false;
  WStrLCopy(scratch.nameMasks, s.masks, kRecoveryNameMaskUnits - 1);
  RecoverRecoverDataToOptions(d, scratch);
  scratch.clearExcludedMarks = 0;
  return true;
}

void CountEdited(Dialog* dialog, DialogState& s, ItemRecord* items, bool fileList) {
  RecoveryRun& run = *s.run;
  RecoveryOptions* kept = run.options;
  RecoveryOptions scratch = *kept;
  if (EditedOptions(dialog, s, items, scratch)) {
    run.options = &scratch;
    RecoverPrecount(run, fileList, true, 0);
    run.options = kept;
    kept->excluded = scratch.excluded;
  }
  ShowSize(s, items);
}

// "...": the destination chooser on the line's path; the line takes the
// choice and the focus.
void ChooseDestination(DialogState& s, ItemRecord* items) {
  auto* line = static_cast<InputLine*>(items[kDestination].control);
  if (!line || !line->buffer) return;
  std::u16string path(static_cast<const char16_t*>(line->buffer));
  if (!RecoverChooseDestination(*s.run, path)) return;
  line->SetText(TextPtr(path.c_str()), true);
  if (auto* host = static_cast<Dialog*>(line->owner)) DialogFocusControl(host, line);
}

void ListSizeMenu(Dialog* dialog, ItemRecord* items) {
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, kMsgFileListItem, int16_t(kCmdRecoverFileList));
  MenuAddItem(menu, kMsgSectorListItem, int16_t(kCmdRecoverSectorList));
  MenuAddItem(menu, kMsgSizeItem, int16_t(kCmdRecoverSize));
  Point at{0, 1};
  if (items[kListSize].control) ViewMakeGlobal(items[kListSize].control, Point{0, 1}, at);
  PopupMenuRun(dialog, at, menu, 0, 0);
}

// The Recover button (and "Sector list..."): the choices checked, stored
// and counted as far as needed.
void Accept(Dialog* dialog, DialogState& s, UiEvent& event, ItemRecord* items) {
  RecoveryOptions& o = *s.run->options;
  DialogStoreData(dialog, s.record->data());
  RecoverRecoverData d;
  RecoverOptionsToRecoverData(o, nullptr, d);
  Store(*s.record, d);
  if (!o.sourceSet || !OptionsChoicesValid(dialog, items, kFilterRows, d.selection.selection, d.filter)) {
    UiEventClear(event, dialog);
    return;
  }
  if ((o.selection & kOptionsCategoryBits) != (d.selection.selection & kOptionsCategoryBits))
    s.run->precount = RecoveryPrecount{};
  // The count walks the choices shown, filters included.
  WStrLCopy(o.nameMasks, s.masks, kRecoveryNameMaskUnits - 1);
  RecoverRecoverDataToOptions(d, o);
  if (!RecoverDialogAccept(*s.run)) UiEventClear(event, dialog);
}

void OnCommand(Dialog* dialog, DialogState& s, UiEvent& event, ItemRecord* items) {
  RecoveryRun& run = *s.run;
  RecoveryOptions& o = *run.options;
  const uint16_t command = event.code();
  const uintptr_t from = event.info();
  const auto handled = [&] { UiEventClear(event, dialog); };
  switch (command) {
    case kCmdLayoutCustomArea:
      if (from == uintptr_t(kCategoryArea)) s.categories = OptionsCategoriesBuild(items, kCategories);
      return;
    case kCmdDataLoaded:
      Sync(s, items);
      RecoverSingleFilePrecount(run);
      ShowSize(s, items);
      return;
    case kCmdPageChanged: OptionsPageChanged(dialog, from); return;
    case kCmdTextChanged:
      if (from == uintptr_t(items[kDestination].control)) {
        o.skipDestinationCheck = 0;
      } else {
        DiscardTotals(s, items);
      }
      return;
    case kCmdValueChanged:
      Sync(s, items);
      if (from != uintptr_t(items[kCreateReport].control) && from != uintptr_t(items[kSubstitute].control) &&
          from != uintptr_t(items[kUtf8].control) && from != uintptr_t(items[kSplitOn].control))
        DiscardTotals(s, items);
      return;
    case kCmdRecoverListSize: handled(); ListSizeMenu(dialog, items); return;
    case kCmdRecoverSize:
    case kCmdRecoverFileList: handled(); CountEdited(dialog, s, items, command == kCmdRecoverFileList); return;
    case kCmdRecoverSectorList: handled(); dialog->EndModal(kCmdRecoverSectorList); return;
    case kCmdRecoverChooseDest: handled(); ChooseDestination(s, items); return;
    case kCmdRecoverIoParams:
      handled();
      if (DeviceObject* device = run.volume ? run.volume->Device() : nullptr) DevParamsDialogFor(dialog, device);
      return;
    case kCmdRecoverEventHandler:
      handled();
      if (run.eventPolicy) EventHandlerDialogRun(dialog, *run.eventPolicy);
      return;
    case kCmdRecoverScopeMenu: handled(); RecoverScopeMenu(dialog, o, items[kChange].control); return;
    case kCmdEnding:
      if (from == kCmdOk || from == uintptr_t(kRecoverDialogSectorList)) Accept(dialog, s, event, items);
      return;
    default:
      if (command >= kCmdRecoverScopeMode && command < kCmdRecoverScopeMode + kRecoveryScopeModes) {
        handled();
        if (!RecoverScopeSet(o, command - kCmdRecoverScopeMode)) return;
        s.scopeText = ScopeText(o);
        if (auto* line = static_cast<StaticText*>(items[kScope].label))
          line->SetText(TextPtr(s.scopeText.c_str()), false);
        Sync(s, items);
        if (s.categories) FileStateFilterSetStates(*s.categories, o.selection & kOptionsCategoryBits, false);
        DiscardTotals(s, items);
      }
      return;
  }
}

void RecoverHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto& s = *reinterpret_cast<DialogState*>(static_cast<ItemDialog*>(dialog)->hookData);
  RecoveryOptions& o = *s.run->options;
  if (event.kind == kEventKeyDown && event.keyWord() == kKeyCtrlS) {
    if (!o.skipDestinationCheck && RecoveryQuestion(kMsgSkipCheckQuestion, nullptr, 0) == kRecoveryAnswerYes)
      o.skipDestinationCheck = 1;
    UiEventClear(event, dialog);
    return;
  }
  if (event.kind != kEventCommand) return;
  if (s.categories) {
    // The categories see every command first.
    const uint32_t before = FileStateFilterStates(*s.categories);
    const bool taken = FileStateFilterKey(*s.categories, dialog, event.code(), event.info());
    if (FileStateFilterStates(*s.categories) != before) DiscardTotals(s, items);
    if (taken) {
      UiEventClear(event, dialog);
      return;
    }
  }
  OnCommand(dialog, s, event, items);
}

// The buttons' captions: OK reads "Recover".
std::string Captions() {
  return RecoveryMultiText({StdButtonCaptions[0], StdButtonCaptions[1], kMsgRecoverButton, StdButtonCaptions[3]});
}

void Layout(ItemRecord* items, DialogState& state, const RecoveryOptions& o) {
  items[kHeader].type = kItemHeader;
  items[kHeader].text = kMsgRecoverTitle;
  items[kHeader].flags = kDlgOk | kDlgCancel;
  items[kHeader].hook = RecoverHook;
  items[kHeader].hookData = reinterpret_cast<uintptr_t>(&state);
  items[kCaptions].type = kItemCaptions;
  items[kCaptions].texts = TextPtr(state.captions.c_str());
  items[kSourcePage] = OptionsPage(kMsgSourcePage);
  items[kScope].text = TextPtr(state.scopeText.c_str());
  items[kChange] = OptionsScopeLink();
  OptionsCategoriesLayout(items, kCategories);
  items[kAltStreams] = OptionsBox(kItemNoLabel, kMsgRecoverDialogAltStreams);
  items[kSizeLine].type = kItemStaticText;
  items[kSizeLine].text = kItemNoLabel;
  items[kSizeLine].texts = TextPtr(u"");
  items[kSizeLine].flags = kItemFlagCheckBoxes;  // a UTF-16 text
  items[kSizeLine].width = kNumberWidth;
  items[kDestination].text = kMsgDestination;
  items[kDestination].type = kItemTextWide;
  items[kDestination].maxLength = kPathUnits;
  items[kDestination].dataSize = sizeof(char16_t*);
  items[kChooseDestination] = OptionsButton(kItemContinuesRow, TextPtr("..."), kCmdRecoverChooseDest);
  items[kButtonsGap].type = kItemSpacer;
  items[kListSize] = OptionsButton(kItemNoLabel, kMsgListSize, kCmdRecoverListSize);
  items[kFilterPage] = OptionsPage(kMsgFilterPage);
  OptionsNameFilterLayout(items, kNameFilter);
  OptionsFilterRowsLayout(items, kFilterRows);
  items[kOnlyDirsWithFiles] = OptionsBox(kItemNoLabel, kMsgOnlyDirsWithFiles);
  items[kKeepMarks] = OptionsBox(kItemNoLabel, kMsgKeepMarks);
  items[kOptionsPage] = OptionsPage(kMsgOptionsPage);
  items[kCreateReport] = OptionsBox(kItemNoLabel, kMsgCreateReport);
  items[kSubstitute] = OptionsBox(kItemNoLabel, kMsgSubstituteNames);
  items[kUtf8] = OptionsBox(kItemContinuesRow, kMsgUtf8);
  items[kSplitOn] = OptionsBox(kItemNoLabel, kMsgRecoverDialogSplit);
  items[kSplitSize] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  items[kEncryptedLabel].type = kItemStaticText;
  items[kEncryptedLabel].text = kItemNoLabel;
  items[kEncryptedLabel].texts = kMsgEncryptedLabel;
  items[kEncrypted].text = kItemContinuesRow;
  items[kEncrypted].type = kItemComboSimple;
  items[kEncrypted].texts = kMsgEncryptedChoices;
  items[kEncrypted].entryCount = o.encryptedOutput ? kEncryptedChoicesAll : kEncryptedChoicesPlain;
  items[kEncrypted].width = kNumberWidth + 12;
  items[kEncrypted].dataSize = sizeof(int32_t);
  items[kIoParams] = OptionsButton(kItemNoLabel, kMsgIoParams, kCmdRecoverIoParams);
  items[kEventHandler] = OptionsButton(kItemContinuesRow, kMsgEventHandlerItem, kCmdRecoverEventHandler);
  items[kCalcInAdvance] = OptionsBox(kItemNoLabel, kMsgCalcInAdvance);
}

}  // namespace

int32_t RecoverDialogRun(RecoveryRun& run, std::u16string& destination) {
  RecoveryOptions& o = *run.options;
  o.skipDestinationCheck = 0;  // Ctrl+S holds for the pass it was pressed in
  char16_t path[kPathUnits + 1] = {};
  WStrLCopy(path, destination.c_str(), kPathUnits);
  RecoverRecoverData d;
  RecoverOptionsToRecoverData(o, path, d);
  if (d.splitSize <= 0) d.splitSize = RecoveryRememberedInForce().splitSize;
  if (!o.encryptedOutput && d.efsIndex >= kEncryptedChoicesPlain) d.efsIndex = 0;
  char16_t masks[kRecoveryNameMaskUnits] = {};
  WStrLCopy(masks, o.nameMasks, kRecoveryNameMaskUnits - 1);

  OptionsRecord record;
  DialogState state;
  state.run = &run;
  state.record = &record;
  state.masks = masks;
  state.scopeText = ScopeText(o);
  state.captions = Captions();
  ItemRecord items[kItems];
  Layout(items, state, o);
  record.Bind(items, kItems);
  Load(d, path, masks, record);
  const int32_t end = ItemDialogRun(nullptr, items, kItems, record.data(), record.size());
  if (end != kCmdOk && end != kRecoverDialogSectorList) return kRecoverDialogCancel;
  Store(record, d);
  WStrLCopy(o.nameMasks, masks, kRecoveryNameMaskUnits - 1);
  RecoverRecoverDataToOptions(d, o);
  destination = path;
  return end == kCmdOk ? kRecoverDialogRecover : kRecoverDialogSectorList;
}

}  // namespace zova
