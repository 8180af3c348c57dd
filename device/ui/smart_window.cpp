#include "device/ui/smart_window.h"

#include <memory>

#include "base/strings.h"
#include "base/utf.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int kWidth = 78, kHeight = 22;
constexpr int kMargin = 1;
constexpr int kButtonWidth = 12;

}  // namespace

SmartList::SmartList(View* owner, const Rect& bounds, const SmartView& shown)
    : ListView(owner, bounds, kListVBar), view(shown) {
  for (int c = 0; c < kSmartColumns; ++c) {
    ListColumn column;
    column.id = c;
    column.width = SmartColumnWidth(SmartColumn(c));
    column.title = TextPtr(SmartColumnTitle(SmartColumn(c)));
    column.leftAligned = 1;
    ListSetColumn(this, c, column, false);
  }
  ListSetItemCount(this, view.shown);
}

// Setting up empties a list; the rows are the view's.
void SmartList::Setup() {
  ListView::Setup();
  ListSetItemCount(this, view.shown);
}

int32_t SmartList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (max <= 1 || column < 0 || column >= kSmartColumns) return 0;
  char cell[kListTextUnits];
  SmartCellText(view, item, SmartColumn(column), cell, sizeof cell);
  return Utf8ToWideN(cell, buffer, -1, max - 1);
}

SmartWindow::SmartWindow(const SmartView& shown)
    : Dialog(MakeRect(0, 0, kWidth, kHeight), TextPtr("SMART Values"), 0), view(shown) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  Rect client;
  GetClientRect(client);
  const int32_t right = RectWidth(client) - kMargin, bottom = RectHeight(client);
  title = DlgAddStaticTextW(this, MakeRect(kMargin, 0, right, 1), view.title);
  list = new SmartList(this, DialogClientToOwn(this, MakeRect(kMargin, 1, right, bottom - 2)), view);
  DialogInsertControl(this, list);
  thresholds = DlgAddCluster(this, MakeRect(kMargin, bottom - 1, kMargin + 16, bottom), kClusterCheckBoxes, 1,
                             TextPtr("Thresholds\0"));
  DlgAddButton(this, MakeRect(right - kButtonWidth, bottom - 2, right, bottom), TextPtr("&Close"),
               kButtonDefaultStyle, kCmdCancel);
}

void SmartWindow::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand && event.code() == kCmdValueChanged &&
      EventPayload<kCmdValueChanged>(event) == thresholds) {
    // Loaded once; the box then shows whether they could be read.
    if (!view.thresholdsLoaded && (ClusterGetValue(thresholds) & 1)) SmartViewLoadThresholds(view);
    ClusterSetValue(thresholds, view.thresholdsLoaded ? 1 : 0);
    ViewRedraw(list);
  }
  Dialog::OnEvent(event);
}

bool SmartShow(View* owner, const DeviceDescriptor& d, const char16_t* title) {
  SmartView view;
  if (!SmartViewLoad(view, d)) return false;
  if (title) WStrLCopy(view.title, title, sizeof view.title / sizeof view.title[0] - 1);
  auto* window = new SmartWindow(view);
  DialogExecute(owner, window, nullptr, 0);
  ViewDestroy(window);
  return true;
}

}  // namespace zova
