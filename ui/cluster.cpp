/*
 * Runs a column of check boxes or radio buttons from a small shared state: value, secondMask,
 * enabledMask and focusedItem. OnEvent sorts input into TrackMouse, MoveKey and HotKey, and a
 * user's choice ends in ChooseItem, which changes the value, redraws and tells the owner.
 * ClusterSetValue and SetData change the same state without telling the owner. Draw reads it back
 * through ItemState and ClusterItemText, one DrawItem call for each visible row.
 */
#include "ui/cluster.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/keyboard.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/modal.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// HotKey is reached through the pre-key and post-key events alone, so both bits are needed for hot
// keys to choose an item.
constexpr uint16_t kClusterEventMask = kEventMouseDown | kEventKeyDown | kEventPreKey | kEventPostKey;
// The blank at index 1 is the cell DrawItem replaces with a state glyph. Both templates are
// kTemplateWidth cells long, the width TextColumn reserves for them.
constexpr char kCheckMarks[] = "[ ] ";
constexpr char kRadioMarks[] = "( ) ";
constexpr int32_t kTemplateWidth = 4;
constexpr int kCheckGlyph = 2;
constexpr int kRadioGlyph = 3;
constexpr int kSecondStateGlyph = 3;
constexpr int kFocusGlyph = 1;
constexpr int32_t kNumberGap = 1;
constexpr int32_t kNumberUnits = 16;

// Modifier bits sit in the low byte of a key word and the key itself in the high byte: 0x3900 is
// the space bar alone, 0x3904 the same key with Ctrl.
constexpr uint16_t kKeyModAlt = 8;
constexpr uint16_t kKeyModCtrl = 4;
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeyMinus = 0x0C00;
constexpr uint16_t kKeyEquals = 0x0D00;
constexpr uint16_t kKeyGrayMinus = 0x4A00;
constexpr uint16_t kKeyGrayPlus = 0x4E00;

// Indexes into the colour table, one for each palette a cluster can be drawn in.
struct ItemColors {
  int dialog;
  int window;
};
constexpr ItemColors kDisabledItem{22, 44};
constexpr ItemColors kFocusedItem{21, 43};
constexpr ItemColors kNormalItem{20, 42};
constexpr ItemColors kCommandOn{15, 28};
constexpr ItemColors kCommandOff{34, 28};

// These keys all lead to the same ChooseItem call, so in a check box cluster minus toggles just as
// plus does; neither sets or clears a fixed state.
bool IsChooseKey(uint16_t key) {
  switch (key) {
    case kKeySpace:
    case kKeyIns:
    case kKeyMinus:
    case kKeyEquals:
    case kKeyGrayMinus:
    case kKeyGrayPlus:
      return true;
    default:
      return false;
  }
}

bool IsCheckChar(uint16_t ch) { return ch == 'x' || ch == 'X' || ch == '*' || ch == '.'; }

// An item outside 0 to 31 gives an empty mask, because a shift by a negative count or by 32 is
// undefined. This matters in practice: focusedItem is -1 while no item is enabled.
uint32_t Bit(int32_t item) { return item >= 0 && item < kClusterMaxItems ? uint32_t(1) << item : 0; }

// LowBits(3) is 0b111. The full 32 items need their own case, since shifting a 32-bit value by 32
// is undefined.
uint32_t LowBits(int32_t n) {
  if (n <= 0) return 0;
  return n >= kClusterMaxItems ? ~uint32_t(0) : (uint32_t(1) << n) - 1;
}

// The foregrounds of an item colour (text and hot key) on a background.
uint32_t OnBackground(uint32_t item, uint32_t background) {
  // A focused dialog item 0x001F001F on the background entry 0x00740070 becomes 0x007F007F: both
  // foreground digits stay F and both background digits become 7.
  const uint32_t bg = background & 0xF0;
  return (item & 0x0F) | bg | (((item >> 16) & 0x0F) << 16) | (bg << 16);
}

}  // namespace

