/*
 * Builds the rows that options dialogs have in common and keeps their controls in step with the
 * user's choices. The layout functions fill item records at fixed offsets from a first index;
 * after the dialog has made its controls, the build and sync functions work through the pointers
 * in those records. Filter values go from RecoverFilterData into the dialog's record and back
 * through OptionsFilterLoad and OptionsFilterStore. OptionsChoicesValid then checks them and leads
 * the user to the first input to put right.
 */
#include "recovery/ui/options_dialog_items.h"

#include <array>

#include "base/message_ids.h"
#include "recovery/recovery_asker.h"
#include "recovery/ui/recover_scope_menu.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_page.h"
#include "ui/view.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int32_t kNumberWidth = 20;
constexpr int32_t kDateWidth = 10;
constexpr char kDateFormat[] = "%04d-%02h-%02h";
// A selection with none of these bits is refused by OptionsChoicesValid.
constexpr uint32_t kSelectableCategories = 0xF8F;
constexpr int32_t kNoRefusal = -1;

// The input of a range row to put right: the minimum when it cannot be
// read, else the maximum when it lies below the minimum; kNoRefusal when
// the row holds.
int32_t RowRefusal(int32_t box, bool readMin, int64_t minimum, bool readMax, int64_t maximum) {
  // Offsets from the check box: 1 is the minimum, 2 the dash and 3 the maximum. A maximum of 0 or
  // less sets no upper limit, so 100 to 0 holds, while 100 to 50 is refused at the maximum.
  if (!readMin) return box + 1;
  if (!readMax || (maximum > 0 && maximum < minimum)) return box + 3;
  return kNoRefusal;
}

// The first refused input of the checked rows, as an offset in the rows'
// block.
int32_t FilterRefusal(const RecoverFilterData& f) {
  // Rows are tried in the order size, date, ID, and a row whose box is off is not tested, whatever
  // its inputs hold.
  if (f.sizeOn) {
    const int32_t r = RowRefusal(kSizeOnItem, true, f.minSize, true, f.maxSize);
    if (r != kNoRefusal) return r;
  }
  if (f.dateOn) {
    int64_t from = 0, to = 0;
    // Dates can fail to convert, unlike the numbers, so the row check is told whether each one
    // could be read.
    const bool readFrom = RecoverDateToFileTime(f.from, false, from);
    const bool readTo = RecoverDateToFileTime(f.to, true, to);
    const int32_t r = RowRefusal(kDateOnItem, readFrom, from, readTo, to);
    if (r != kNoRefusal) return r;
  }
  if (f.idOn) return RowRefusal(kIdOnItem, true, f.minId, true, f.maxId);
  return kNoRefusal;
}

// Shows the page a control stands on, the control focused.
void ShowPageOf(Dialog* dialog, View* control) {
  auto* d = static_cast<ItemDialog*>(dialog);
  if (!control || !d->tabBar) return;
  const std::vector<DialogPage*>& pages = d->tabBar->pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    // A control's owner is the page it stands on, and a page's index in the list is also its index
    // in the tab bar.
    if (pages[i] != control->owner) continue;
    ItemBarSelect(d->tabBar, int32_t(i));
    DialogFocusControl(pages[i], control);
    return;
  }
}

}  // namespace

ItemRecord OptionsPage(TextArg caption) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = caption;
  return r;
}

ItemRecord OptionsChecks(TextArg label, TextArg texts, int32_t count) {
  // Check boxes are the same cluster as radio buttons apart from the label and the flag.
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
  // The whole cluster is one uint32_t in the record, which OptionsFilterLoad and
  // OptionsFilterStore have to match in type.
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord OptionsInput(TextArg label, const char* format, int32_t width, int32_t size) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.width = width;
  // The size must be that of the value the caller sets in the record, such as int64_t for a size
  // or RecoverDate for a date.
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
  // An item without a control counts as not checked. Only bit 0 is read, which is the first box of
  // the cluster.
  return items[item].control ? ClusterGetValue(static_cast<Cluster*>(items[item].control)) & 1 : 0;
}

void OptionsShowIf(ItemRecord& item, bool on) {
  // The label goes with its control, so no caption is left beside an empty place; either may be
  // missing.
  for (View* v : {item.control, item.label}) {
    if (!v) continue;
    v->SetEnabled(on);
    ViewSetVisible(v, on);
  }
}

void OptionsEnableIf(ItemRecord& item, bool on) {
  // Unlike OptionsShowIf this leaves the control visible and its label alone.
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
  // Reserves the space into which OptionsCategoriesBuild later puts the filter's controls.
  area.rows = kFilterRows;
  area.width = FileStateFilterWidth();
  area.dataSize = sizeof(uint32_t);
}

