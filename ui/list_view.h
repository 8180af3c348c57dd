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
  virtual bool ItemActivated(bool byMouse, bool ctrl, bool shift);
  virtual bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift);
  virtual bool EnterItem();
  virtual bool CtrlEnterItem();
  virtual bool EnterKey(uint16_t modifiers);
  virtual void SetItemMark(int32_t item, int mode);
  virtual bool MarkKey(int32_t item, uint16_t key);
  virtual bool IsExpandable(int32_t item);
  virtual bool ExpandItem(int32_t item, int mode);
  virtual int32_t GetFocused();
  virtual bool SetFocused(int32_t item);
  virtual int32_t ItemIndent(int32_t item);
  virtual uint32_t GetItemState(int32_t item);
  virtual uint32_t GetCellColor(int32_t item, int32_t column, uint32_t state);
  virtual int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max);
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
};

// Columns.
void ListSetColumn(ListView* list, int32_t k, const ListColumn& descriptor, bool titleIsWide);
bool ListDeleteColumn(ListView* list, int32_t k);
// The shown part of a title: a text starting with a tab holds one part per
// tab. Its length, the part through start.
int ListTitlePart(const char* text, int field, const char** start);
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

// Geometry.
void ListUpdateLayout(ListView* list);
void ListScrollAxis(ListView* list, bool vertical, int part, int32_t value);
void ListHeaderRect(ListView* list, Rect& out);
void ListBelowHeaderRect(ListView* list, Rect& out);
struct ListRange {
  int32_t firstCol, lastCol, firstRow, lastRow;  // last values exclusive
};
ListRange ListVisibleRange(const ListView* list, const Rect& rect);
int32_t ListHitTest(ListView* list, Point local, int32_t* column);

// Drawing.
uint32_t ListItemColor(const ListView* list, int kind, uint32_t state);

}  // namespace zova