// kClusterThreeState includes the check box bit, so a three-state cluster also has checkBoxes set;
// the test for it compares both bits, as plain check boxes would pass a simple non-zero test.
Cluster::Cluster(const Rect& bounds, uint32_t flags, TextArg list, int32_t countArg)
    : Control(bounds),
      checkBoxes(flags & kClusterCheckBoxes),
      compact(flags & kClusterCompact),
      threeState((flags & kClusterThreeState) == kClusterThreeState),
      pairedTexts(flags & kClusterPairedTexts),
      texts(list),
      itemCount(std::clamp(TextItemCount(list, countArg), 0, kClusterMaxItems)),
      marks(checkBoxes ? kCheckMarks : kRadioMarks),
      marksWidth(kTemplateWidth),
      markGlyph(checkBoxes ? kCheckGlyph : kRadioGlyph),
      textsWide(flags & kClusterWide) {
  // A paired list holds one text per state of each item, so a counted list of 6 texts means 3
  // two-state items or 2 three-state ones. An explicit countArg already counts items.
  if (pairedTexts && countArg == 0) itemCount /= threeState ? 3 : 2;
  // This has to follow the division above, because a cluster one row high takes its mask from
  // itemCount.
  enabledMask = RowsMask();
  options |= kOptTransparent;
  eventMask |= kClusterEventMask;
  options2 |= kOpt2Selectable;
  state |= kStateCursor;
}

uint32_t Cluster::RowsMask() const { return size.y > 1 ? LowBits(size.y) : LowBits(itemCount); }

// The first table entry decides for the whole cluster; a command of 0 there leaves it an ordinary
// data control.
bool Cluster::IsCommandCluster() const {
  return commandTable && (commandTable[0].flags & kClusterCommandItem) && commandTable[0].command != 0;
}

bool Cluster::ItemEnabled(int32_t item) const { return item >= 0 && item < itemCount && (enabledMask & Bit(item)); }

// The second mask is looked at first because an item in state 2 normally still has its bit in
// value. For radio buttons, value is an index and not a mask.
int Cluster::ItemState(int32_t item) {
  if (threeState && (secondMask & Bit(item))) return 2;
  if (checkBoxes) return (value & Bit(item)) ? 1 : 0;
  return value == uint32_t(item) ? 1 : 0;
}

void Cluster::ChooseItem(int32_t item) {
  if (!ItemEnabled(item)) return;
  // A radio choice carries the focus with it; choosing a check box leaves focusedItem where it
  // was.
  if (!checkBoxes) {
    focusedItem = item;
    if (owner) ViewSetCurrent(owner, this, false);
  }
  const uint32_t bit = Bit(item);
  // Each choice steps an item through 0, 1, 2 and back to 0. Entering state 2 keeps the value bit,
  // so leaving it must clear both masks.
  if (threeState) {
    switch (ItemState(item)) {
      case 2:
        value &= ~bit;
        secondMask &= ~bit;
        break;
      case 1:
        secondMask |= bit;
        break;
      default:
        value |= bit;
        break;
    }
  } else if (checkBoxes) {
    value ^= bit;
  } else {
    value = uint32_t(item);
  }
  ViewRedraw(this);
  lastToggled = item;
  // ItemEnabled has already bounded item, so it can index the table. A command entry posts its own
  // command in place of the value-changed notice.
  const ClusterCommand* entry = commandTable ? &commandTable[item] : nullptr;
  if (entry && (entry->flags & kClusterCommandItem))
    ViewPostCommandToOwner(this, uint16_t(entry->command), 0);
  else
    ViewNotifyOwner(this, kCmdValueChanged);
}

void Cluster::FocusItem(const UiEvent& event, int32_t item) {
  focusedItem = item;
  const bool byKey = event.kind == kEventKeyDown || event.kind == kEventPreKey || event.kind == kEventPostKey;
  // A mouse press only moves the focus and the release chooses. Keys choose as they move in a
  // radio cluster, but only move in a check box cluster.
  if (event.kind == kEventMouseUp || (byKey && !checkBoxes)) ChooseItem(item);
  ViewRedraw(this);
}

uint32_t ClusterGetValue(const Cluster* cluster) {
  // Each mask gets half of the word: item 1 in its second state gives 0x00020002.
  return cluster->threeState ? (cluster->secondMask << 16) | (cluster->value & 0xFFFF) : cluster->value;
}

