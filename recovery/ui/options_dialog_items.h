#pragma once
// What the Recover dialog and the options of Search for Files share: the
// record the item dialog binds in item order, the item builders, the file
// categories (a file-state filter), the filter rows (name masks; size, date
// and ID ranges) with their loading, storing, showing rules and range check.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "recovery/recovery_options.h"
#include "ui/item_dialog.h"
#include "volume/ui/file_state_filter.h"

namespace zova {

// The dialog's record: each item's value follows the one before it, as
// the item dialog binds them.
class OptionsRecord {
 public:
  void Bind(const ItemRecord* items, int32_t count) {
    offsets_.assign(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
      offsets_[size_t(i)] = bytes_.size();
      bytes_.resize(bytes_.size() + size_t(items[i].dataSize));
    }
  }
  template <class T>
  void Set(int32_t item, const T& value) {
    std::memcpy(bytes_.data() + offsets_[size_t(item)], &value, sizeof value);
  }
  template <class T>
  T Get(int32_t item) const {
    T value{};
    std::memcpy(&value, bytes_.data() + offsets_[size_t(item)], sizeof value);
    return value;
  }
  void* data() { return bytes_.data(); }
  uint32_t size() const { return uint32_t(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> offsets_;
};

ItemRecord OptionsPage(TextArg caption);
ItemRecord OptionsChecks(TextArg label, TextArg texts, int32_t count);
ItemRecord OptionsBox(TextArg label, TextArg text);
ItemRecord OptionsRadios(TextArg texts, int32_t count);
ItemRecord OptionsInput(TextArg label, const char* format, int32_t width, int32_t size);
ItemRecord OptionsButton(TextArg label, TextArg caption, uint16_t command);
ItemRecord OptionsDash();
// The "Change..." link beside the scope line, which opens the scope menu.
ItemRecord OptionsScopeLink();

// A check box's state as shown now.
uint32_t OptionsChecked(const ItemRecord* items, int32_t item);
void OptionsShowIf(ItemRecord& item, bool on);
void OptionsUncheck(ItemRecord& item);
void OptionsEnableIf(ItemRecord& item, bool on);

// The file categories: the "File Categories:" link, which opens the
// detailed choice, and beside it the area in which the file-state filter
// stands; the area's value in the record is the selection word's category
// bits.
enum CategoryItem : int32_t { kCategoriesLinkItem, kCategoriesAreaItem, kCategoryItems };
constexpr uint32_t kOptionsCategoryBits =
    kRecoveryBaseCategories | kRecoveryExtendedCategories | kRecoveryExtendedViews | kRecoveryPresentExtendedViews;
void OptionsCategoriesLayout(ItemRecord* items, int32_t first);
// Builds the filter in its area once the dialog laid it out (the area's
// kCmdLayoutCustomArea), its controls in the area's place of the record
// and of the focus order.
std::unique_ptr<FileStateFilter> OptionsCategoriesBuild(ItemRecord* items, int32_t first);
// Shown and enabled for a directory source; the states a source offers
// are its present categories.
void OptionsCategoriesSync(ItemRecord* items, int32_t first, FileStateFilter* filter, bool directory,
                           uint32_t present);

// The name filter's two items and the three range rows' twelve, each
// block in this order from its first item.
enum NameFilterItem : int32_t { kNameOnItem, kNameMasksItem, kNameFilterItems };
enum FilterRowItem : int32_t {
  kSizeOnItem,
  kMinSizeItem,
  kSizeDashItem,
  kMaxSizeItem,
  kDateOnItem,
  kFromDateItem,
  kDateDashItem,
  kToDateItem,
  kIdOnItem,
  kMinIdItem,
  kIdDashItem,
  kMaxIdItem,
  kFilterRowItems
};
void OptionsNameFilterLayout(ItemRecord* items, int32_t first);
void OptionsFilterRowsLayout(ItemRecord* items, int32_t first);
void OptionsFilterLoad(const RecoverFilterData& filter, char16_t* masks, int32_t names, int32_t rows,
                       OptionsRecord& r);
void OptionsFilterStore(const OptionsRecord& r, int32_t names, int32_t rows, RecoverFilterData& filter);
// The boxes enabled when filters apply (unchecked where they do not); each
// input shown while its box is checked.
void OptionsFilterSync(ItemRecord* items, int32_t names, int32_t rows, bool filtersApply);
// A row whose maximum (above 0) lies below its minimum, or a date that
// does not convert, is refused.
bool OptionsFilterRangesValid(const RecoverFilterData& filter);
// What both modes check before they end: a category chosen (else the first
// page is shown) and the ranges of the filter rows (else the row's page is
// shown and its refused input focused), each refusal told to the user.
bool OptionsChoicesValid(Dialog* dialog, ItemRecord* items, int32_t rows, uint32_t selection,
                         const RecoverFilterData& filter);
// The Recover (Search) button works from the first page only.
void OptionsPageChanged(Dialog* dialog, uintptr_t page);

}  // namespace zova
