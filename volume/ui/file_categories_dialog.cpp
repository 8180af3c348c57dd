/*
 * Shows the category rows in a modal dialog and turns the checks made there back into the filter's
 * states. FileCategoriesChoose owns the rows and the selection word of one round; the dialog's
 * list holds both by reference, so a toggle writes straight into that word. After the dialog is
 * destroyed the word is read against the same rows, which must therefore not change while it is
 * open.
 */
#include "volume/ui/file_categories_dialog.h"

#include <algorithm>

#include "base/message_ids.h"
#include "base/screen.h"
#include "base/strings.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/ui/file_state_filter.h"

namespace zova {

namespace {

constexpr int32_t kWidth = 50;      // 52 with the frame
constexpr int32_t kExtraRows = 3;   // 5 with the frame: the button line and its gap
constexpr int32_t kScreenMargin = 2;
constexpr int32_t kButtonWidth = 12;
constexpr int32_t kGroupIndent = 2;
constexpr uint16_t kListFlags = 0x2300;

bool IsHeading(const CategoryRow& row) { return row.kind & kCategoryHeading; }
bool Checkable(const CategoryRow& row) { return !IsHeading(row) || (row.kind & kCategoryCheckableHeading); }

// The row's index is its bit in the selection, so row 3 tests 0x8 and indexes must stay below 32.
// A heading that can't be checked takes its state from its group instead.
int32_t RowState(const std::vector<CategoryRow>& rows, uint32_t selection, int32_t item) {
  if (Checkable(rows[size_t(item)])) return (selection & (1u << item)) ? kRowChecked : kRowUnchecked;
  return CategoryGroupState(rows, selection, item);
}

int32_t Append(char16_t* out, int32_t n, int32_t max, TextArg text) {
  return n + TextCopyWide(out + n, text, max - n);
}

}  // namespace

CategoryList::CategoryList(View* owner, const Rect& bounds, const std::vector<CategoryRow>& shown, uint32_t& chosen)
    : ListView(owner, bounds, kListFlags), rows(shown), selection(chosen) {
  ListSetItemCount(this, int32_t(rows.size()));
}

void CategoryList::Setup() {
  ListView::Setup();
  ListSetItemCount(this, int32_t(rows.size()));
}

// A row: its glyph and its text; a group heading of a state reads "by FS,
// <state>", and the rows of a group stand indented below their heading.
int32_t CategoryList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  // With room for one character or none, nothing is written, not even the terminator.
  if (max <= 1 || column != 0 || item < 0 || size_t(item) >= rows.size()) return 0;
  const CategoryRow& row = rows[size_t(item)];
  --max;  // room for the terminator
  int32_t n = 0;
  if (!IsHeading(row))
    for (int32_t i = 0; i < kGroupIndent && n < max; ++i) buffer[n++] = u' ';
  // A row without a glyph gets blanks in the same cells, which keeps the texts aligned.
  const char16_t* glyph = row.glyph >= 0 ? RowGlyph(row.glyph) : u"   ";
  for (int32_t i = 0; i < kGlyphChars && n < max; ++i) buffer[n++] = glyph[i];
  if (n < max) buffer[n++] = u' ';
  if (row.kind & kCategoryByFs) {
    n = Append(buffer, n, max, kMsgByFs);
    n = Append(buffer, n, max, TextPtr(", "));
  }
  n = Append(buffer, n, max, row.text);
  buffer[n] = 0;
  return n;
}

int32_t CategoryList::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  if (item < 0 || size_t(item) >= rows.size()) return 0;
  return FormatCheckMark(nullptr, 0, RowState(rows, selection, item), std::min(max, int32_t(kGlyphChars)), buffer);
}

bool CategoryList::MarkCellsClicked(int32_t item) { return MarkKey(item, 0); }

bool CategoryList::MarkKey(int32_t item, uint16_t) {
  if (item < 0 || size_t(item) >= rows.size()) return false;
  selection = CategoryToggle(rows, selection, item);
  ViewRedraw(this);  // the row and its heading
  return true;
}

// The height follows the row count up to a screen limit: on 25 screen lines, 10 rows ask for 13
// and 40 rows are held to 21.
CategoryDialog::CategoryDialog(const std::vector<CategoryRow>& rows, uint32_t& selection, TextArg seventh)
    : Dialog(MakeRect(0, 0, kWidth, std::min(int32_t(rows.size()) + kExtraRows, ScreenRows() - kScreenMargin - 2)),
             kMsgFileCategoriesDialogTitle, 0) {
  Rect client;
  GetClientRect(client);
  const int32_t right = RectWidth(client) - 1, bottom = RectHeight(client);
  list = new CategoryList(this, DialogClientToOwn(this, MakeRect(1, 0, right, bottom - 2)), rows, selection);
  DialogInsertControl(this, list);
  int32_t x = right - kButtonWidth;
  DlgAddButton(this, MakeRect(x, bottom - 1, right, bottom), kMsgClose, kButtonDefaultStyle, kCmdOk);
  if (seventh) {
    // One cell stays free between the buttons: with right at 49, Close spans 37 to 49 and this one
    // 24 to 36.
    x -= kButtonWidth + 1;
    DlgAddButton(this, MakeRect(x, bottom - 1, x + kButtonWidth, bottom), seventh, 0, kCmdCategoriesSeventh);
  }
  DialogSetInitialFocus(this, list);
}

void FileCategoriesChoose(View* owner, FileStateFilter& filter) {
  FileStateModel& m = filter.model;
  uint32_t states = m.states;
  bool detailed = CategoriesDetailed(states);
  for (;;) {
    uint32_t selection = 0;
    const std::vector<CategoryRow> rows = CategoryRows(states, m.activeMask, detailed, selection);
    const TextArg seventh = (m.activeMask & kCategoryVerification) ? (detailed ? kMsgDefault : kMsgAdvancedPage) : 0;
    auto* dialog = new CategoryDialog(rows, selection, seventh);
    const int32_t result = DialogExecute(owner, dialog, nullptr, 0);
    ViewDestroy(dialog);
    // On the detailed page the extra button discards the edits and starts again from the default
    // states; the filter is not touched until a later round reaches the store below.
    if (result == kCmdCategoriesSeventh && detailed) {
      states = m.defaultStates;
      detailed = CategoriesDetailed(states);
      continue;
    }
    // Each other way of ending the dialog stores the choice, so there is no cancel. From the
    // simple page the extra button stores too, then reopens the same states as detailed rows.
    states = CategoryStates(rows, selection, m.activeMask);
    FileStateFilterSetStates(filter, states, false);
    if (result != kCmdCategoriesSeventh) return;
    detailed = true;
  }
}

}  // namespace zova