std::unique_ptr<FileStateFilter> OptionsCategoriesBuild(ItemRecord* items, int32_t first) {
  // The dialog's controls must exist by now; without the link there is no host and the result is
  // null.
  View* link = items[first + kCategoriesLinkItem].control;
  auto* host = link ? static_cast<Dialog*>(link->owner) : nullptr;
  if (!host) return nullptr;
  // Taken before the filter is created, so that the difference gives the number of controls it
  // added.
  const int32_t before = host->Count();
  View* current = host->current;
  auto filter = FileStateFilterCreate(host, items[first + kCategoriesAreaItem].placement, kCmdFileCategories);
  // The filter's controls were inserted last; in the record and in the
  // focus order they belong right after the link. Moving the newest first
  // keeps their own order.
  std::vector<View*> made;
  // Collected before anything moves, because reordering changes the indices. With a, b and c
  // inserted this yields c, b, a, and placing each directly after the link results in link, a, b,
  // c.
  for (int32_t i = 0; i < host->Count() - before; ++i) made.push_back(host->Subview(i));
  for (View* v : made) GroupReorder(host, v, link);
  // Puts back the control that was current before the filter's controls were inserted and moved.
  if (current) ViewSetCurrent(host, current, false);
  return filter;
}

void OptionsCategoriesSync(ItemRecord* items, int32_t first, FileStateFilter* filter, bool directory,
                           uint32_t present) {
  // The link is hidden when the source is no directory, even if no filter was created.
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
  // One unit of the buffer is left for the closing NUL.
  masks.maxLength = kRecoveryNameMaskUnits - 1;
  masks.dataSize = sizeof(char16_t*);
}

void OptionsFilterRowsLayout(ItemRecord* items, int32_t first) {
  // Each range takes four items in a row: box, minimum, dash, maximum. RowRefusal and
  // OptionsFilterSync count on these distances.
  ItemRecord* row = items + first;
  row[kSizeOnItem] = OptionsBox(kItemNoLabel, kMsgFileSize);
  row[kMinSizeItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  row[kSizeDashItem] = OptionsDash();
  row[kMaxSizeItem] = OptionsInput(kItemContinuesRow, "%I", kNumberWidth, sizeof(int64_t));
  row[kDateOnItem] = OptionsBox(kItemNoLabel, kMsgOptionsDialogItemsModified);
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
  // The record carries the buffer's address, so the masks are edited in place and
  // OptionsFilterStore has no text to copy back.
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

void OptionsUncheck(ItemRecord& item) {
  if (item.control) ClusterSetValue(static_cast<Cluster*>(item.control), 0);
}

void OptionsFilterSync(ItemRecord* items, int32_t names, int32_t rows, bool filtersApply) {
  // Where filters do not apply none is left on unseen.
  if (!filtersApply) {
    // Done first, as the steps below read the boxes to decide what is shown.
    for (const int32_t box : {names + kNameOnItem, rows + kSizeOnItem, rows + kDateOnItem, rows + kIdOnItem})
      OptionsUncheck(items[box]);
  }
  OptionsEnableIf(items[names + kNameOnItem], filtersApply);
  OptionsShowIf(items[names + kNameMasksItem], filtersApply && OptionsChecked(items, names + kNameOnItem));
  for (const int32_t box : {kSizeOnItem, kDateOnItem, kIdOnItem}) {
    OptionsEnableIf(items[rows + box], filtersApply);
    const bool on = filtersApply && OptionsChecked(items, rows + box);
    // Shows or hides the minimum, the dash and the maximum together with their box.
    for (int32_t k = 1; k <= 3; ++k) OptionsShowIf(items[rows + box + k], on);
  }
}

// The same test as in OptionsChoicesValid, without a message or a change of page.
bool OptionsFilterRangesValid(const RecoverFilterData& f) { return FilterRefusal(f) == kNoRefusal; }

bool OptionsChoicesValid(Dialog* dialog, ItemRecord* items, int32_t rows, uint32_t selection,
                         const RecoverFilterData& filter) {
  if (!(selection & kSelectableCategories)) {
    auto* d = static_cast<ItemDialog*>(dialog);
    // Goes to the first page before the message appears.
    if (d->tabBar) ItemBarSelect(d->tabBar, 0);
    RecoveryMessage(kMsgNoCategories, nullptr, RecoveryButtons::kOk);
    return false;
  }
  const int32_t refused = FilterRefusal(filter);
  if (refused == kNoRefusal) return true;
  // The refused offset counts from the start of the rows, so rows is added to find the item. Its
  // page is shown before the message, so the user sees which input is meant.
  ShowPageOf(dialog, items[rows + refused].control);
  RecoveryMessage(kMsgInvalidInput, nullptr, RecoveryButtons::kOk);
  return false;
}

void OptionsPageChanged(Dialog* dialog, uintptr_t page) {
  // The default button can be used on the first page only; a dialog without one is left as it is.
  if (Button* ok = static_cast<ItemDialog*>(dialog)->defaultButton) ok->SetEnabled(page == 0);
}

}  // namespace zova
