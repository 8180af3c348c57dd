#include <algorithm>

#include "base/text_layout_measure.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"

namespace zova {
namespace {

constexpr uint16_t kFlagNegativeDefault = 0x10;
constexpr int kWrapColumns = 44;
constexpr int kButtonWidth = 8;
constexpr int kButtonStep = 10;  // button, shadow column, gap
constexpr int kMinWidth = 40;
constexpr int kSideMargin = 3;

struct StandardButton {
  uint16_t flag;
  const char* caption;
  uint16_t command;
};
constexpr StandardButton kButtons[] = {
    {0x100, "&Yes", kCmdYes}, {0x200, "&No", kCmdNo}, {0x400, "&OK", kCmdOk}, {0x800, "&Cancel", kCmdCancel}};

uint16_t DefaultCommand(uint16_t flags) {
  if (flags & kFlagNegativeDefault) return (flags & 0x200) ? kCmdNo : kCmdCancel;
  return (flags & 0x100) ? kCmdYes : kCmdOk;
}

}  // namespace

int32_t QuickQuestion(View* owner, TextArg text, TextArg argument, uint16_t flags) {
  if (QuestionHook) return QuestionHook(owner, text, argument, flags);
  bool wide = false;
  const void* resolved = TextResolve(text, &wide);
  int rows = 1, width = 0;
  if (resolved) TextMeasureCore(resolved, -1, kMeasureWrap, wide, &rows, &width, kWrapColumns);
  rows = std::max(rows, 1);
  int count = 0;
  for (const StandardButton& b : kButtons) count += (flags & b.flag) ? 1 : 0;
  const int dialogWidth = std::max(std::max(width + (width & 1) + 6, kMinWidth), count * kButtonStep - 2);
  const int dialogHeight = rows + 4;
  Dialog* dialog = new Dialog(MakeRect(0, 0, dialogWidth, dialogHeight), 0, 0);
  const Rect area = MakeRect(kSideMargin, 1, dialogWidth - kSideMargin, dialogHeight - 1);
  const int textLeft = area.a.x + (RectWidth(area) - std::min(width, RectWidth(area))) / 2;
  DlgAddStaticTextEx(dialog, MakeRect(textLeft, area.a.y, area.b.x, area.a.y + rows), text, wide, 0);
  const uint16_t defaultCommand = DefaultCommand(flags);
  int x = area.a.x + (RectWidth(area) - (count * kButtonStep - 2)) / 2;
  Button* cancel = nullptr;
  Button* no = nullptr;
  for (const StandardButton& b : kButtons) {
    if (!(flags & b.flag)) continue;
    const bool isDefault = b.command == defaultCommand;
    Button* button = DlgAddButton(dialog, MakeRect(x, area.b.y - 2, x + kButtonWidth + 1, area.b.y),
                                  TextPtr(b.caption), isDefault ? kButtonDefaultStyle : 0, b.command);
    if (isDefault) DialogSetInitialFocus(dialog, button);
    if (b.command == kCmdCancel) cancel = button;
    if (b.command == kCmdNo) no = button;
    x += kButtonStep;
  }
  if (flags & kFlagNegativeDefault)
    if (Button* negative = cancel ? cancel : no) DialogSetInitialFocus(dialog, negative);
  const int32_t result = DialogExecute(owner, dialog, nullptr, 0);
  delete dialog;
  return result;
}

}  // namespace zova
