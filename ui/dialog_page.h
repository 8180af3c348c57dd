#pragma once
// Paged dialogs: a DialogPage is an embedded dialog inside another dialog,
// its page owner; a TabBar switches between the pages and owns their data
// in the owner's record, page after page.
#include <cstdint>
#include <vector>

#include "base/msgtext.h"
#include "ui/dialog.h"
#include "ui/item_bar.h"

namespace zova {

class DialogPage : public Dialog {
 public:
  DialogPage(const Rect& bounds, Dialog* owner);
  void OnEvent(UiEvent& event) override;
  void Setup() override;
};

// DlgAddTabBar flags.
constexpr uint32_t kTabTitlesWide = 0x08;

class TabBar : public ItemBar {
 public:
  TabBar(const Rect& bounds, Dialog* dialog, TextArg titles, bool titlesWide);

  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  void Setup() override;
  void ItemSelected(int32_t item) override;
  void CanSelectItem(int32_t item, bool& allow) override;
  int32_t GetItemText(int32_t item, char16_t* buffer, int32_t max) override;

  TextArg titles = 0;
  bool titlesWide = false;
  std::vector<DialogPage*> pages;  // in tab order; owned by the dialog's view tree
  Dialog* dialog = nullptr;
};

DialogPage* DialogPageInit(const Rect& bounds, Dialog* owner);
// Inserts the bar over rect (client coordinates); pageArea receives the
// page area below the tab row, in the same coordinates.
TabBar* DlgAddTabBar(Dialog* dialog, const Rect& rect, Rect& pageArea, uint32_t flags, TextArg titles);
// Inserts the page into the bar's dialog; every page but the first starts
// hidden and disabled. Returns the page's index.
int32_t DialogAddPage(TabBar* bar, DialogPage* page);
void TabBarSelect(TabBar* bar, int32_t index);
void TabBarShowPage(TabBar* bar);

}  // namespace zova
