/*
 * Works out in character cells where the labels, controls, pages and standard buttons of an item
 * dialog go, before any of them is created. ItemsPlan settles the flags and button captions first,
 * because both feed the width, then measures the items ahead of the first page as one block and
 * each page as a block with its own origin. BlockMeasure writes rectangles into plan.places and
 * label sizes and control widths back into the items, so their texts must be resolved beforehand.
 * The client size follows from the largest block, the description and the screen.
 */
#include <algorithm>

#include "base/screen.h"
#include "ui/item_dialog_plan.h"
#include "ui/standard_texts.h"

namespace zova {
namespace {

constexpr int32_t kLabelColumnMax = 44;
constexpr int32_t kOwnRowIndent = 2;
constexpr int32_t kMinDialogWidth = 40;
constexpr int32_t kRowAskLimit = 48;
constexpr int32_t kRowCutWidth = 40;
constexpr int32_t kEntryWidthMax = 80;
constexpr int32_t kCaptionWidthMax = 60;
constexpr int32_t kButtonCaptionMax = 32;
constexpr int32_t kButtonSlotMin = 8;
constexpr int32_t kButtonSlotMax = 20;
constexpr int32_t kButtonRowLimit = 79;
constexpr int32_t kSideMargin = 3;
constexpr int32_t kMaxOuterWidth = 256;
constexpr int32_t kFrameCells = 2;
constexpr int32_t kButtonRows = 2;
constexpr int32_t kTabBarRows = 3;  // the tab row and the frame lines around the page
constexpr int32_t kTextUnits = kItemTextMax + 1;
constexpr uint32_t kMessageKindQuestion = 3;
constexpr uint32_t kMessageKindInfo = 4;

// controlRows leaves out the rows that labels add, for the case where the screen is too short: a
// one-row label above a one-row input counts 2 in rows and 1 in controlRows.
struct Block {
  int32_t width = 0;
  int32_t rows = 0;
  int32_t controlRows = 0;
};

bool HasLabel(const ItemRecord& item) { return item.resolved != nullptr && item.type != kItemLabel; }

int32_t WidestEntry(const ItemRecord& item) {
  const int32_t n = TextItemCount(item.texts, item.entryCount);
  char16_t text[kTextUnits];
  int32_t widest = 0;
  for (int32_t k = 0; k < n; ++k) {
    TextListItemCopyWide(item.texts, k, text, kItemTextMax);
    widest = std::max(widest, TextWidth(text, true, true));
  }
  return std::min(widest, kEntryWidthMax);
}

bool CaptionWide(const ItemRecord& item) {
  return item.type == kItemButton ? (item.flags & kItemFlagOwnMark) : (item.flags & kItemFlagCheckBoxes);
}

void CopyCaption(const ItemRecord& item, char16_t* text) {
  text[0] = 0;
  if (item.texts) TextCopyConvert(text, item.texts, kItemTextMax, true, CaptionWide(item));
}

// A width given in the item wins as it stands, with no minimum. Otherwise a combo box whose widest
// entry takes 6 columns gets 6 + 5 = 11, raised to 14, and a numbered cluster with the same entry
// gets 6 + 3 + 5 = 14.
int32_t ControlWidth(const ItemRecord& item) {
  if (item.width) return item.width;
  const intptr_t t = item.type;
  if (t == kItemSpacer) return 2;
  if (t == kItemComboSimple || t == kItemComboText || t == kItemCluster) {
    const bool numbered = t == kItemCluster && (item.flags & kItemFlagSecondLine);
    const int32_t w = WidestEntry(item) + (numbered ? 3 : 0) + 5;
    return std::max(w, t == kItemCluster ? 10 : 14);
  }
  if (t == kItemStaticText || t == kItemButton || t == kItemLink) {
    char16_t text[kTextUnits];
    CopyCaption(item, text);
    int32_t w = std::min(TextWidth(text, true, t != kItemStaticText), kCaptionWidthMax);
    if (t != kItemButton) return std::max(w, 10);
    w += 3;
    if (item.flags & kItemFlagSecondLine) w += 1;
    if (item.flags & kItemFlagNumbered) w += 3;
    w = std::max(w, 14);
    if ((item.flags & kItemFlagSecondLine) && item.secondLine)
      w = std::max(w, TextWidth(TextResolve(item.secondLine, nullptr), false, false) + 12);
    return w;
  }
  return 14;
}

// The columns an input asks for beyond its width.
int32_t ControlAsk(const ItemRecord& item) {
  const int32_t base = ControlWidth(item);
  if (item.width || !(ItemIsInput(item.type) || ItemIsBrowse(item.type) || item.type == kItemComboText)) return base;
  return item.maxLength > 0 ? std::max(base, item.maxLength + 2) : base;
}

// The width must be final before this is called, since a static text wraps to it and its row count
// depends on it.
int32_t ControlHeight(const ItemRecord& item, int32_t width) {
  switch (item.type) {
    case kItemCluster: return ItemClusterRows(item) + 1;
    case kItemButton: return (item.flags & kItemFlagSecondLine) ? 2 : 1;
    case kItemCustomArea: return std::max(item.rows, 1);
    case kItemStaticText: {
      char16_t text[kTextUnits];
      CopyCaption(item, text);
      int32_t rows = 0, w = 0;
      TextMeasure(text, true, false, rows, w, width);
      return std::max(rows, 1);
    }
    default: return 1;
  }
}

// Places one run of items from row 0 and column 0. The label column and the block grow during the
// work and are not reset, so each instance serves a single Measure call.
class BlockMeasure {
 public:
  BlockMeasure(ItemRecord* items, uint32_t flags, std::vector<ItemPlace>& places, int32_t page)
      : items_(items), flags_(flags), places_(places), page_(page) {}

