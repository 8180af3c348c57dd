#include "recovery/ui/options_dialog_items.h"

#include <array>

#include "recovery/ui/recover_scope_menu.h"
#include "ui/cluster.h"
#include "ui/view.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr TextArg kMsgNameFilter = 1702, kMsgFileSize = 1720, kMsgModified = 1691;
constexpr TextArg kMsgFileCategories = 1690;
constexpr TextArg kMsgChange = 3150;
constexpr int32_t kNumberWidth = 20;
constexpr int32_t kDateWidth = 10;
constexpr char kDateFormat[] = "%04d-%02h-%02h";

}  // namespace

ItemRecord OptionsPage(TextArg caption) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = caption;
  return r;
}

ItemRecord OptionsChecks(TextArg label, TextArg texts, int32_t count) {
  ItemRecord r = OptionsRadios(texts, count);
  r.text = label;
  r.flags = kItemFlagCheckBoxes;
  return r;
}

ItemRecord OptionsBox(TextArg label, TextArg text) { return OptionsChecks(label, text, 1); }

ItemRecord OptionsRadios(TextArg texts, int32_t count) {
  ItemRecord r;
  r.text = kItemNoLabel;
  r.type = kItemCluster;
  r.texts = texts;
  r.entryCount = count;
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord OptionsInput(TextArg label, const char* format, int32_t width, int32_t size) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.width = width;
  r.dataSize = size;
  return r;
}

ItemRecord OptionsButton(TextArg label, TextArg caption, uint16_t command) {
  ItemRecord r;
  r.text = label;
  r.type = kItemButton;
  r.texts = caption;
  r.command = command;
  return r;
}

ItemRecord OptionsScopeLink() {
  ItemRecord r;
  r.text = kItemContinuesRow;
  r.type = kItemLink;
  r.texts = kMsgChange;
  r.command = kCmdRecoverScopeMenu;
  return r;
}

ItemRecord OptionsDash() {
  ItemRecord r;
  r.text = kItemContinuesRow;
  r.type = kItemStaticText;
  r.texts = TextPtr("--");
  r.width = 2;
  return r;
}

uint32_t OptionsChecked(const ItemRecord* items, int32_t item) {
  return items[item].control ? ClusterGetValue(static_cast<Cluster*>(items[item].control)) & 1 : 0;
}

void OptionsShowIf(ItemRecord& item, bool on) {
  for (View* v : {item.control, item.label}) {
    if (!v) continue;
    v->SetEnabled(on);
    ViewSetVisible(v, on);
  }
}

void OptionsEnableIf(ItemRecord& item, bool on) {
  if (item.control) item.control->SetEnabled(on);
}

void OptionsCategoriesLayout(ItemRecord* items, int32_t first) {
  ItemRecord& link = items[first + kCategoriesLinkItem];
  link.text = kItemNoLabel;
  link.type = kItemLink;
  link.texts = kMsgFileCategories;
  link.command = kCmdFileCategories;
  ItemRecord& area = items[first + kCategoriesAreaItem];
  area.text = kItemContinuesRow;
  area.type = kItemCustomArea;
  area.rows = kFilterRows;
  area.width = FileStateFilterWidth();
  area.dataSize = sizeof(uint32_t);
}

std::unique_ptr<FileStateFilter> OptionsCategoriesBuild(ItemRecord* items, int32_t first) {
  View* link = items[first + kCategoriesLinkItem].control;
  auto* host = link ? static_cast<Dialog*>(link->owner) : nullptr;
  if (!host) return nullptr;
  const int32_t before = host->Count();
  View* current = host->current;
  auto filter = FileStateFilterCreate(host, items[first + kCategoriesAreaItem].placement, kCmdFileCategories);
  // The filter's controls were inserted last; in the record and in the
  // focus order they belong right after the link. Moving the newest first
  // keeps their own order.
  std::vector<View*> made;
  for (int32_t i = 0; i < host->Count() - before; ++i) made.push_back(host->Subview(i));
  for (View* v : made) GroupReorder(host, v, link);
  if (current) ViewSetCurrent(host, current, false);
  return filter;
}

void OptionsCategoriesSync(ItemRecord* items, int32_t first, FileStateFilter* filter, bool directory,
                           uint32_t present) {
  OptionsShowIf(items[first + kCategoriesLinkItem], directory);
  if (!filter) return;
  FileStateFilterEnable(*filter, directory);
  FileStateFilterSetMask(*filter, present);
}

