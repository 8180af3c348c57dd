#include "recovery/ui/search_options_dialog.h"

#include <bit>
#include <memory>
#include <string>

#include "base/message_ids.h"
#include "base/strings.h"
#include "base/utf.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_selection_text.h"
#include "recovery/recovery_source.h"
#include "recovery/ui/options_dialog_items.h"
#include "recovery/ui/recover_scope_menu.h"
#include "recovery/ui/recovery_texts.h"
#include "ui/cluster.h"
#include "ui/dialog.h"
#include "ui/events.h"
#include "ui/standard_texts.h"
#include "ui/static_text.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/vfs_marks.h"

namespace zova {

namespace {

constexpr int32_t kListChoices = 3;
constexpr int32_t kListChoicesWithoutUnmark = 2;
constexpr uint32_t kSpecialDirectories = 0x10;  // in the selection word

enum Action : int32_t { kListOnPanel = 0, kMark = 1, kUnmark = 2 };

enum Item : int32_t {
  kHeader,
  kCaptions,
  kChoosePage,
  kScope,
  kChange,
  kMarkedOnly,
  kCategories,
  kCategoryArea = kCategories + kCategoriesAreaItem,
  kAltStreams = kCategories + kCategoryItems,
  kListChoice,
  kNameFilter,
  kAdditionalPage = kNameFilter + kNameFilterItems,
  kFilterRows,
  kSpecialDirs = kFilterRows + kFilterRowItems,
  kDirNames,
  kItems
};

struct SearchState {
  RecoveryOptions* options = nullptr;
  OptionsRecord* record = nullptr;
  std::unique_ptr<FileStateFilter> categories;
  std::string scopeText;
  std::string captions;
};

std::string ScopeText(const RecoveryOptions& o) {
  char16_t scope[kGlyphTextUnits + 1] = {};
  RecoverScopeText(o, scope, int32_t(kGlyphTextUnits));
  const std::u16string line = std::u16string(scope) + u" \"" + RecoverSourcePathText(o) + u"\"";
  std::string text(4 * line.size() + 1, '\0');
  text.resize(size_t(WideToUtf8(line.c_str(), text.data(), int(line.size()), int(text.size()) - 1)));
  return text;
}

// Unmarking needs something marked: a root that is an ordinary node (the
// volume's node 0 unmarked) offers only List and Mark.
bool RootIsOrdinary(const RecoveryOptions& o) { return !o.volume || VfsNodeMarkKind(*o.volume, kVfsVolumeNode) <= 0; }

uint32_t ValueOf(const ItemRecord* items, int32_t item) {
  return items[item].control ? ClusterGetValue(static_cast<Cluster*>(items[item].control)) : 0;
}

void SetValue(ItemRecord* items, int32_t item, uint32_t value) {
  if (items[item].control) ClusterSetValue(static_cast<Cluster*>(items[item].control), value);
}

void Sync(SearchState& s, ItemRecord* items) {
  const RecoveryOptions& o = *s.options;
  const bool directory = RecoverDirectoryWalk(o);
  OptionsShowIf(items[kChange], std::popcount(o.scopesAvailable) >= 2);
  OptionsEnableIf(items[kMarkedOnly], !RootIsOrdinary(o));
  OptionsCategoriesSync(items, kCategories, s.categories.get(), directory, o.present);
  OptionsShowIf(items[kAltStreams], (o.present & kRecoveryAlternateStreams) != 0);
  OptionsFilterSync(items, kNameFilter, kFilterRows, directory);
  OptionsEnableIf(items[kSpecialDirs], !OptionsChecked(items, kMarkedOnly));
  const bool list = ValueOf(items, kListChoice) == kListOnPanel;
  OptionsEnableIf(items[kDirNames], directory && list);
  if (!list || !directory) OptionsUncheck(items[kDirNames]);
}

// The list choice and "marked only" follow each other: marking needs the
// unmarked items, unmarking the marked ones.
void ChoiceChanged(ItemRecord* items, uintptr_t from) {
  const uint32_t choice = ValueOf(items, kListChoice);
  if (from == uintptr_t(items[kListChoice].control)) {
    if (choice == kMark) SetValue(items, kMarkedOnly, 0);
    if (choice == kUnmark) SetValue(items, kMarkedOnly, 1);
  } else if (from == uintptr_t(items[kMarkedOnly].control) && OptionsChecked(items, kMarkedOnly) && choice == kMark) {
    SetValue(items, kListChoice, kUnmark);
  }
}

// The scope line and the categories of a source opened anew.
void SourceChanged(SearchState& s, ItemRecord* items) {
  const RecoveryOptions& o = *s.options;
  s.scopeText = ScopeText(o);
  if (auto* line = static_cast<StaticText*>(items[kScope].label)) line->SetText(TextPtr(s.scopeText.c_str()), false);
  Sync(s, items);
  if (s.categories) FileStateFilterSetStates(*s.categories, o.selection & kOptionsCategoryBits, false);
}

// The marked items or all of them: the source is another one.
void MarkedOnlyChanged(SearchState& s, ItemRecord* items) {
  RecoveryOptions& o = *s.options;
  o.selection = (o.selection & ~kRecoveryMarkedOnly) | (OptionsChecked(items, kMarkedOnly) ? kRecoveryMarkedOnly : 0);
  if (RecoverSourceRefresh(o)) SourceChanged(s, items);
}

void Load(const RecoveryOptions& o, char16_t* masks, OptionsRecord& r) {
  RecoverSelectionData selection;
  RecoverFilterData filter;
  int32_t listChoice = 0;
  RecoverOptionsToData(o, selection, listChoice, filter);
  r.Set<uint32_t>(kMarkedOnly, selection.markedOnly ? 1 : 0);
  r.Set<uint32_t>(kCategoryArea, selection.selection & kOptionsCategoryBits);
  r.Set<uint32_t>(kAltStreams, selection.alternateStreams ? 1 : 0);
  Action choice = o.listOnPanel ? kListOnPanel : o.unmark == 1 ? kUnmark : kMark;
  if (choice == kUnmark && RootIsOrdinary(o)) choice = kListOnPanel;
  r.Set<uint32_t>(kListChoice, uint32_t(choice));
  OptionsFilterLoad(filter, masks, kNameFilter, kFilterRows, r);
  const bool special = (o.selection & kSpecialDirectories) ||
                       (o.scope != kRecoveryScopeDirectory && o.scope != kRecoveryScopeDirectoryOrVolume) ||
                       (o.volume && VfsItemIsVirtual(*o.volume, o.sourceItem));
  r.Set<uint32_t>(kSpecialDirs, special ? 1 : 0);
  r.Set<uint32_t>(kDirNames, o.includeDirNames ? 1 : 0);
}

// The choices of the record as a search takes them.
void Take(const OptionsRecord& r, RecoverSelectionData& selection, RecoverFilterData& filter) {
  selection.markedOnly = r.Get<uint32_t>(kMarkedOnly) & 1;
  selection.selection = (selection.selection & ~(kOptionsCategoryBits | kRecoveryMarkedOnly)) |
                        (r.Get<uint32_t>(kCategoryArea) & kOptionsCategoryBits);
  selection.alternateStreams = r.Get<uint32_t>(kAltStreams) & 1;
  OptionsFilterStore(r, kNameFilter, kFilterRows, filter);
}

// The options' own choices, as the record starts from them.
void OptionsChoices(const RecoveryOptions& o, RecoverSelectionData& selection, RecoverFilterData& filter) {
  int32_t listChoice = 0;
  RecoverOptionsToData(o, selection, listChoice, filter);
}

void SearchHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto& s = *reinterpret_cast<SearchState*>(static_cast<ItemDialog*>(dialog)->hookData);
  if (event.kind != kEventCommand) return;
  RecoveryOptions& o = *s.options;
  const uint16_t command = event.code();
  if (s.categories && FileStateFilterKey(*s.categories, dialog, command, event.info())) {
    UiEventClear(event, dialog);
    return;
  }
  if (command == kCmdLayoutCustomArea) {
    if (event.info() == uintptr_t(kCategoryArea))
      s.categories = OptionsCategoriesBuild(items, kCategories);
  } else if (command == kCmdDataLoaded) {
    Sync(s, items);
  } else if (command == kCmdPageChanged) {
    OptionsPageChanged(dialog, event.info());
  } else if (command == kCmdValueChanged) {
    ChoiceChanged(items, event.info());
    if (event.info() == uintptr_t(items[kMarkedOnly].control)) MarkedOnlyChanged(s, items);
    Sync(s, items);
  } else if (command == kCmdRecoverScopeMenu) {
    UiEventClear(event, dialog);
    RecoverScopeMenu(dialog, o, items[kChange].control);
  } else if (command >= kCmdRecoverScopeMode && command < kCmdRecoverScopeMode + kRecoveryScopeModes) {
    UiEventClear(event, dialog);
    if (RecoverScopeSet(o, command - kCmdRecoverScopeMode)) SourceChanged(s, items);
  } else if (command == kCmdEnding && event.info() == kCmdOk) {
    DialogStoreData(dialog, s.record->data());
    RecoverSelectionData selection;
    RecoverFilterData filter;
    OptionsChoices(o, selection, filter);
    Take(*s.record, selection, filter);
    // A source that did not open gives nothing to search.
    if ((o.volume && !o.sourceSet) || !OptionsChoicesValid(dialog, items, kFilterRows, selection.selection, filter))
      UiEventClear(event, dialog);
  }
}

void Layout(ItemRecord* items, TextArg title, SearchState& state, const RecoveryOptions& o) {
  items[kHeader].type = kItemHeader;
  items[kHeader].text = title;
  items[kHeader].flags = kDlgOk | kDlgCancel;
  items[kHeader].hook = SearchHook;
  items[kHeader].hookData = reinterpret_cast<uintptr_t>(&state);
  items[kCaptions].type = kItemCaptions;
  items[kCaptions].texts = TextPtr(state.captions.c_str());
  items[kChoosePage] = OptionsPage(kMsgChooseFiles);
  items[kScope].text = TextPtr(state.scopeText.c_str());
  items[kChange] = OptionsScopeLink();
  items[kMarkedOnly] = OptionsBox(kItemNoLabel, kMsgMarkedOnly);
  OptionsCategoriesLayout(items, kCategories);
  items[kAltStreams] = OptionsBox(kItemNoLabel, kMsgRecoverDialogAltStreams);
  items[kListChoice] = OptionsRadios(kMsgSearchOptionsDialogListChoices, RootIsOrdinary(o) ? kListChoicesWithoutUnmark : kListChoices);
  OptionsNameFilterLayout(items, kNameFilter);
  items[kAdditionalPage] = OptionsPage(kMsgAdditional);
  OptionsFilterRowsLayout(items, kFilterRows);
  items[kSpecialDirs] = OptionsBox(kItemNoLabel, kMsgSpecialDirectories);
  items[kDirNames] = OptionsBox(kItemNoLabel, kMsgDirectoryNames);
}

}  // namespace

