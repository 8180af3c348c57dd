/*
 * Turns a finished ItemPlan into the live controls of an item dialog. Builder first makes the tab
 * bar if the plan has pages, then walks the items in array order, then adds the button row and
 * last picks the initial focus. A page item switches the host, so the items after it land on that
 * page until the next page item. Along the way it stores in the ItemDialog and its items the
 * pointers that ItemDialogHook later works with, such as the first cluster, the default button and
 * the focus control.
 */
#include <algorithm>
#include <vector>

#include "base/strings.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_page.h"
#include "ui/input_line.h"
#include "ui/item_dialog_plan.h"
#include "ui/link_label.h"
#include "ui/static_text.h"

namespace zova {
namespace {

// One blank column plus the button's six, taken from the right end of the field.
constexpr int32_t kBrowseColumns = 7;
constexpr int32_t kBrowseButtonColumns = 6;
constexpr char16_t kHttp[] = u"http:";
constexpr char16_t kHttps[] = u"https:";

// The tab bar of an item dialog takes the page titles from the page items.
class ItemTabBar : public TabBar {
 public:
  ItemTabBar(const Rect& bounds, Dialog* dialog) : TabBar(bounds, dialog, 0, true) {}
  int32_t GetItemText(int32_t item, char16_t* buffer, int32_t max) override {
    if (item < 0 || item >= int32_t(titles_.size()) || !titles_[size_t(item)]) return 0;
    return WStrLCopy(buffer, titles_[size_t(item)], max);
  }
  void AddTitle(const char16_t* title) { titles_.push_back(title); }

 private:
  // Borrowed pointers to the items' resolved texts, so those must outlive the bar's last request
  // for a title.
  std::vector<const char16_t*> titles_;
};

// An explicit length wins, and a read-only line keeps even a zero. Otherwise the limit follows the
// data size: 5 digits hold 65535, 10 hold 4294967295 and 20 hold the largest 64-bit value.
int32_t InputMaxLength(const ItemRecord& item) {
  if (item.maxLength != 0 || (item.flags & kItemFlagReadOnly)) return item.maxLength;
  return item.dataSize == 2 ? 5 : item.dataSize == 4 ? 10 : 20;
}

bool StartsWithScheme(const char16_t* text) {
  const auto starts = [text](const char16_t* scheme) {
    // A text shorter than the scheme fails at its terminator, so nothing past its end is read. The
    // comparison is case-sensitive.
    for (int i = 0; scheme[i]; ++i)
      if (text[i] != scheme[i]) return false;
    return true;
  };
  return text && (starts(kHttp) || starts(kHttps));
}

// Input lines that take the initial focus: editable, not a browse field.
bool IsFocusInput(const ItemRecord& item) {
  return ItemIsInput(item.type) && !(item.flags & (kItemFlagDisplayOnly | kItemFlagReadOnly));
}

bool IsDataItem(const ItemRecord& item) { return item.type == kItemCluster || IsFocusInput(item); }

class Builder {
 public:
  Builder(ItemDialog* dialog, ItemRecord* items, int32_t count, const ItemPlan& plan)
      : dialog_(dialog), items_(items), count_(count), plan_(plan) {}

  // The order matters: page items need bar_ to exist, and InitialFocus falls back on the buttons
  // that Buttons has made. A page item therefore requires plan_.pages to be set.
  void Build() {
    if (plan_.pages) {
      bar_ = new ItemTabBar(DialogClientToOwn(dialog_, plan_.tabBar), dialog_);
      DialogInsertControl(dialog_, bar_);
      dialog_->tabBar = bar_;
    }
    for (int32_t i = 0; i < count_; ++i) Item(i);
    Buttons();
    InitialFocus();
  }