  Block Measure(int32_t from, int32_t to) {
    // The labels of the whole run come first: one long label moves the control column for the
    // other rows, so no row can be placed until all are measured.
    MeasureLabels(from, to);
    int32_t i = from;
    while (i < to) {
      if (!ItemTypeIsLayout(items_[i].type)) {
        ++i;
        continue;
      }
      int32_t end = i + 1;
      while (end < to && ItemTypeIsLayout(items_[end].type) && items_[end].text == kItemContinuesRow) ++end;
      Row(i, end);
      i = end;
    }
    return block_;
  }

 private:
  void MeasureLabels(int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      ItemRecord& item = items_[i];
      places_[size_t(i)].page = page_;
      if (!ItemTypeIsLayout(item.type)) continue;
      if (item.text == kItemNoLabelKeepColumn) labelColumn_ = std::max(labelColumn_, item.width);
      if (!HasLabel(item)) continue;
      ItemTextWrap(item.resolved, true, item.rowsTaken, item.labelWidth, 0);
      // Width 44 still fits beside the control and 45 goes above it. Under kDlgLabelsOwnRow an
      // empty label stays beside, so it takes no row of its own.
      item.labelOwnRow = item.labelWidth > kLabelColumnMax || ((flags_ & kDlgLabelsOwnRow) && item.resolved[0]);
      if (!item.labelOwnRow) labelColumn_ = std::max(labelColumn_, item.labelWidth + 1);
    }
  }

  void Row(int32_t from, int32_t end) {
    ItemRecord& lead = items_[from];
    ItemPlace& place = places_[size_t(from)];
    const int32_t y = block_.rows;
    int32_t x = 0, controlY = y, rows = 1, labelRows = 0, firstControl = from;
    if (lead.type == kItemLabel) {
      int32_t r = 0, w = 0;
      if (lead.resolved) ItemTextWrap(lead.resolved, false, r, w, 0);
      w = std::max(w, lead.width);
      place.label = MakeRect(0, y, w, y + std::max(r, 1));
      place.hasLabel = true;
      rows = std::max(r, 1);
      x = w + 1;
      firstControl = from + 1;
      block_.width = std::max(block_.width, w);
    } else if (HasLabel(lead)) {
      labelRows = std::max(lead.rowsTaken, 1);
      place.hasLabel = true;
      if (lead.labelOwnRow) {
        place.label = MakeRect(0, y, lead.labelWidth, y + labelRows);
        controlY = y + labelRows;
        x = kOwnRowIndent;
        rows = labelRows + 1;
      } else {
        place.label = MakeRect(0, y, std::max(labelColumn_ - 1, 0), y + labelRows);
        x = labelColumn_;
        rows = labelRows;
      }
    } else if (lead.text == kItemNoLabelKeepColumn) {
      x = labelColumn_;
    }
    Controls(firstControl, end, x, controlY, rows);
    block_.controlRows += rows - (lead.labelOwnRow ? labelRows : 0) - std::max(labelRows - 1, 0);
    block_.rows += rows;
  }

