// Redrawing a full-screen list view scrolled to the middle: the draw asks
// only for the visible rows, so the time per redraw must not grow with the
// number of rows (compare the 1 000 and 1 000 000 row cases).
#include <benchmark/benchmark.h>

#include <string>

#include "base/codepage.h"
#include "base/console_test_machine.h"
#include "ui/list_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

// Three columns of text computed from the row number.
class NumberList : public ListView {
 public:
  NumberList(View* owner, const Rect& r) : ListView(owner, r, kListRowFlow) {}
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override {
    const std::string s = column == 0 ? "file " + std::to_string(item) : std::to_string(int64_t(item) * 4096);
    const int32_t n = std::min<int32_t>(int32_t(s.size()), max);
    for (int32_t i = 0; i < n; ++i) buffer[i] = char16_t(s[i]);
    return n;
  }
};

ListColumn Column(int32_t width, bool left) {
  ListColumn c;
  c.width = width;
  c.leftAligned = left ? 1 : 0;
  c.ellipsis = 1;
  return c;
}

void BM_ListViewRedrawScrolledToTheMiddle(benchmark::State& state) {
  ConsoleTestMachine machine;
  TranslitEnable = false;
  VideoModeSetup();
  ScreenViewInit();
  View* root = ScreenRoot();
  const Rect screen = ViewExtent(root);
  auto* list = new NumberList(root, screen);
  GroupAdd(root, list);
  ListSetColumn(list, 0, Column(40, true), false);
  ListSetColumn(list, 1, Column(20, false), false);
  ListSetColumn(list, 2, Column(19, false), false);
  const auto rows = int32_t(state.range(0));
  ListSetItemCount(list, rows);
  ViewFocusFront(list);
  ListFocusItem(list, rows / 2, true);
  UiDispatchMessages();
  for (auto _ : state) {
    ViewRedraw(list);
    UiDispatchMessages();
  }
  state.counters["visible_rows"] = double(RectHeight(screen) - 1);
  ViewDestroy(list);
  ScreenViewDone();
}
BENCHMARK(BM_ListViewRedrawScrolledToTheMiddle)->Arg(1000)->Arg(1000000);

}  // namespace
}  // namespace zova
