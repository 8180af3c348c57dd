#pragma once
// The list control. A ListView holds no items: it knows a count, a focused
// item, optional columns and a scroll position, and asks its item operations
// for the text, state and colour of each cell. Every list derives from it.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/scroller.h"

namespace zova {

constexpr int32_t kListMaxColumns = 32;
constexpr int32_t kListMaxColumnWidth = 255;
constexpr int32_t kListTextUnits = 256;

// Construction flags.
constexpr uint16_t kListHBar = 0x0001;
constexpr uint16_t kListVBar = 0x0002;
constexpr uint16_t kListRowFlow = 0x0100;
constexpr uint16_t kListMarkClick = 0x0200;
constexpr uint16_t kListPlainInactive = 0x2000;

// SetItemMark and ExpandItem modes.
constexpr int kMarkToggle = 2;
constexpr int kExpand = 0;
constexpr int kCollapse = 1;
constexpr int kExpandToggle = 2;

// Item state bits.
constexpr uint32_t kItemMarkCellsLit = 1;
constexpr uint32_t kItemMarked = 2;
constexpr uint32_t kItemSelected = 4;

// Cell request bits.
constexpr uint32_t kCellText = 0x01;
constexpr uint32_t kCellMarks = 0x02;
constexpr uint32_t kCellState = 0x08;
constexpr uint32_t kCellColours = 0x10;
constexpr uint32_t kCellSelectedText = 0x20;
constexpr uint32_t kCellIndent = 0x80;

// ListItemColor kinds.
enum ListColorKind : int { kListItem = 0, kListFocusedItem = 1, kListMarkCells = 2, kListHeader = 3 };

struct ListColumn {
  int32_t id = 0;
  int32_t width = 0;
  TextArg title = 0;
  int32_t titleField = 0;
  uint8_t leftAligned = 0;
  uint8_t ellipsis = 0;
  uint8_t reserved = 0;
  uint8_t titleIsWide = 0;
  char16_t hotKey = 0;
};

struct ListCellInfo {
  uint32_t request = 0;
  int32_t item = 0;
  int32_t column = 0;
  uint32_t state = 0;
  char16_t* textBuffer = nullptr;
  int32_t textSize = 0;
  int32_t textLength = 0;
  int32_t markCount = 0;
  uint8_t marks[8] = {};
  uint32_t markColour = 0;
  uint32_t cellColour = 0;
  uint32_t textColour = 0;
  int32_t indent = 0;
  int32_t expander = 0;
};

// Expander box states.
constexpr int32_t kExpanderNone = 0;
constexpr int32_t kExpanderCollapsed = 1;
constexpr int32_t kExpanderExpanded = 2;
constexpr int32_t kExpanderBlankBox = 3;

// What ContextMenu is asked with; x, y on the screen.
struct ListContextRequest {
  uint8_t hasItem = 0;
  uint8_t byMouse = 0;
  int32_t x = 0;
  int32_t y = 0;
};

class ListView : public ScrollView {
 public:
  ListView(View* owner, const Rect& bounds, uint16_t flags);

  void Draw(Canvas& canvas) override;
  void SetBounds(const Rect& bounds) override;
  void OnEvent(UiEvent& event) override;
  void FocusNotify(uint16_t code) override;
  void Setup() override;
  void GetScrollArea(Rect& out, bool vertical) override;
  void ScrollBy(int32_t dx, int32_t dy) override;
  void ScrollVertical(int part, int32_t value) override;
  void ScrollHorizontal(int part, int32_t value) override;