bool ClusterSetValue(Cluster* cluster, uint32_t v) {
  if (cluster->threeState) {
    cluster->value = v & 0xFFFF;
    cluster->secondMask = v >> 16;
  } else {
    cluster->value = v;
  }
  // The radio focus follows the new value. A value that is negative as a signed number matches no
  // item, so nothing is marked and the focus goes to item 0.
  if (!cluster->checkBoxes) cluster->focusedItem = int32_t(v) < 0 ? 0 : int32_t(v);
  ViewRedraw(cluster);
  return true;
}

// There is no wrapping here: -1 at either end is what lets MoveKey decline the key. From -1, a
// step of 1 starts at item 0.
int32_t Cluster::NextEnabled(int32_t from, int step) const {
  for (int32_t i = from + step; i >= 0 && i < itemCount; i += step)
    if (ItemEnabled(i)) return i;
  return -1;
}

void ClusterSetEnabledItems(Cluster* cluster, uint32_t mask) {
  // Bits past the last row are dropped before the comparison, so a mask differing only there
  // counts as no change.
  mask &= cluster->RowsMask();
  if (mask == cluster->enabledMask) return;
  cluster->enabledMask = mask;
  cluster->SetEnabled(mask != 0);
  if (!cluster->ItemEnabled(cluster->focusedItem)) {
    // The next enabled item, wrapping once.
    const int32_t from = cluster->focusedItem;
    int32_t next = -1;
    for (int32_t k = 1; k <= cluster->itemCount && next < 0; ++k) {
      // With item 0 focused, 3 items and mask 0b100, k = 1 tries item 1 and k = 2 finds item 2.
      // From -1 the search starts at item 0. An empty mask ends with -1, and with no items the
      // loop never reaches the modulo.
      const int32_t i = ((from < 0 ? -1 : from) + k) % cluster->itemCount;
      if (cluster->ItemEnabled(i)) next = i;
    }
    cluster->focusedItem = next;
  }
  ViewRedraw(cluster);
}

void ClusterSetNumbering(Cluster* cluster, int32_t first) {
  // A negative first number turns the numbering off.
  cluster->numbered = first >= 0;
  cluster->firstNumber = first;
  ViewRedraw(cluster);
}

const void* ClusterItemText(Cluster* cluster, int32_t item, bool* wide) {
  if (item < 0 || item >= cluster->itemCount) return nullptr;
  // An override wins over the list and does not vary with the item's state, even with paired
  // texts.
  if (item < kClusterMaxItems && cluster->overrides[item].text) {
    *wide = cluster->overrides[item].wide;
    return TextResolve(cluster->overrides[item].text, wide);
  }
  if (!cluster->texts) return nullptr;
  int32_t n = item;
  // Paired texts are stored item by item, in state order: item 1 in state 2 of a three-state
  // cluster is text 1 * 3 + 2 = 5.
  if (cluster->pairedTexts) n = item * (cluster->threeState ? 3 : 2) + cluster->ItemState(item);
  *wide = cluster->textsWide;
  return TextListItem(cluster->texts, n, wide);
}

uint32_t Cluster::DataSize() { return IsCommandCluster() ? 0 : sizeof(uint32_t); }

void Cluster::GetData(void* record) {
  const uint32_t v = ClusterGetValue(this);
  std::memcpy(record, &v, sizeof v);
}

void Cluster::SetData(const void* record) {
  uint32_t v;
  std::memcpy(&v, record, sizeof v);
  ClusterSetValue(this, v);
}

void Cluster::OnFocusChange(bool) { ViewRedraw(this); }
void Cluster::OnEnableChange(bool) { ViewRedraw(this); }

// ---- events

bool Cluster::MoveKey(const UiEvent& event) {
  const uint16_t key = event.keyWord();
  int step = 0;
  // Tab moves between items only in check box clusters; a radio cluster leaves it unhandled.
  if (key == kKeyUp || key == kKeyLeft || (checkBoxes && key == kKeyShiftTab)) step = -1;
  if (key == kKeyDown || key == kKeyRight || (checkBoxes && key == kKeyTab)) step = 1;
  if (step == 0) return false;
  const int32_t next = NextEnabled(focusedItem, step);
  if (next < 0) return false;  // at the end the key is the dialog's
  FocusItem(event, next);
  return true;
}