  void Controls(int32_t from, int32_t end, int32_t x, int32_t y, int32_t& rows) {
    int32_t sumBase = 0, sumAsk = 0;
    for (int32_t i = from; i < end; ++i) {
      sumBase += ControlWidth(items_[i]) + 1;
      sumAsk += ControlAsk(items_[i]) + 1;
    }
    // Example with x = 10 and one input of base 14: asking for 32 ends at 10 + 33 - 1 = 42, so the
    // spare 18 is granted in full. Asking for 52 ends at 62, past 48, so the spare becomes 40 - 24
    // = 16 and the input gets 30 columns. If the base widths already pass 40, the spare is 0 and
    // nothing is cut below its base.
    int32_t spare = sumAsk - sumBase;
    if (x + sumAsk - 1 > kRowAskLimit) spare = std::max(kRowCutWidth - (x + sumBase - 1), 0);
    int32_t extraRows = 0;
    for (int32_t i = from; i < end; ++i) {
      const ItemRecord& item = items_[i];
      const int32_t base = ControlWidth(item);
      const int32_t more = std::min(ControlAsk(item) - base, spare);
      spare -= more;
      const int32_t w = base + more;
      const int32_t h = ControlHeight(item, w);
      places_[size_t(i)].control = MakeRect(x, y, x + w, y + h);
      items_[i].controlWidth = w;
      extraRows = std::max(extraRows, h - 1);
      x += w + 1;
    }
    rows += extraRows;
    block_.width = std::max(block_.width, x - 1);
  }

  ItemRecord* items_;
  uint32_t flags_;
  std::vector<ItemPlace>& places_;
  int32_t page_;
  int32_t labelColumn_ = 0;
  Block block_;
};

void MoveBlock(std::vector<ItemPlace>& places, int32_t from, int32_t to, int32_t dx, int32_t dy) {
  for (int32_t i = from; i < to; ++i) {
    RectMove(places[size_t(i)].label, dx, dy);
    RectMove(places[size_t(i)].control, dx, dy);
  }
}

uint32_t PlanFlags(const ItemRecord* header, uint32_t defaultFlags) {
  // The flags are taken whole from the first source that is not zero, not merged: a header that
  // sets one flag gives up the defaults.
  uint32_t flags = header && header->flags ? header->flags : (defaultFlags ? defaultFlags : kDlgDefaultFlags);
  if (!(flags & kDlgButtonMask) && !(flags & kDlgButtonColumn)) flags |= kDlgOk;
  if ((flags & kDlgMessageBoxLayout) && !(flags & kDlgKindMask))
    flags |= (flags & (kDlgYes | kDlgNo | kDlgCancel)) ? kMessageKindQuestion : kMessageKindInfo;
  return flags;
}

void PlanButtons(ItemRecord* items, int32_t count, ItemPlan& plan) {
  const ItemRecord* captions = nullptr;
  for (int32_t i = 0; i < count && !captions; ++i)
    if (items[i].type == kItemCaptions) captions = &items[i];
  for (int k = 0; k < kStdButtonCaptions; ++k) {
    bool wide = false;
    const void* text = captions ? TextListItem(captions->texts, k, &wide) : TextResolve(StdButtonCaptions[k], &wide);
    plan.captions[k] = TextPtr(text);
    // A list shorter than five holds no caption past its end: those say
    // nothing about the form of the ones it holds.
    if (text) plan.captionsWide = wide;
  }
  int32_t widest = 0;
  for (const ItemButtonKind& b : kItemButtons) {
    if (!(plan.flags & b.flag)) continue;
    ++plan.buttonCount;
    const int caption = (b.command == kCmdCancel && (plan.flags & kDlgNo)) ? kCaptionCancelBesideNo : b.caption;
    widest = std::max(widest, std::min(TextWidth(reinterpret_cast<const void*>(plan.captions[caption]),
                                                 plan.captionsWide, true),
                                       kButtonCaptionMax));
  }
  // A widest caption of 6 gives a slot of 8 + 2 = 10, a button 11 wide and a step of 12, so one
  // column stays between buttons.
  const int32_t slot = std::min(std::max(widest, kButtonSlotMin) + 2, kButtonSlotMax);
  plan.buttonStep = slot + 2;
  plan.buttonWidth = slot + 1;
  const int32_t n = plan.buttonCount;
  // Four buttons are needed to get here, as three at the largest step of 22 take 65 columns. The
  // division makes the step 81 / 4 = 20 and the row 79 wide.
  if (n > 0 && plan.buttonStep * n - 1 >= kButtonRowLimit) {
    plan.buttonStep = (n + 77) / n;
    plan.buttonWidth = plan.buttonStep - 1;
  }
  if (plan.flags & kDlgNegativeDefault)
    plan.defaultCommand = (plan.flags & kDlgNo) ? kCmdNo : (plan.flags & kDlgCancel) ? kCmdCancel : 0;
  else
    plan.defaultCommand = (plan.flags & kDlgYes) ? kCmdYes : (plan.flags & kDlgOk) ? kCmdOk : 0;
}

int32_t ButtonRowWidth(const ItemPlan& plan) { return plan.buttonCount ? plan.buttonStep * plan.buttonCount - 1 : 0; }

}  // namespace

