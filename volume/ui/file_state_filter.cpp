/*
 * Puts a file state filter into a dialog: a group of three-state check boxes, one per row, with
 * small glyph toggles to the left of them. The model holds the states and the active mask, and the
 * controls only mirror it. A press reaches FileStateFilterKey as a command, which changes the
 * model and then has Refresh bring the controls in line. The controls point into the filter for
 * their texts and commands, so the filter has to live as long as they are in use.
 */
#include "volume/ui/file_state_filter.h"

#include <algorithm>
#include <cstring>

#include "ui/control_wrappers.h"
#include "ui/events.h"
#include "ui/item_dialog.h"
#include "ui/view_draw.h"
#include "ui/window.h"
#include "volume/ui/file_categories_dialog.h"

namespace zova {

namespace {

constexpr int32_t kGlyphColumnWidth = 5;
constexpr int32_t kRowsIndent = 10;
constexpr int32_t kRowMarkColumns = 5;  // the check box before a row's text and a cell after it
constexpr char kNoGlyph[] = " - ";

uint32_t BitOf(int32_t row) { return 1u << row; }

// FileStateFilterKey takes this index apart again by division and remainder, so both must use the
// same column count.
int32_t GlyphIndex(int32_t row, int32_t column) { return row * kFilterColumns + column; }

// The glyph a column's control shows, as the narrow text of its cells.
void GlyphText(uint32_t bits, uint32_t states, char out[kGlyphTextBytes]) {
  const CategoryGlyph g = StateGlyph(bits, states);
  if (g.cell < 0) {
    std::memcpy(out, kNoGlyph, sizeof kNoGlyph);
    return;
  }
  const char16_t* cells = RowGlyph(g.cell);
  for (int32_t i = 0; i < kGlyphChars; ++i) out[i] = char(cells[i]);
  out[kGlyphChars] = 0;
}

void Refresh(FileStateFilter& f) {
  uint32_t checked = 0, grey = 0;
  for (int32_t r = 0; r < kFilterRows; ++r) {
    const int32_t state = f.model.Row(r);
    if (state != kRowUnchecked) checked |= BitOf(r);
    if (state == kRowPartly) grey |= BitOf(r);
  }
  // The low half holds the checked rows and the high half the partly checked ones, so no more than
  // 16 rows fit. If only row 1 is partly checked, the value is 0x00020002.
  if (f.group) ClusterSetValue(f.group, checked | (grey << 16));
  for (int32_t r = 0; r < kFilterRows; ++r)
    for (int32_t c = 0; c < kFilterColumns; ++c) {
      StateGlyphToggle* glyph = f.glyphs[r][c];
      if (!glyph) continue;
      GlyphText(kFilterRowBits[r][c], f.model.states, f.glyphTexts[r][c]);
      glyph->value = StateGlyph(kFilterRowBits[r][c], f.model.states).cell >= 0 ? 1 : 0;
      ViewRedraw(glyph);
    }
}

// A row can be used if either of its columns has a bit in the mask, while each glyph needs a bit
// of its own.
void ApplyMask(FileStateFilter& f) {
  const uint32_t mask = f.model.activeMask;
  uint32_t rows = 0;
  for (int32_t r = 0; r < kFilterRows; ++r) {
    if ((kFilterRowBits[r][0] | kFilterRowBits[r][1]) & mask) rows |= BitOf(r);
    for (int32_t c = 0; c < kFilterColumns; ++c)
      if (f.glyphs[r][c]) ClusterSetEnabledItems(f.glyphs[r][c], (kFilterRowBits[r][c] & mask) ? 1 : 0);
  }
  if (f.group) ClusterSetEnabledItems(f.group, rows);
}

}  // namespace

FileStateCluster::FileStateCluster(const Rect& bounds, FileStateFilter* owner)
    : Cluster(bounds, kClusterThreeState, TextPtr(owner->rowTexts), kFilterRows), filter(owner) {}

void FileStateCluster::GetData(void* record) {
  const uint32_t states = FileStateFilterStates(*filter);
  std::memcpy(record, &states, sizeof states);
}

// The record is a single 32-bit set of states, and loading it also makes it the default.
void FileStateCluster::SetData(const void* record) {
  uint32_t states;
  std::memcpy(&states, record, sizeof states);
  FileStateFilterSetStates(*filter, states, true);
}

StateGlyphToggle::StateGlyphToggle(const Rect& bounds, const ClusterCommand* item)
    : Cluster(bounds, kClusterCheckBoxes | kClusterCompact, 0, 1) {
  commandTable = item;
}

// The state is reported as 0 whatever the value is, since the glyph text itself shows it.
int StateGlyphToggle::ItemState(int32_t) { return 0; }

std::unique_ptr<FileStateFilter> FileStateFilterCreate(Dialog* owner, const Rect& bounds, uint16_t commandBase) {
  auto f = std::make_unique<FileStateFilter>();
  f->commandBase = commandBase;
  f->firstGlyphCommand = uint16_t(commandBase + 1);
  // With two columns the glyph commands run from commandBase + 1 to commandBase + 2 * kFilterRows,
  // so this one lies beyond them. The owner must keep the whole range free.
  f->glyphToggleCommand = uint16_t(commandBase + 2 * kFilterRows + 2);
  // Slot 0 marks the array as a list of texts, which moves the text of row r to slot r + 1.
  f->rowTexts[0] = reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8));
  for (int32_t r = 0; r < kFilterRows; ++r) f->rowTexts[r + 1] = reinterpret_cast<const void*>(kFilterRowTexts[r]);
  for (int32_t r = 0; r < kFilterRows; ++r)
    for (int32_t c = 0; c < kFilterColumns; ++c) {
      // A cell without state bits gets no control; its pointer stays null, and the other functions
      // check for that.
      if (!kFilterRowBits[r][c]) continue;
      std::memcpy(f->glyphTexts[r][c], kNoGlyph, sizeof kNoGlyph);
      f->glyphItems[r][c] = {kClusterCommandItem, uint32_t(f->firstGlyphCommand + GlyphIndex(r, c)),
                             f->glyphTexts[r][c]};
      const int32_t x = bounds.a.x + c * kGlyphColumnWidth, y = bounds.a.y + r;
      auto* glyph = new StateGlyphToggle(DialogClientToOwn(owner, MakeRect(x, y, x + kGlyphColumnWidth, y + 1)),
                                         &f->glyphItems[r][c]);
      DialogInsertControl(owner, glyph);
      f->glyphs[r][c] = glyph;
    }
  const Rect rows = MakeRect(bounds.a.x + kRowsIndent, bounds.a.y, bounds.b.x, bounds.b.y);
  f->group = new FileStateCluster(DialogClientToOwn(owner, rows), f.get());
  DialogInsertControl(owner, f->group);
  Refresh(*f);
  return f;
}