 private:
  void Item(int32_t i) {
    ItemRecord& item = items_[i];
    const ItemPlace& place = plan_.places[size_t(i)];
    if (item.type == kItemPage) {
      page_ = new DialogPage(DialogClientToOwn(dialog_, plan_.pageArea), dialog_);
      // The title goes in before the page, so it is there as soon as the bar has a tab for it.
      bar_->AddTitle(item.resolved);
      DialogAddPage(bar_, page_);
      // The page is the owner of what a hook adds to it.
      item.control = page_;
      if (dialog_->firstPageIndex < 0) dialog_->firstPageIndex = i;
      return;
    }
    if (item.type == kItemDescription) {
      Description(item);
      return;
    }
    if (!ItemTypeIsLayout(item.type)) return;
    // Items ahead of the first page item belong to the dialog itself.
    Dialog* host = page_ ? static_cast<Dialog*>(page_) : dialog_;
    if (place.hasLabel && item.resolved)
      item.label = DlgAddStaticTextEx(host, place.label, TextPtr(item.resolved), true, 0);
    item.control = Control(host, i, place.control);
    if (item.control && item.dataSize > 0) {
      // An item may reserve more bytes in the record than its control uses: 8 reserved and 4 used
      // leaves a gap of 4. The signed 64-bit subtraction makes a larger control give a negative
      // gap, which is ignored.
      const int64_t gap = int64_t(item.dataSize) - int64_t(item.control->DataSize());
      if (gap > 0) item.control->spare2 = uint32_t(gap);
    }
    // Only the first data item is remembered, whichever page it is on.
    if (!focusPageItem_ && IsDataItem(item)) focusPageItem_ = &item;
    // A custom area gets no control; its rectangle is left in the item for the hook to use.
    if (item.type == kItemCustomArea) item.placement = place.control;
  }

  View* Control(Dialog* host, int32_t i, const Rect& r) {
    ItemRecord& item = items_[i];
    // Encodes the item index in the command, so item 3 gets 1027 and the hook can subtract the
    // base to find the item again.
    const uint16_t own = uint16_t(kItemCommandBase + i);
    switch (item.type) {
      case kItemLabel:
      case kItemSpacer:
      case kItemCustomArea: return nullptr;
      case kItemComboSimple:
        return DlgAddComboBox(host, r, item.texts, kInputFormatNone, 0, item.dataSize, item.entryCount, false);
      case kItemComboText:
        return DlgAddComboBox(host, r, item.texts, (item.flags & 1) ? kInputFormatWide : kInputFormatNarrow,
                              item.maxLength, item.dataSize, item.entryCount, false);
      case kItemCluster: return AddCluster(host, item, r);
      case kItemStaticText: return DlgAddStaticTextEx(host, r, item.texts, item.flags & 1, 0);
      case kItemButton: {
        Button* button = DlgAddButtonCore(host, r, item.texts, item.command, item.flags);
        if (item.flags & kItemFlagSecondLine) button->hint = item.secondLine;
        return button;
      }
      case kItemLink: return DlgAddLinkLabel(host, r, item.texts, 0, item.command);
      case kItemOpenFile:
      case kItemCreateFile:
      case kItemFolder: {
        Rect line = r;
        // A field from column 10 to 40 becomes a line from 10 to 33 and a button from 34 to 40.
        // The line keeps at least one column.
        line.b.x = std::max(line.a.x + 1, line.b.x - kBrowseColumns);
        InputLine* input = DlgAddInputLine(host, line, item.dataSize, kInputFormatWide, InputMaxLength(item), 0);
        DlgAddButton(host, MakeRect(line.b.x + 1, r.a.y, line.b.x + 1 + kBrowseButtonColumns, r.a.y + 1),
                     TextPtr("..."), 0, own);
        return input;
      }
      default:
        if (!ItemIsInput(item.type)) return nullptr;
        return DlgAddInputLine(host, r, item.dataSize, ItemInputFormat(item.type, item.dataSize), InputMaxLength(item), item.flags);
    }
  }

  View* AddCluster(Dialog* host, ItemRecord& item, const Rect& r) {
    // For clusters this item flag means numbered entries, so it is taken out and replaced by the
    // flag DlgAddCluster uses for that.
    const uint32_t numbered = (item.flags & kItemFlagSecondLine) ? kDlgClusterNumbered : 0;
    Cluster* cluster = DlgAddCluster(host, r, (item.flags & ~kItemFlagSecondLine) | numbered, item.entryCount,
                                     item.texts);
    // A zero mask leaves the cluster as created, so it cannot be used to disable every entry.
    if (item.enabledMask) ClusterSetEnabledItems(cluster, item.enabledMask);
    // Stays null without the dialog flag, and that null is how the hook knows not to tie the
    // default button to a cluster.
    if ((plan_.flags & kDlgClusterEnablesDefault) && !dialog_->firstCluster) dialog_->firstCluster = cluster;
    return cluster;
  }