  virtual int32_t VisibleFocusItem();
  virtual void FillCellInfo(ListCellInfo& info);
  virtual void DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect);
  virtual void DrawHeader(Canvas& canvas, const Rect& rect);
  virtual bool MakeItemVisible(int32_t item, bool flag);
  virtual void ShowFocused();
  virtual void FocusMoved();
  virtual void FocusChanged();
  virtual bool ItemClicked(bool byMouse);
  virtual bool ItemContainsX(int32_t item, int32_t x);
  virtual bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift);
  virtual bool ItemActivated(bool byMouse, bool ctrl, bool shift);
  virtual bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift);
  virtual bool ItemRightPressed(int32_t item);
  virtual bool EnterItem();
  virtual bool CtrlEnterItem();
  virtual bool EnterKey(uint16_t modifiers);
  virtual void SetItemMark(int32_t item, int mode);
  virtual bool MarkCellsClicked(int32_t item);
  virtual bool MarkKey(int32_t item, uint16_t key);
  virtual bool IsExpandable(int32_t item);
  virtual int32_t ParentItem(int32_t item);
  virtual bool ExpandItem(int32_t item, int mode);
  virtual int32_t GetFocused();
  virtual bool SetFocused(int32_t item);
  virtual int32_t ItemIndent(int32_t item);
  virtual int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max);
  virtual uint32_t GetItemState(int32_t item);
  virtual uint8_t GetMark(int32_t item);
  virtual void SetMark(int32_t item, uint8_t value);
  virtual uint32_t GetCellColor(int32_t item, int32_t column, uint32_t state);
  virtual int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max);
  virtual bool ContextMenu(const ListContextRequest& request);
  virtual void HeaderClicked(int32_t column);
  virtual bool IsFocusedItem(int32_t item);
  virtual void GetItemRect(int32_t item, Rect& out);

  // One item per row (row flow, or no item width to make columns of).
  bool HasRowFlowLayout() const;

  int32_t focused = -1;
  int32_t itemColumns = 1;
  int32_t count = 0;
  uint32_t spare = 0;
  uint8_t markClick = 0;
  uint8_t expanders = 0;
  uint8_t rowFlow = 1;
  uint8_t plainInactive = 0;
  int32_t itemWidth = 0;
  int32_t rows = 1;
  int32_t columnCount = 0;
  ListColumn columns[kListMaxColumns];
  int32_t headerRows = 0;
  int32_t sortColumn = -1;
  uint8_t sortMarkDown = 1;
  uint8_t* markBytes = nullptr;
  uint8_t tracking = 0;
  uint8_t rightPending = 0;
  int32_t appliedWidth = 0;
  int32_t measuredWidth = 0;
  uint8_t measureWidth = 0;
  uint8_t applyWidth = 0;
  uint8_t reserved = 0;
  uint8_t clickOutsideDrops = 0;

 private:
  void MakeItemColumnVisible(int32_t item);
  void DrawRow(Canvas& canvas, const Rect& clip, int32_t row, int32_t y);
  void DrawItemCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& cell);
  int32_t DrawCellPrefix(Canvas& canvas, const ListCellInfo& info, int32_t w, bool hot, const Rect& rect);
  void DrawSortMark(Canvas& canvas, const Rect& cell, int32_t titleStart, int32_t titleCells, bool left,
                    const Rect& rect);
};

// Columns.
void ListSetColumn(ListView* list, int32_t k, const ListColumn& descriptor, bool titleIsWide);
bool ListDeleteColumn(ListView* list, int32_t k);
// The shown part of a column's title in UTF-16, whatever form the title text
// has (a language text comes as UTF-16, a pointer as UTF-8 or UTF-16): a text
// starting with a tab holds one part per tab. Its length, the part through
// part; buffer holds size units for a converted copy.
int ListColumnTitle(const ListColumn& c, char16_t* buffer, int size, const char16_t** part);
inline int32_t ListColumnCount(const ListView* list) { return list->columnCount; }
inline int32_t ListTotalWidth(const ListView* list) { return list->itemWidth; }

// Items and focus.
void ListSetItemCountEx(ListView* list, int32_t n, bool keepFocus);
void ListSetItemCount(ListView* list, int32_t n);
void ListAddItem(ListView* list);
bool ListRemoveLastItem(ListView* list, int32_t index);
void ListSetFocused(ListView* list, int32_t item, bool scroll);
void ListFocusItem(ListView* list, int32_t item, bool scroll);
void ListRedrawItem(ListView* list, int32_t item);
void ListRedrawItems(ListView* list, int32_t first, int32_t n);
void ListSetSortMark(ListView* list, int32_t column, bool down);
// Auto width: drawing measures the widest first column, ListApplyWidth makes
// it the item width.
void ListEnableAutoWidth(ListView* list);
void ListApplyWidth(ListView* list);

// Geometry.
void ListUpdateLayout(ListView* list);
void ListScrollAxis(ListView* list, bool vertical, int part, int32_t value);
void ListHeaderRect(ListView* list, Rect& out);
void ListBelowHeaderRect(ListView* list, Rect& out);
struct ListRange {
  int32_t firstCol, lastCol, firstRow, lastRow;  // last values exclusive
};
// The items and columns a local rect shows.
ListRange ListVisibleRange(ListView* list, const Rect& rect);
int32_t ListHitTest(ListView* list, Point local, int32_t* column);

// Context menus: from the keyboard at the focused item, from the mouse at a
// screen point.
void ListInvokeFocusedItem(ListView* list);
void ListContextMenuAt(ListView* list, Point screen);

// Drawing.
uint32_t ListItemColor(const ListView* list, int kind, uint32_t state);
// The mark cells of a check-mark item: state < 0 blanks, else the template
// ("[ ]" when null) with the mark in the middle for a non-zero state. n is
// cut to 3; returns it.
int32_t FormatCheckMark(const char* templ, uint8_t markChar, int32_t state, int32_t n, uint8_t* out);

}  // namespace zova
