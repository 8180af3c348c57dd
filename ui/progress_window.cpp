#include "ui/progress_window.h"

#include "base/screen.h"
#include "base/text_layout_measure.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/events.h"
#include "ui/progress_bar.h"
#include "ui/standard_texts.h"
#include "ui/static_text.h"
#include "ui/status_line.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int32_t kInsetColumns = 2;
constexpr int32_t kBarGap = 15;
constexpr int32_t kButtonColumns = 13;
constexpr int32_t kScreenMargin = 6;
constexpr int32_t kTextExtra = 4;
constexpr int32_t kFrameExtra = 2;

}  // namespace

ProgressDialog::ProgressDialog(ProgressFull* record)
    : Dialog(MakeRect(0, 0, kProgressWindowWidth, kProgressWindowHeight), record->title ? record->title : StdProgressTitle,
             kDialogModeless),
      owner(record) {
  noIdleStep = true;
  textView = DlgAddStaticTextEx(this, MakeRect(0, 0, 1, 1), TextPtr(owner->line), true, 0);
  bar = DlgAddProgressBar(this, MakeRect(0, 0, 1, 1));
  abortButton = DlgAddButton(this, MakeRect(0, 0, 1, 1), StdAbortCaption, kDlgButtonInitialFocus | kButtonDisabled,
                             kCmdCancel);
  PlaceControls();
}

void ProgressDialog::PlaceControls() {
  Rect area;
  GroupClientRect(this, DockCut::kNone, area);
  area = MakeRect(area.a.x + kInsetColumns, area.a.y + 1, area.b.x - kInsetColumns, area.b.y - 1);
  const int32_t last = area.b.y - 1;
  ViewLocate(textView, MakeRect(area.a.x, area.a.y, area.b.x, last));
  ViewLocate(bar, MakeRect(area.a.x, last, area.b.x - kBarGap, last + 1));
  ViewLocate(abortButton, MakeRect(area.b.x - kButtonColumns, last, area.b.x, last + 2));
}

void ProgressDialog::ShowLine(const char16_t* text) {
  int lines = 0, width = 0;
  TextMeasureCore(text, -1, kMeasureWrap, true, &lines, &width, ScreenColumns() - kScreenMargin);
  int32_t need = width + kTextExtra + ((options & kOptFrame) ? kFrameExtra : 0);
  need += need & 1;
  if (need > size.x) {
    const int32_t grow = (need - size.x + 1) / 2;
    Rect r = ViewBounds(this);
    r.a.x -= grow;
    r.b.x += grow;
    ViewLocate(this, r);
    ViewInvalidatePart(this, kPartTitleRow);
    PlaceControls();
  }
  textView->SetText(TextPtr(text), true);
}

void ProgressDialog::BindData(void* data, uint32_t size) {
  Dialog::BindData(data, size);
  timer = UiTimerSet(this, kProgressTimerId, int32_t(kProgressRefreshMs));
  owner->windowOpen = true;
  if (ProgressCurrent() == owner) ProgressCurrentClear();
  if (owner->statusUsed) {
    owner->statusUsed = false;
    StatusClear();
  }
}

void ProgressDialog::OnTimer(uint32_t id) {
  if (id == kProgressTimerId && ViewIsEnabledChain(this) && openedModeless) owner->Refresh();
}

void ProgressDialog::BeforeClose() {
  owner->windowOpen = false;
  if (ProgressCurrent() == owner) ProgressCurrentClear();
  if (timer > 0) UiTimerKill(this, timer);
  timer = 0;
  Dialog::BeforeClose();
}

void ProgressDialog::EndModal(uint16_t) {
  if (owner->callback) {
    owner->callback(owner->callbackData, kProgressAbortPressed, 0);
  } else if (owner->abortEnabled && !owner->abortConfirmed) {
    owner->abortRequested = true;
  }
}

void ProgressDialog::RunLoop() { DialogSetRunning(this, false); }

}  // namespace zova