void OptionsNameFilterLayout(ItemRecord* items, int32_t first) {
  items[first + kNameOnItem] = OptionsBox(kItemNoLabel, kMsgNameFilter);
  ItemRecord& masks = items[first + kNameMasksItem];
  masks.text = kItemContinuesRow;
  masks.type = kItemTextWide;
  masks.maxLength = kRecoveryNameMaskUnits - 1;
  masks.dataSize = sizeof(char16_t*);
}

void OptionsFilterRowsLayout(ItemRecord* items, int32_t first) {
  ItemRecord* row = items + first;
  row[kSizeOnItem] = OptionsBox(kItemNoLabel, kMsgFileSize);
  row[kMinSizeItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  row[kSizeDashItem] = OptionsDash();
  row[kMaxSizeItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  row[kDateOnItem] = OptionsBox(kItemNoLabel, kMsgModified);
  row[kFromDateItem] = OptionsInput(kItemContinuesRow, kDateFormat, kDateWidth, sizeof(RecoverDate));
  row[kDateDashItem] = OptionsDash();
  row[kToDateItem] = OptionsInput(kItemContinuesRow, kDateFormat, kDateWidth, sizeof(RecoverDate));
  row[kIdOnItem] = OptionsBox(kItemNoLabel, TextPtr("ID\0"));
  row[kMinIdItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  row[kIdDashItem] = OptionsDash();
  row[kMaxIdItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
}

void OptionsFilterLoad(const RecoverFilterData& f, char16_t* masks, int32_t names, int32_t rows, OptionsRecord& r) {
  r.Set<uint32_t>(names + kNameOnItem, f.nameOn ? 1 : 0);
  r.Set<char16_t*>(names + kNameMasksItem, masks);
  r.Set<uint32_t>(rows + kSizeOnItem, f.sizeOn ? 1 : 0);
  r.Set(rows + kMinSizeItem, f.minSize);
  r.Set(rows + kMaxSizeItem, f.maxSize);
  r.Set<uint32_t>(rows + kDateOnItem, f.dateOn ? 1 : 0);
  r.Set(rows + kFromDateItem, f.from);
  r.Set(rows + kToDateItem, f.to);
  r.Set<uint32_t>(rows + kIdOnItem, f.idOn ? 1 : 0);
  r.Set(rows + kMinIdItem, f.minId);
  r.Set(rows + kMaxIdItem, f.maxId);
}

void OptionsFilterStore(const OptionsRecord& r, int32_t names, int32_t rows, RecoverFilterData& f) {
  f.nameOn = r.Get<uint32_t>(names + kNameOnItem) & 1;
  f.sizeOn = r.Get<uint32_t>(rows + kSizeOnItem) & 1;
  f.minSize = r.Get<int64_t>(rows + kMinSizeItem);
  f.maxSize = r.Get<int64_t>(rows + kMaxSizeItem);
  f.dateOn = r.Get<uint32_t>(rows + kDateOnItem) & 1;
  f.from = r.Get<RecoverDate>(rows + kFromDateItem);
  f.to = r.Get<RecoverDate>(rows + kToDateItem);
  f.idOn = r.Get<uint32_t>(rows + kIdOnItem) & 1;
  f.minId = r.Get<int64_t>(rows + kMinIdItem);
  f.maxId = r.Get<int64_t>(rows + kMaxIdItem);
}

void OptionsFilterSync(ItemRecord* items, int32_t names, int32_t rows, bool filtersApply) {
  OptionsEnableIf(items[names + kNameOnItem], filtersApply);
  OptionsShowIf(items[names + kNameMasksItem], filtersApply && OptionsChecked(items, names + kNameOnItem));
  for (const int32_t box : {kSizeOnItem, kDateOnItem, kIdOnItem}) {
    OptionsEnableIf(items[rows + box], filtersApply);
    const bool on = filtersApply && OptionsChecked(items, rows + box);
    for (int32_t k = 1; k <= 3; ++k) OptionsShowIf(items[rows + box + k], on);
  }
}

bool OptionsFilterRangesValid(const RecoverFilterData& f) {
  const auto row = [](bool on, int64_t minimum, int64_t maximum) { return !on || maximum <= 0 || maximum >= minimum; };
  int64_t from = 0, to = 0;
  const bool dates = !f.dateOn || (RecoverDateToFileTime(f.from, false, from) &&
                                   RecoverDateToFileTime(f.to, true, to) && row(true, from, to));
  return row(f.sizeOn, f.minSize, f.maxSize) && row(f.idOn, f.minId, f.maxId) && dates;
}

}  // namespace zova