bool Cluster::HotKey(const UiEvent& event) {
  const uint16_t key = event.keyWord();
  if ((key & kKeyModCtrl) || !ViewIsVisible(this)) return false;
  // Before the focused control has seen the key, a plain letter may be meant as typed text, so Alt
  // is required. The post-key pass accepts the letter alone.
  if (event.kind == kEventPreKey && !(key & kKeyModAlt)) return false;
  for (int32_t i = 0; i < itemCount; ++i) {
    if (!ItemEnabled(i)) continue;
    bool match = false;
    if (numbered) {
      // Only the numbers 0 to 9 have a key; with firstNumber 1, '1' chooses item 0 and the tenth
      // item has none. The 64-bit sum cannot overflow for a large firstNumber.
      const int64_t number = int64_t(firstNumber) + i;
      match = number >= 0 && number <= 9 && event.character() == u'0' + number;
    } else {
      bool wide = false;
      const void* text = ClusterItemText(this, i, &wide);
      match = text && TextHotKeyChar(event, text, wide);
    }
    if (match) {
      // The first enabled match wins when two items share a hot key.
      ChooseItem(i);
      return true;
    }
  }
  return false;
}

void Cluster::TrackMouse(const UiEvent& down) {
  Point local;
  ViewMakeLocal(this, {down.column(), down.row()}, local);
  Rect client;
  GetClientRect(client);
  // Items fill one row each, so the row within the client area is the item index.
  const int32_t item = local.y - client.a.y;
  if (!ItemEnabled(item)) return;
  FocusItem(down, item);
  UiEvent up;
  if (!UiModalGetEvent(this, up, kEventMouseUp, true)) return;
  ViewMakeLocal(this, {up.column(), up.row()}, local);
  // The choice needs the release on the pressed row and within the cluster's width. Released
  // elsewhere, the pressed item keeps the focus but its value stays unchanged.
  if (local.y - client.a.y == item && local.x >= 0 && local.x < size.x) FocusItem(up, item);
}

void Cluster::OnEvent(UiEvent& event) {
  if (state & kStateDisabled) return;
  bool handled = false;
  switch (event.kind) {
    case kEventMouseDown:
      TrackMouse(event);
      // The press is consumed even when it hits a disabled item or no item at all.
      handled = true;
      break;
    case kEventKeyDown: {
      const uint16_t key = event.keyWord();
      // Ctrl and Alt combinations stay unhandled here; Alt letters are dealt with in HotKey.
      if (key & (kKeyModCtrl | kKeyModAlt)) break;
      if (IsChooseKey(key) || (checkBoxes && IsCheckChar(event.character()))) {
        ChooseItem(focusedItem);
        handled = true;
      } else {
        handled = MoveKey(event);
      }
      break;
    }
    case kEventPreKey:
    case kEventPostKey:
      handled = HotKey(event);
      break;
    default:
      break;
  }
  if (handled) UiEventClear(event, this);
}

// ---- drawing

int32_t Cluster::TextColumn() const {
  // Texts start at column 4, after the marks. A cluster without a text list puts a focus cell
  // before the marks and starts at 5; a compact one starts at 3.
  const int32_t focusCell = texts == 0 && !compact ? 1 : 0;
  return focusCell + marksWidth - (compact ? 1 : 0);
}

