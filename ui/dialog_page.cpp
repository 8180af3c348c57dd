#include "ui/dialog_page.h"

#include "ui/control_wrappers.h"
#include "ui/button.h"
#include "ui/events.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kOpt2TabBar = kOpt2Selectable | 0x04;

bool IsFocusKey(uint16_t key) {
  return key == kKeyTab || key == kKeyShiftTab || key == kKeyUp || key == kKeyLeft || key == kKeyRight ||
         key == kKeyDown;
}

// Moves the focus among the page's own controls; false when nothing moved.
bool MoveFocus(DialogPage* page, uint16_t key) {
  View* target = GroupFindNext(page, page->current, key, true);
  while (target && target->Count() > 0 && !(target->options2 & kOpt2Selectable)) {
    View* inner = GroupFindNext(target, nullptr, key, true);
    if (!inner) break;
    target = inner;
  }
  if (!target || target == page->current) return false;
  ViewFocus(target);
  return true;
}

uint32_t PageDataSize(Dialog* page) {
  uint32_t size = 0;
  for (int32_t i = 0; i < page->Count(); ++i) size += page->Subview(i)->DataSize() + page->Subview(i)->spare2;
  return size;
}

}  // namespace

DialogPage::DialogPage(const Rect& bounds, Dialog* owner) : Dialog(bounds, 0, kDialogEmbedded) {
  pageOwner = owner;
  linkedWindow = owner;
  options2 &= ~kOpt2Selectable;
}

void DialogPage::Setup() {
  View::Setup();
  for (int32_t i = 0; i < Count(); ++i) Subview(i)->Setup();
  bound = true;
}

void DialogPage::OnEvent(UiEvent& event) {
  if (event.kind == kEventKeyDown && IsFocusKey(event.keyWord()) &&
      !KeyEventIsText(KeyChar{event.keyWord(), event.charIsWide(), event.character()}, false) &&
      MoveFocus(this, event.keyWord())) {
    UiEventClear(event, this);
    return;
  }
  const bool ownDefaultNote =
      event.kind == kEventBroadcast && (event.code() == kBcIsDefault || event.code() == kBcNotDefault) && event.info();
  if (ownDefaultNote || !pageOwner) {
    Dialog::OnEvent(event);
    return;
  }
  pageOwner->OnEvent(event);
}

TabBar::TabBar(const Rect& bounds, Dialog* owner, TextArg list, bool wide)
    : ItemBar(bounds), titles(list), titlesWide(wide), dialog(owner) {
  options2 = kOpt2TabBar;
}

uint32_t TabBar::DataSize() {
  uint32_t size = 0;
  for (DialogPage* page : pages)
    if (page->pageOwner == dialog) size += PageDataSize(page);
  return size;
}

void TabBar::GetData(void* record) {
  auto* at = static_cast<uint8_t*>(record);
  for (DialogPage* page : pages) {
    if (page->pageOwner != dialog) continue;
    DialogStoreData(page, at);
    at += PageDataSize(page);
  }
}

void TabBar::SetData(const void* record) {
  const auto* at = static_cast<const uint8_t*>(record);
  for (DialogPage* page : pages) {
    if (page->pageOwner != dialog) continue;
    DialogLoadData(page, at);
    at += PageDataSize(page);
  }
}

void TabBar::Setup() {
  ItemBar::Setup();
  TabBarShowPage(this);
}

void TabBar::CanSelectItem(int32_t, bool& allow) { allow = true; }

void TabBar::ItemSelected(int32_t item) {
  TabBarShowPage(this);
  if (item >= 0 && item < int32_t(pages.size())) ViewFocus(pages[size_t(item)]);
  uint16_t changed = kCmdPageChanged;
  WindowSendCommandSelf(dialog, &changed, uintptr_t(item));
}

int32_t TabBar::GetItemText(int32_t item, char16_t* buffer, int32_t max) {
  if (titlesWide) {
    bool wide = true;
    const void* title = TextListItem(titles, item, &wide);
    return TextCopyConvert(buffer, TextPtr(title), max, true, wide);
  }
  return TextListItemCopyWide(titles, item, buffer, max);
}

DialogPage* DialogPageInit(const Rect& bounds, Dialog* owner) { return new DialogPage(bounds, owner); }

TabBar* DlgAddTabBar(Dialog* dialog, const Rect& rect, Rect& pageArea, uint32_t flags, TextArg titles) {
  auto* bar = new TabBar(DialogClientToOwn(dialog, rect), dialog, titles, flags & kTabTitlesWide);
  DialogInsertControl(dialog, bar);
  pageArea = MakeRect(rect.a.x + 1, rect.a.y + 2, rect.b.x - 1, rect.b.y - 1);
  return bar;
}

int32_t DialogAddPage(TabBar* bar, DialogPage* page) {
  const auto index = int32_t(bar->pages.size());
  bar->pages.push_back(page);
  bar->count = int32_t(bar->pages.size());
  if (index > 0) {
    page->state &= ~kStateVisible;
    page->state |= kStateDisabled;
  } else if (bar->current < 0) {
    bar->current = 0;
  }
  View* host = bar->owner ? bar->owner : bar->dialog;
  GroupInsertShow(host, page, nullptr);
  return index;
}

void TabBarShowPage(TabBar* bar) {
  for (size_t i = 0; i < bar->pages.size(); ++i) {
    DialogPage* page = bar->pages[i];
    const bool on = int32_t(i) == bar->current;
    if (on) {
      page->SetEnabled(true);
      ViewSetVisible(page, true);
    } else {
      ViewSetVisible(page, false);
      page->SetEnabled(false);
    }
  }
}

void TabBarSelect(TabBar* bar, int32_t index) {
  if (index < 0 || index >= int32_t(bar->pages.size())) return;
  ItemBarSetCurrent(bar, index);
  TabBarShowPage(bar);
}

}  // namespace zova