  void Description(ItemRecord& item) {
    if (!item.resolved) return;
    // Goes on the dialog and not on a page, so it does not change with the tabs. A web address
    // becomes a one-row link on the second row of the area.
    Rect r = plan_.description;
    if (StartsWithScheme(item.resolved)) {
      item.control = DlgAddLinkLabelEx(dialog_, MakeRect(r.a.x, r.a.y + 1, r.b.x, r.a.y + 2), TextPtr(item.resolved),
                                       0, 0, TextPtr(item.resolved), kDlgLinkWide);
      return;
    }
    item.control = DlgAddStaticTextEx(dialog_, r, TextPtr(item.resolved), true, plan_.pages ? 0 : kBoxTopLine);
  }

  void Buttons() {
    int32_t x = plan_.buttonRow.a.x;
    const int32_t y = plan_.buttonRow.a.y;
    for (const ItemButtonKind& b : kItemButtons) {
      // x advances only for buttons that are made, so absent ones leave no hole.
      if (!(plan_.flags & b.flag)) continue;
      const int caption = (b.command == kCmdCancel && (plan_.flags & kDlgNo)) ? kCaptionCancelBesideNo : b.caption;
      const bool isDefault = b.command == plan_.defaultCommand;
      const uint32_t flags = (isDefault ? kButtonDefaultStyle : 0) | (plan_.captionsWide ? kButtonWide : 0);
      Button* button =
          DlgAddButton(dialog_, MakeRect(x, y, x + plan_.buttonWidth, y + 2), plan_.captions[caption], flags, b.command);
      if (isDefault) dialog_->defaultButton = button;
      if (b.command == kCmdNo) dialog_->noButton = button;
      // No takes precedence over Cancel in either order: it overwrites an earlier Cancel, and a
      // later Cancel finds the place taken.
      if (b.command == kCmdNo || (b.command == kCmdCancel && !dialog_->negativeButton)) dialog_->negativeButton = button;
      x += plan_.buttonStep;
    }
    dialog_->defaultCommand = plan_.defaultCommand;
  }

  // Tries the data item named by the header, then the first data item if it is an editable input
  // line, then the default or negative button. A cluster as first data item thus sends the focus
  // to the button, even if an input line follows.
  void InitialFocus() {
    View* focus = nullptr;
    const ItemRecord* header = plan_.header;
    // Index 0 is the header itself and so means that no item is named.
    if (header == &items_[0] && header->index > 0 && header->index < count_ && IsDataItem(items_[header->index]))
      focus = items_[header->index].control;
    if (!focus && focusPageItem_ && IsFocusInput(*focusPageItem_)) focus = focusPageItem_->control;
    Dialog* page = focus ? dynamic_cast<Dialog*>(focus->owner) : nullptr;
    View* fallback = dialog_->defaultButton ? static_cast<View*>(dialog_->defaultButton) : dialog_->negativeButton;
    if (!focus || (plan_.flags & kDlgFocusDefault)) focus = fallback;
    dialog_->focusControl = focus;
    // The page was taken from the item found first; once the fallback replaces that item, the
    // focus belongs to the dialog.
    dialog_->focusPage = page && focus != fallback ? page : dialog_;
    dialog_->fallbackFocus = fallback;
    DialogSetInitialFocus(dialog_, focus);
  }

  ItemDialog* dialog_;
  ItemRecord* items_;
  int32_t count_;
  const ItemPlan& plan_;
  ItemTabBar* bar_ = nullptr;
  // The page receiving items at the moment; null before the first page item.
  DialogPage* page_ = nullptr;
  const ItemRecord* focusPageItem_ = nullptr;
};

}  // namespace

void ItemsBuild(ItemDialog* dialog, ItemRecord* items, int32_t count, const ItemPlan& plan) {
  Builder(dialog, items, count, plan).Build();
}

}  // namespace zova