void ItemsPlan(ItemRecord* items, int32_t count, uint32_t defaultFlags, ItemPlan& plan) {
  // Places are reset here, one per item at the same index, but buttonCount is counted up and a
  // header already set is kept, so the plan must come in newly constructed.
  plan.places.assign(size_t(count), ItemPlace{});
  for (int32_t i = 0; i < count && !plan.header; ++i)
    if (items[i].type == kItemHeader) plan.header = &items[i];
  plan.flags = PlanFlags(plan.header, defaultFlags);
  PlanButtons(items, count, plan);

  int32_t firstPage = count;
  std::vector<int32_t> pageStarts;
  for (int32_t i = 0; i < count; ++i) {
    if (items[i].type == kItemPage) pageStarts.push_back(i);
    if (items[i].type == kItemDescription) plan.descriptionItem = i;
  }
  if (!pageStarts.empty()) firstPage = pageStarts.front();
  plan.pages = !pageStarts.empty();
  const Block main = BlockMeasure(items, plan.flags, plan.places, -1).Measure(0, firstPage);
  Block pages;
  for (size_t p = 0; p < pageStarts.size(); ++p) {
    const int32_t end = p + 1 < pageStarts.size() ? pageStarts[p + 1] : count;
    const Block page = BlockMeasure(items, plan.flags, plan.places, pageStarts[p]).Measure(pageStarts[p] + 1, end);
    pages.width = std::max(pages.width, page.width);
    pages.rows = std::max(pages.rows, page.rows);
    pages.controlRows = std::max(pages.controlRows, page.controlRows);
  }

  int32_t width = std::max({main.width, plan.pages ? pages.width + 2 : 0, kMinDialogWidth, ButtonRowWidth(plan)});
  int32_t descRows = 0, descWidth = 0;
  if (plan.descriptionItem >= 0 && items[plan.descriptionItem].resolved) {
    ItemTextWrap(items[plan.descriptionItem].resolved, false, descRows, descWidth, width);
    width = std::max(width, descWidth);
    descRows += 1;
  }
  // An even difference lets the button row be centred exactly: width 40 with a row of 23 becomes
  // 41, leaving 9 on either side.
  if ((width - ButtonRowWidth(plan)) & 1) ++width;
  const int32_t columns = ScreenColumns();
  // The margins shrink before the frame would leave the screen.
  const int32_t room = columns - kFrameCells - width;
  // On 80 columns a width of 72 leaves room 6 and the full margin of 3, a width of 74 leaves 4 and
  // a margin of 2, and from 77 on the margin is 0.
  const int32_t margin = room >= 2 * kSideMargin ? kSideMargin : std::max(room / 2, 0);
  plan.clientWidth = std::min(width + 2 * margin, kMaxOuterWidth - kFrameCells);

  const int32_t pageRows = plan.pages ? pages.rows + kTabBarRows : 0;
  int32_t outer = main.rows + pageRows + descRows + kButtonRows + kFrameCells;
  const int32_t screenRows = ScreenRows();
  // First one row is given up, then the height falls back to the control rows. On 25 rows an outer
  // height of 24 becomes 23, 26 becomes 25 and fits, and 27 becomes 26, which is still too tall
  // and takes the fallback.
  if (outer > screenRows - 2) --outer;
  if (outer > screenRows)
    outer = std::min(main.controlRows + pages.controlRows + 4 + (plan.pages ? 2 : 0), screenRows);
  plan.clientHeight = std::max(outer - kFrameCells, kButtonRows + 1);

  const int32_t blockLeft = (plan.flags & kDlgMessageBoxLayout) ? margin + (width - main.width) / 2 : margin;
  // Items of a page are not moved, because their places stay relative to the page.
  MoveBlock(plan.places, 0, firstPage, blockLeft, 0);
  if (plan.pages) {
    plan.tabBar = MakeRect(margin - 1, main.rows, margin + pages.width + 1, main.rows + pageRows);
    // Takes away the three rows and two columns the tab bar adds, which leaves exactly pages.width
    // by pages.rows.
    plan.pageArea = MakeRect(plan.tabBar.a.x + 1, plan.tabBar.a.y + 2, plan.tabBar.b.x - 1, plan.tabBar.b.y - 1);
  }
  const int32_t below = main.rows + pageRows;
  plan.description = MakeRect(margin, below, margin + width, below + descRows);
  const int32_t rowWidth = ButtonRowWidth(plan);
  const bool right = (plan.flags & kDlgLabelsOwnRow) && !(plan.flags & kDlgMessageBoxLayout);
  const int32_t left = right ? plan.clientWidth - margin - rowWidth : (plan.clientWidth - rowWidth) / 2;
  // Counted from the bottom of the client area, not from the description, so the buttons stay
  // inside when the height was cut to the screen.
  plan.buttonRow = MakeRect(left, plan.clientHeight - kButtonRows, left + rowWidth, plan.clientHeight);
}

}  // namespace zova