bool RecoverOptionsDialogRun(FilePanel*, TextArg title, RecoveryOptions& o) {
  o.recoverMode = 0;
  if (o.volume) RecoverSourceUpdate(o);  // its categories, all chosen
  char16_t masks[kRecoveryNameMaskUnits] = {};
  WStrLCopy(masks, o.nameMasks, kRecoveryNameMaskUnits - 1);
  OptionsRecord record;
  SearchState state;
  state.options = &o;
  state.record = &record;
  state.scopeText = ScopeText(o);
  state.captions =
      RecoveryMultiText({StdButtonCaptions[0], StdButtonCaptions[1], kMsgSearchButton, StdButtonCaptions[3]});
  ItemRecord items[kItems];
  Layout(items, title, state, o);
  record.Bind(items, kItems);
  Load(o, masks, record);
  if (ItemDialogRun(nullptr, items, kItems, record.data(), record.size()) != kCmdOk) return false;
  RecoverSelectionData selection;
  RecoverFilterData filter;
  OptionsChoices(o, selection, filter);
  Take(record, selection, filter);
  WStrLCopy(o.nameMasks, masks, kRecoveryNameMaskUnits - 1);
  RecoverDataToOptions(selection, filter, o);
  if (!o.nameMasks[0]) o.nameFilter = nullptr;  // no masks match everything
  const int32_t choice = int32_t(record.Get<uint32_t>(kListChoice));
  const bool special = record.Get<uint32_t>(kSpecialDirs) & 1;
  o.selection = (o.selection & ~kSpecialDirectories) | (special ? kSpecialDirectories : 0);
  o.includeDirNames = (record.Get<uint32_t>(kDirNames) & 1) && choice == kListOnPanel;
  o.listOnPanel = choice == kListOnPanel;
  o.unmark = choice == kMark ? 0 : 1;
  return true;
}

}  // namespace zova
