#include <algorithm>

#include "base/mem.h"
#include "base/text_layout_measure.h"
#include "ui/input_line.h"
#include "ui/item_dialog_plan.h"

namespace zova {
namespace {

constexpr int32_t kWrapWidest = 70;
constexpr int32_t kWrapSteps[] = {50, 40, 32};
constexpr uint32_t kThirdsFlags = 7;
constexpr const char kNumberFormat[] = "%I";
constexpr const char kNumberFormat32[] = "%l";
constexpr const char kNumberFormat16[] = "%h";

}  // namespace

void TextMeasure(const void* text, bool wide, bool hotKeys, int32_t& rows, int32_t& width, int32_t wrap) {
  rows = 0;
  width = 0;
  if (!text) return;
  int lines = 0, cells = 0;
  const uint16_t flags = uint16_t((hotKeys ? kMeasureHotKeys : 0) | (wrap > 0 ? kMeasureWrap : 0));
  TextMeasureCore(text, -1, flags, wide, &lines, &cells, wrap);
  rows = lines;
  width = cells;
}

int32_t TextWidth(const void* text, bool wide, bool hotKeys) {
  int32_t rows = 0, width = 0;
  TextMeasure(text, wide, hotKeys, rows, width, 0);
  return width;
}

void ItemTextWrap(const char16_t* text, bool isControl, int32_t& rows, int32_t& width, int32_t minWidth) {
  TextMeasure(text, true, false, rows, width, kWrapWidest);
  for (int32_t step : kWrapSteps) {
    if (width <= minWidth) return;
    int32_t narrowRows = 0, narrowWidth = 0;
    TextMeasure(text, true, false, narrowRows, narrowWidth, std::max(step, minWidth));
    if (narrowRows == rows && narrowWidth < width) width = narrowWidth;
    if (isControl) return;
  }
}

int32_t ItemClusterRows(const ItemRecord& item) {
  const int32_t entries = TextItemCount(item.texts, item.entryCount);
  const int32_t extra = (item.flags & kThirdsFlags) == kThirdsFlags ? entries / 3 : entries - 1;
  return std::max(extra, 1);
}

bool ItemTypeIsLayout(intptr_t type) {
  return type != kItemPage && type != kItemHeader && type != kItemDescription && type != kItemCaptions;
}

bool ItemIsInput(intptr_t type) {
  return type == kItemNumber || type == kItemTextWide || type == kItemTextNarrow || type >= kItemFormatPointerMin;
}

bool ItemIsBrowse(intptr_t type) { return type == kItemOpenFile || type == kItemCreateFile || type == kItemFolder; }

intptr_t ItemInputFormat(intptr_t type, int32_t dataSize) {
  // "%I" takes 8 bytes: smaller numbers take the letter of their size.
  if (type == kItemNumber)
    return reinterpret_cast<intptr_t>(dataSize == 4 ? kNumberFormat32 : dataSize == 2 ? kNumberFormat16 : kNumberFormat);
  if (type == kItemTextWide) return kInputFormatWide;
  if (type == kItemTextNarrow) return kInputFormatNarrow;
  return type;
}

void ItemsResolveTexts(ItemRecord* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    ItemRecord& item = items[i];
    if (item.type == kItemHeader || item.type == kItemCaptions) continue;
    if (item.text == kItemContinuesRow || item.text == kItemNoLabel || item.text == kItemNoLabelKeepColumn) continue;
    auto* text = static_cast<char16_t*>(MemAllocZero(sizeof(char16_t) * (kItemTextMax + 1)));
    if (!text) continue;
    if (item.text != kItemBlankLabel) {
      if (item.args)
        TextFormatIdWide(text, item.text, *item.args, kItemTextMax);
      else
        TextCopyConvert(text, item.text, kItemTextMax, true, item.textWide);
    }
    item.resolved = text;
    item.textOwned = true;
  }
}

void ItemsFree(ItemRecord* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    ItemRecord& item = items[i];
    if (item.textOwned) MemFreeAndNil(item.resolved);
    item.textOwned = false;
    item.resolved = nullptr;
    MemFreeAndNil(item.nameBuffer);
    item.control = nullptr;
    item.label = nullptr;
  }
}

int32_t ItemPageIndex(ItemRecord* item, int32_t index) {
  if (item->type != kItemPage) return -1;
  const int32_t current = item->index;
  if (index >= 0) item->index = index;
  return current;
}

int32_t ItemsSetPage(ItemRecord* items, int32_t count, int32_t index) {
  for (int32_t i = 0; i < count; ++i)
    if (items[i].type == kItemPage) return ItemPageIndex(&items[i], index);
  return -1;
}

}  // namespace zova