void Cluster::DrawItem(Canvas& canvas, int32_t item, int32_t y, int32_t numberColumn) {
  const bool dialog = ViewUsesDialogPalette(this);
  const bool focused = state & kStateFocused;
  const ClusterCommand* entry = commandTable ? &commandTable[item] : nullptr;
  const bool commandItem = entry && (entry->flags & kClusterCommandItem);
  const int itemState = ItemState(item);
  // The order matters: disabled hides every other state, and a command item shows on or off
  // colours instead of the focus colour.
  const ItemColors& colors = !ItemEnabled(item) || (state & kStateDisabled) ? kDisabledItem
                             : commandItem                    ? (itemState == 1 ? kCommandOn : kCommandOff)
                             : focused && item == focusedItem ? kFocusedItem
                                                              : kNormalItem;
  const uint32_t itemColor = ColorGet(dialog ? colors.dialog : colors.window);
  const uint32_t background = ColorGet(dialog ? kColorDialogText : kColorWindowButton);
  Rect client;
  GetClientRect(client);
  int32_t x = client.a.x;
  if (texts == 0 && !compact) {
    const uint8_t focusChar = item == focusedItem ? UiGlyph(kGlyphMarks, kFocusGlyph) : uint8_t(' ');
    CanvasFillRect(canvas, MakeRect(x, y, x + 1, y + 1), focusChar, ColorText(itemColor));
    ++x;
  }
  // A table entry may bring its own marks, but the text column still comes from marksWidth and
  // does not move with their length.
  const char* templ = entry && entry->marks ? entry->marks : marks;
  const int32_t templWidth = int32_t(std::strlen(templ));
  for (int32_t i = 0; i < templWidth; ++i) {
    uint8_t ch = uint8_t(templ[i]);
    if (i == 1 && itemState == 2)
      ch = UiGlyph(kGlyphMarks, kSecondStateGlyph);
    else if (i == 1 && itemState == 1)
      ch = UiGlyph(kGlyphMarks, markGlyph);
    CanvasFillRect(canvas, MakeRect(x + i, y, x + i + 1, y + 1), ch, ColorText(itemColor));
  }
  // The cursor goes on the cell between the brackets.
  if (item == focusedItem) ViewSetCursor(this, x + 1, y, &canvas);
  const int32_t textX = client.a.x + TextColumn();
  const uint32_t textColor = OnBackground(itemColor, background);
  canvas.attribute = ColorText(textColor);
  canvas.hotKeyAttr = ColorHotKey(textColor);
  bool wide = false;
  const void* text = ClusterItemText(this, item, &wide);
  // In a numbered cluster the text must stop at the number column, or it would run into the
  // number.
  const int32_t end = numbered ? numberColumn : client.b.x;
  const Rect line = MakeRect(textX, y, end, y + 1);
  if (text && itemCount == 1 && RectHeight(client) >= 2 && TextDisplayCells(text, wide, true) > RectWidth(line))
    DrawTextWrapped(canvas, MakeRect(textX, y, client.b.x, client.b.y), text, wide, true);
  else if (text)
    CanvasDrawText(canvas, line, text, wide, false, -1);
  else
    CanvasClearRect(canvas, line, canvas.attribute);
  if (!numbered) return;
  char number[kNumberUnits];
  ArgRecord args;
  args.i32(firstNumber + item);
  FormatNarrow(number, "%l", args, kNumberUnits - 1);
  CanvasDrawText(canvas, MakeRect(numberColumn, y, client.b.x, y + 1), number, false, false, -1);
}

void Cluster::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  // Items below the client area are not drawn.
  const int32_t rows = std::min(itemCount, RectHeight(client));
  int32_t numberColumn = client.b.x;
  if (numbered) {
    // The numbers share one column, set by the widest visible text: with texts of at most 5 cells
    // it is 4 + 5 + 1 = 10 cells from the left. The client's right edge caps it.
    int32_t widest = 0;
    for (int32_t i = 0; i < rows; ++i) {
      // The text first: it tells its form through wide.
      bool wide = false;
      const void* text = ClusterItemText(this, i, &wide);
      widest = std::max(widest, TextDisplayCells(text, wide, true));
    }
    numberColumn = std::min(client.b.x, client.a.x + TextColumn() + widest + kNumberGap);
  }
  const bool wrapped = itemCount == 1 && RectHeight(client) >= 2;
  for (int32_t i = 0; i < rows; ++i) DrawItem(canvas, i, client.a.y + i, numberColumn);
  if (wrapped) return;
  const uint32_t background = ColorText(ColorGet(ViewUsesDialogPalette(this) ? kColorDialogText : kColorWindowButton));
  // Rows below the last item would otherwise keep what was drawn there before.
  if (client.a.y + rows < client.b.y)
    CanvasClearRect(canvas, MakeRect(client.a.x, client.a.y + rows, client.b.x, client.b.y), background);
}

}  // namespace zova