// A widest text of 20 cells gives 35: 10 for the glyph columns, 5 for the check box and its gap,
// and the text. Rows whose text can't be resolved are skipped.
int32_t FileStateFilterWidth() {
  int32_t widest = 0;
  for (const TextArg text : kFilterRowTexts) {
    bool wide = false;
    const void* shown = TextResolve(text, &wide);
    if (shown) widest = std::max(widest, TextWidth(shown, wide, true));
  }
  return kRowsIndent + kRowMarkColumns + widest;
}

// Hides the controls as well as disabling them; the states in the model are kept.
void FileStateFilterEnable(FileStateFilter& f, bool enable) {
  f.model.enabled = enable;
  const auto apply = [&](View* v) {
    if (!v) return;
    ControlSetEnabled(enable, v);
    ViewSetVisible(v, enable);
  };
  apply(f.group);
  for (auto& row : f.glyphs)
    for (StateGlyphToggle* glyph : row) apply(glyph);
}

void FileStateFilterSetMask(FileStateFilter& f, uint32_t mask) {
  if (f.model.SetMask(mask)) Refresh(f);
  // Runs even if the states did not change, because the mask alone decides which items can be
  // used.
  ApplyMask(f);
}

uint32_t FileStateFilterStates(const FileStateFilter& f) { return f.model.states; }

void FileStateFilterSetStates(FileStateFilter& f, uint32_t states, bool asDefault) {
  if (f.model.SetStates(states, asDefault)) Refresh(f);
}

// Returns true when the command was meant for the filter and is done with.
bool FileStateFilterKey(FileStateFilter& f, Dialog* dialog, uint16_t command, uintptr_t info) {
  if (command == kCmdDataLoaded) {
    f.model.activeMask = 0;  // the owner sets it again, which applies the loaded states
    return false;
  }
  if (command == f.commandBase) {
    FileCategoriesChoose(dialog, f);
    return true;
  }
  if (command >= f.firstGlyphCommand && command < f.firstGlyphCommand + kFilterRows * kFilterColumns) {
    // Sent on through the dialog as one command with the cell's index. With two columns,
    // commandBase + 4 gives index 3, which is row 1, column 1.
    WindowSendCommand(dialog, f.glyphToggleCommand, command - f.firstGlyphCommand);
    return true;
  }
  if (command == f.glyphToggleCommand) {
    const int32_t index = int32_t(info);
    // The toggle comes first in the condition, so the model changes even while the filter is
    // disabled; only the refresh is left out.
    if (f.model.Toggle(index / kFilterColumns, index % kFilterColumns) && f.model.enabled) Refresh(f);
    return true;
  }
  // Column -1 stands for the row as a whole. The refresh is unconditional here, as the group's own
  // marks have to be overwritten even if the model did not change.
  if (command == kCmdValueChanged && PayloadOf<kCmdValueChanged>(info) == f.group) {
    // The group changed its own marks; the row's state decides them.
    f.model.Toggle(f.group->lastToggled, -1);
    Refresh(f);
    return true;
  }
  return false;
}

}  // namespace zova
