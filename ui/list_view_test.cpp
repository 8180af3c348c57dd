#include "ui/list_view.h"

#include <string>
#include <vector>

#include "ui/colors.h"
#include "ui/glyphs.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A list over a data source of n rows: the cell text is computed from the
// row and column, nothing is stored per row.
class NumberList : public ListView {
 public:
  NumberList(View* owner, const Rect& r, uint16_t flags = kListRowFlow) : ListView(owner, r, flags) {}
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override {
    std::string s = column == 1   ? std::to_string(item * 7)
                    : column == 2 ? "a long description"
                                  : "row " + std::to_string(item);
    const int32_t n = std::min<int32_t>(int32_t(s.size()), max);
    for (int32_t i = 0; i < n; ++i) buffer[i] = char16_t(s[i]);
    ++textCalls;
    return n;
  }
  void HeaderClicked(int32_t column) override { headerClicks.push_back(column); }
  int textCalls = 0;
  std::vector<int32_t> headerClicks;
};

ListColumn Column(int32_t width, bool left, bool ellipsis) {
  ListColumn c;
  c.width = width;
  c.leftAligned = left ? 1 : 0;
  c.ellipsis = ellipsis ? 1 : 0;
  return c;
}

class ListViewTest : public UiTest {
 protected:
  ListViewTest() {
    owner = new Probe("owner", MakeRect(0, 0, 40, 12), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
    list = new NumberList(owner, MakeRect(0, 0, 21, 6));  // 20 cells wide beside the bar, 5 item rows
    GroupAdd(owner, list);
    ListSetColumn(list, 0, Column(8, true, false), false);
    ListSetColumn(list, 1, Column(5, false, false), false);
    ListSetColumn(list, 2, Column(7, true, true), false);
    ViewFocusFront(list);
    ListSetItemCount(list, 100);
    Pump();
    log.clear();
  }
  void Key(uint16_t key) {
    UiEvent e = KeyEvent(key);
    UiRouteEvent(e);
  }
  int Notes() {
    int n = 0;
    for (const Seen& s : log) n += s.code == kCmdListFocusChanged;
    return n;
  }
  std::vector<Seen> log;
  Probe* owner;
  NumberList* list;
};

TEST_F(ListViewTest, ColumnsAreCappedGapsFilledAndOutOfRangeIgnored) {
  EXPECT_EQ(ListTotalWidth(list), 20);
  EXPECT_EQ(list->headerRows, 1);
  ListSetColumn(list, 5, Column(300, true, false), false);
  EXPECT_EQ(ListColumnCount(list), 6);
  EXPECT_EQ(list->columns[3].width, 255);  // the gap takes copies of the new column
  EXPECT_EQ(list->columns[5].width, 255);
  ListSetColumn(list, 32, Column(1, true, false), false);
  EXPECT_EQ(ListColumnCount(list), 6);
  EXPECT_TRUE(ListDeleteColumn(list, 5));
  EXPECT_FALSE(ListDeleteColumn(list, 5));
  EXPECT_EQ(ListTotalWidth(list), 20 + 2 * 255);
}

TEST_F(ListViewTest, TheFirstKeyFocusesTheFirstItemAndNotifiesTheOwner) {
  Key(kKeyDown);
  EXPECT_EQ(list->focused, 0);
  EXPECT_EQ(Notes(), 1);
  Key(kKeyDown);
  EXPECT_EQ(list->focused, 1);
  EXPECT_EQ(Notes(), 2);
}

TEST_F(ListViewTest, NavigationKeysMoveTheFocusAndKeepItVisibleWithContext) {
  struct Case {
    uint16_t key;
    int32_t focus;
  };
  // The client has 5 item rows below the header: a page is 4.
  const Case cases[] = {{kKeyDown, 0},          {kKeyDown, 1},          {0x5100 /* PgDn */, 5},
                        {0x5100, 9},            {0x4900 /* PgUp */, 5}, {0x4F00 /* End */, 99},
                        {kKeyDown, 99},         {kKeyUp, 98},           {0x4700 /* Home */, 0},
                        {kKeyUp, 0},            {0x4903 /* Shift+PgUp */, 0}};
  for (const Case& c : cases) {
    Key(c.key);
    EXPECT_EQ(list->focused, c.focus) << std::hex << c.key;
    Rect r;
    list->GetItemRect(list->focused, r);
    EXPECT_FALSE(RectIsEmpty(r)) << "focus scrolled out of view after " << std::hex << c.key;
    if (c.focus > 0) {
      list->GetItemRect(c.focus - 1, r);  // one item of context above
      EXPECT_FALSE(RectIsEmpty(r));
    }
    if (c.focus + 1 < list->count) {
      list->GetItemRect(c.focus + 1, r);  // and below
      EXPECT_FALSE(RectIsEmpty(r)) << std::hex << c.key;
    }
  }
  EXPECT_EQ(list->delta.y, 0);
}

TEST_F(ListViewTest, DownOnTheLastItemStaysAndShiftDownRenotifies) {
  Key(0x4F00);
  Key(0x4F00);
  log.clear();
  Key(kKeyDown);
  EXPECT_EQ(Notes(), 0);
  Key(kKeyDown | kKeyShift);
  EXPECT_EQ(list->focused, 99);
  EXPECT_EQ(Notes(), 1);
  EXPECT_EQ(list->delta.y, 100 - 5);
}

TEST_F(ListViewTest, KeysAreLeftInAnEmptyListAndKeypadDigitsAreNotArrows) {
  UiEvent digit = KeyEvent(kKeyUp, '8');
  list->OnEvent(digit);
  EXPECT_EQ(digit.kind, kEventKeyDown);
  EXPECT_EQ(list->focused, -1);
  ListSetItemCount(list, 0);
  UiEvent down = KeyEvent(kKeyDown);
  list->OnEvent(down);
  EXPECT_EQ(down.kind, kEventKeyDown);
  EXPECT_EQ(list->VisibleFocusItem(), -1);
}

// Marks kept by the subclass; item 1 is a tree node.
class MarkingList : public NumberList {
 public:
  using NumberList::NumberList;
  void SetItemMark(int32_t item, int mode) override { marks.push_back({item, mode}); }
  bool IsExpandable(int32_t item) override { return item == 1; }
  bool ExpandItem(int32_t item, int mode) override {
    expands.push_back({item, mode});
    return true;
  }
  std::vector<std::pair<int32_t, int>> marks, expands;
};

TEST_F(ListViewTest, InsMarksAndMovesDownAndSpaceTogglesAnExpandableItem) {
  auto* marking = new MarkingList(owner, MakeRect(0, 7, 20, 11));
  GroupAdd(owner, marking);
  ListSetItemCount(marking, 2);
  UiEvent e = KeyEvent(0x5200, 0);
  marking->OnEvent(e);  // the first key only focuses
  marking->OnEvent(e = KeyEvent(0x5200));
  EXPECT_EQ(marking->focused, 1);
  marking->OnEvent(e = KeyEvent(0x5200));  // the last item: marked, the focus stays
  EXPECT_EQ(marking->focused, 1);
  marking->OnEvent(e = KeyEvent(0x3900, ' '));
  EXPECT_EQ(e.kind, 0u);
  const std::vector<std::pair<int32_t, int>> marks = {{0, kMarkToggle}, {1, kMarkToggle}};
  const std::vector<std::pair<int32_t, int>> expands = {{1, kExpandToggle}};
  EXPECT_EQ(marking->marks, marks);
  EXPECT_EQ(marking->expands, expands);
}

TEST_F(ListViewTest, CellsAreLaidOutInColumnsAlignedAndCut) {
  Key(kKeyDown);
  Key(kKeyDown);
  Pump();
  // Header row 0; item 0 on row 1: column 0 left-aligned after a blank cell,
  // column 1 right-aligned with one free cell, column 2 cut to 7 cells with "..".
  EXPECT_EQ(Row(1, 0, 20), " row 0     0 a lon..");
  EXPECT_EQ(Row(3, 0, 20), " row 2    14 a lon..");
  EXPECT_EQ(Attr(2, 2), ColorText(ColorGet(29)));  // focused item of a focused list (window set)
  EXPECT_EQ(Attr(2, 1), ColorText(ColorGet(28)));
}

TEST_F(ListViewTest, ALongTextEndsWithThreeDotsAndSameCountWithoutKeepRepaints) {
  ListSetColumn(list, 1, Column(2, false, false), false);
  ListSetColumn(list, 2, Column(10, true, true), false);
  ListUpdateLayout(list);
  ViewRedraw(list);
  Pump();
  EXPECT_EQ(Row(1, 10, 10), "a long ...");
  ListSetItemCountEx(list, 100, true);
  EXPECT_EQ(PaintsQueued(), 0);
  ListSetItemCountEx(list, 100, false);
  EXPECT_GT(PaintsQueued(), 0);
}

TEST_F(ListViewTest, AClickFocusesTheItemUnderItAndTheHeaderHitsAColumn) {
  EventPost(MouseEvent(kEventMouseUp, 3, 3, 0));  // the press tracks until the release
  UiEvent press = MouseEvent(kEventMouseDown, 3, 3);
  UiRouteEvent(press);
  EXPECT_EQ(list->focused, 2);
  EXPECT_EQ(Notes(), 1);
  int32_t column = -1;
  EXPECT_EQ(ListHitTest(list, {10, 0}, &column), -1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(ListHitTest(list, {19, 0}, &column), -1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(ListHitTest(list, {3, 5}, &column), 4);
  EXPECT_EQ(ListHitTest(list, {3, 6}, &column), -1);
}

TEST_F(ListViewTest, FocusOutsideTheListBecomesNoneAndRepaintsTheOldItem) {
  Key(kKeyDown);
  Pump();
  ListSetFocused(list, 100, false);
  EXPECT_EQ(list->focused, -1);
  EXPECT_GT(PaintsQueued(), 0);
}

TEST_F(ListViewTest, TheHeaderShowsTheTitlePartOfEachColumn) {
  static const char kTitles[] = "\tName\tNo.\t&&I&nfo";
  for (int32_t k = 0; k < 3; ++k) {
    ListColumn c = list->columns[k];
    c.title = TextPtr(kTitles);
    c.titleField = k;
    ListSetColumn(list, k, c, false);
  }
  ViewRedraw(list);
  Pump();
  // Column 0 starts after a blank, the right-aligned column ends one cell early.
  EXPECT_EQ(list->columns[2].hotKey, u'n');
  UiEvent hot = KeyEvent(0x3100, 'n');
  list->OnEvent(hot);
  EXPECT_EQ(list->headerClicks, std::vector<int32_t>{2});
  EXPECT_EQ(Row(0, 0, 20), " Name    No. &Info  ");
  EXPECT_EQ(Attr(0, 0), ColorText(ColorGet(36)));
}

// Language texts come as UTF-16, their "~" already a no-break space.
const void* WideTitles(uint32_t id, uint16_t* flags) {
  *flags &= uint16_t(~kMessageFlagUtf8);
  return id == 2000 ? u"\tSz\u00A0MB\tNo.\tI&nfo" : nullptr;
}

TEST_F(ListViewTest, TitlesInUtf16AreShownAndANoBreakSpaceAsABlank) {
  SetMessageTextCallback(WideTitles);
  static const char16_t kWideTitles[] = u"\tSz\u00A0MB\tNo.\tI&nfo";
  for (const bool fromId : {true, false}) {
    for (int32_t k = 0; k < 3; ++k) {
      ListColumn c = list->columns[k];
      c.title = fromId ? TextArg(2000) : TextPtr(kWideTitles);
      c.titleField = k;
      ListSetColumn(list, k, c, !fromId);
    }
    ViewRedraw(list);
    Pump();
    EXPECT_EQ(list->columns[2].hotKey, u'n') << fromId;
    EXPECT_EQ(Row(0, 0, 20), " Sz MB   No. Info   ") << fromId;
  }
  SetMessageTextCallback(nullptr);
}

TEST_F(ListViewTest, ColumnsOneCellWiderThanTheViewDoNotScroll) {
  ListSetColumn(list, 2, Column(8, true, true), false);  // 21 cells over a 20-cell client
  ListUpdateLayout(list);
  EXPECT_EQ(list->limit.x, 20);
}

TEST_F(ListViewTest, AMillionRowsAreAskedOnlyForTheVisibleCells) {
  ListSetItemCount(list, 1000000);
  Key(kKeyDown);
  Key(0x4F00);
  list->textCalls = 0;
  ViewRedraw(list);
  Pump();
  EXPECT_EQ(list->focused, 999999);
  EXPECT_EQ(list->delta.y, 1000000 - 5);
  EXPECT_EQ(Row(5, 0, 7), " row 99");
  EXPECT_LE(list->textCalls, 5 * 3);
}

TEST_F(ListViewTest, ColumnFlowFillsColumnsAndScrollsByWholeColumns) {
  auto* flow = new NumberList(owner, MakeRect(0, 7, 20, 11), kListHBar);
  GroupAdd(owner, flow);
  flow->itemWidth = 8;
  ListSetItemCount(flow, 20);
  ViewFocusFront(flow);
  // Four rows hold too few columns: one row goes to the bar.
  EXPECT_EQ(flow->rows, 3);
  EXPECT_EQ(flow->itemColumns, 7);
  Rect r;
  flow->GetItemRect(4, r);
  EXPECT_EQ(r, MakeRect(8, 1, 16, 2));
  UiEvent right = KeyEvent(kKeyRight);
  flow->OnEvent(right);  // focuses item 0 first
  flow->OnEvent(right = KeyEvent(kKeyRight));
  EXPECT_EQ(flow->focused, 3);
  flow->OnEvent(right = KeyEvent(0x4F00));
  EXPECT_EQ(flow->focused, 19);
  EXPECT_EQ(flow->delta.x, 40);
  Pump();
  EXPECT_EQ(Row(7, 0, 20), " row 15  row 18     ");
  EXPECT_EQ(Row(8, 0, 16), " row 16  row 19 ");
  UiEvent left = KeyEvent(kKeyLeft);
  flow->OnEvent(left);
  EXPECT_EQ(flow->focused, 16);
  // A thumb drag lands on a whole item column wherever the thumb is.
  for (int32_t value = 0; value <= flow->hBar->max; ++value) {
    flow->ScrollHorizontal(kBarThumbDragged, value);
    EXPECT_EQ(flow->delta.x % 8, 0) << value;
  }
  EXPECT_EQ(flow->delta.x, 40);
}

TEST_F(ListViewTest, ScrollingToTheEndShowsTheLastItemOnTheLastRow) {
  list->ScrollVertical(kBarToEnd, 0);
  EXPECT_EQ(list->delta.y, 95);
  list->ScrollVertical(kBarStepForward, 0);
  EXPECT_EQ(list->delta.y, 95);
  Pump();
  EXPECT_EQ(Row(5, 0, 7), " row 99");
}

TEST_F(ListViewTest, TheBarMaximumIsTheLastTopRowWithTheHeaderCounted) {
  // 100 items below a one-row header in six client rows: the top row goes to 95.
  EXPECT_EQ(list->vBar->max, 95);
  list->ScrollVertical(kBarThumbReleased, list->vBar->max);
  EXPECT_EQ(list->delta.y, 95);
  EXPECT_EQ(list->vBar->value, 95);
}

// Check marks in the list's own mark bytes; item operations are recorded.
class CheckList : public NumberList {
 public:
  CheckList(View* owner, const Rect& r, int32_t n) : NumberList(owner, r, kListRowFlow | kListMarkClick), bytes(n, 1) {
    markBytes = bytes.data();
  }
  void SetItemMark(int32_t item, int mode) override {
    if (mode == kMarkToggle) SetMark(item, GetMark(item) == 2 ? 1 : 2);
  }
  bool IsExpandable(int32_t item) override { return expandable && item % 2 == 0; }
  bool ExpandItem(int32_t item, int mode) override {
    expands.push_back({item, mode});
    return true;
  }
  int32_t ItemIndent(int32_t item) override { return expandable && item % 2 != 0 ? 1 : 0; }
  void FillCellInfo(ListCellInfo& info) override {
    ListView::FillCellInfo(info);
    if (expanders) info.expander = item_expander(info.item);
  }
  bool ItemReleased(int32_t item, bool onItem, bool, bool) override {
    releases.push_back({item, onItem});
    return true;
  }
  bool ItemRightPressed(int32_t item) override {
    rightPresses.push_back(item);
    return true;
  }
  bool ContextMenu(const ListContextRequest& r) override {
    menus.push_back(r);
    return true;
  }
  static int32_t item_expander(int32_t item) { return item % 2 == 0 ? kExpanderCollapsed : kExpanderNone; }
  std::vector<uint8_t> bytes;
  bool expandable = false;
  std::vector<std::pair<int32_t, int>> expands;
  std::vector<std::pair<int32_t, bool>> releases;
  std::vector<int32_t> rightPresses;
  std::vector<ListContextRequest> menus;
};

class BigListTest : public ListViewTest {
 protected:
  BigListTest() {
    big = new CheckList(owner, MakeRect(20, 0, 40, 12), kRows);  // 11 item rows below the header
    GroupAdd(owner, big);
    ListSetColumn(big, 0, Column(19, true, false), false);
    ListSetItemCount(big, kRows);
    ViewFocusFront(big);
    Pump();
  }
  void Key(uint16_t key, uint16_t ch = 0) {
    UiEvent e = KeyEvent(key, ch);
    big->OnEvent(e);
  }
  void CheckFocusShown() {
    Rect r;
    big->GetItemRect(big->focused, r);
    EXPECT_FALSE(RectIsEmpty(r)) << big->focused;
  }
  static constexpr int32_t kRows = 100000;
  CheckList* big;
};

TEST_F(BigListTest, AHundredThousandRowsScrollKeepTheFocusAndMarkRanges) {
  Key(kKeyDown);  // focuses item 0
  for (int i = 0; i < 3; ++i) Key(0x5200);  // Ins marks 0..2 and moves down
  EXPECT_EQ(big->focused, 3);
  Key(0x4F00);  // End
  EXPECT_EQ(big->focused, kRows - 1);
  EXPECT_EQ(big->delta.y, kRows - 11);
  CheckFocusShown();
  Key(0x5100);  // PgDn at the end stays
  EXPECT_EQ(big->focused, kRows - 1);
  for (int i = 0; i < 5; ++i) Key(kKeyUp);
  for (int i = 0; i < 6; ++i) Key(0x5200);  // marks kRows-6 .. kRows-1; the last Ins stays
  EXPECT_EQ(big->focused, kRows - 1);
  Pump();
  for (int32_t item = kRows - 8; item < kRows; ++item) {
    const int y = 1 + item - big->delta.y;
    EXPECT_EQ(Row(y, 20, 4), item >= kRows - 6 ? "[x] " : "[ ] ") << item;
  }
  Key(0x4900);  // PgUp: a page is 10 rows
  EXPECT_EQ(big->focused, kRows - 11);
  CheckFocusShown();
  Key(0x4700);  // Home
  EXPECT_EQ(big->focused, 0);
  EXPECT_EQ(big->delta.y, 0);
  Pump();
  EXPECT_EQ(Row(1, 20, 10), "[x] row 0 ");
  EXPECT_EQ(Row(4, 20, 10), "[ ] row 3 ");
  int marked = 0;
  for (uint8_t b : big->bytes) marked += b == 2;
  EXPECT_EQ(marked, 9);
  for (int32_t item : {0, 1, 2, kRows - 6, kRows - 1}) EXPECT_EQ(big->bytes[size_t(item)], 2) << item;
}

TEST_F(BigListTest, ClicksOnTheMarkCellsToggleAndElsewhereFocusAndTrack) {
  // Row 3 on the screen shows item 2: "[ ] row 2" from x = 20.
  UiEvent press = MouseEvent(kEventMouseDown, 22, 3);
  UiRouteEvent(press);  // no tracking: it does not wait for the release
  EXPECT_EQ(big->bytes[2], 2);
  EXPECT_EQ(big->focused, -1);  // a mark click does not focus
  UiEvent release = MouseEvent(kEventMouseUp, 22, 3, 0);
  UiRouteEvent(release);
  EXPECT_TRUE(big->releases.empty());
  // A press on the text, dragged over two rows and released: the focus
  // follows, and the release reports the last item.
  EventPost(MouseEvent(kEventMouseMove, 27, 4));
  EventPost(MouseEvent(kEventMouseMove, 27, 5));
  EventPost(MouseEvent(kEventMouseUp, 27, 5, 0));
  UiRouteEvent(press = MouseEvent(kEventMouseDown, 27, 3));
  EXPECT_EQ(big->focused, 4);
  EXPECT_EQ(big->tracking, 0);
  const std::vector<std::pair<int32_t, bool>> releases = {{4, true}};
  EXPECT_EQ(big->releases, releases);
}

TEST_F(BigListTest, TheExpanderBoxTogglesAndTreeKeysGoThroughExpand) {
  big->expanders = 1;
  big->expandable = true;
  ViewRedraw(big);
  Pump();
  // Item 0: "[+]" at x 20..22; item 1 is indented by two cells, without a box.
  EXPECT_EQ(Row(1, 20, 6), "[+][ ]");
  EXPECT_EQ(Row(2, 20, 9), "     [ ] ");
  UiEvent press = MouseEvent(kEventMouseDown, 21, 1);
  UiRouteEvent(press);
  Key(kKeyDown);
  Key(kKeyRight);  // expands item 0 and steps onto the next item
  EXPECT_EQ(big->focused, 1);
  const std::vector<std::pair<int32_t, int>> expands = {{0, kExpandToggle}, {0, kExpand}};
  EXPECT_EQ(big->expands, expands);
}

TEST_F(BigListTest, RightClicksAndTheMenuKeysAskForTheContextMenu) {
  Key(kKeyDown);
  Key(kKeyDown);  // item 1 focused, on screen row 2
  Key(0x4403);    // Shift+F10
  ASSERT_EQ(big->menus.size(), 1u);
  EXPECT_EQ(big->menus[0].hasItem, 1);
  EXPECT_EQ(big->menus[0].byMouse, 0);
  EXPECT_EQ(big->menus[0].x, 28);
  EXPECT_EQ(big->menus[0].y, 2);
  UiEvent up = KeyEvent(0x5D00, 0, kEventKeyUp);
  big->OnEvent(up);
  EXPECT_EQ(big->menus.size(), 2u);
  // A right press on item 4 focuses it at once; the release opens the menu there.
  EventPost(MouseEvent(kEventMouseUp, 30, 5, 0));
  UiEvent press = MouseEvent(kEventMouseDown, 30, 5, 2);
  UiRouteEvent(press);
  EXPECT_EQ(big->focused, 4);
  EXPECT_EQ(big->rightPresses, std::vector<int32_t>{4});
  ASSERT_EQ(big->menus.size(), 3u);
  EXPECT_EQ(big->menus[2].hasItem, 1);
  EXPECT_EQ(big->menus[2].byMouse, 1);
  EXPECT_EQ(big->menus[2].y, 5);
  // On the header nothing is under the press: the focus elsewhere is dropped.
  EventPost(MouseEvent(kEventMouseUp, 30, 0, 0));
  UiRouteEvent(press = MouseEvent(kEventMouseDown, 30, 0, 2));
  ASSERT_EQ(big->menus.size(), 4u);
  EXPECT_EQ(big->menus[3].hasItem, 0);
  EXPECT_EQ(big->focused, -1);
}

TEST_F(ListViewTest, PressAndReleaseOnATitleClicksTheHeaderAndRightOfTheColumnsCountsAsColumnZero) {
  for (int x : {10, 35}) {
    EventPost(MouseEvent(kEventMouseUp, x, 0, 0));
    UiEvent press = MouseEvent(kEventMouseDown, x, 0);
    UiRouteEvent(press);
  }
  // x 35 lies outside the list (20 cells): that press is not the list's.
  EXPECT_EQ(list->headerClicks, std::vector<int32_t>{1});
  ListSetColumn(list, 2, Column(3, true, false), false);  // the columns end at 16 of 20
  ListUpdateLayout(list);
  EventPost(MouseEvent(kEventMouseUp, 18, 0, 0));
  UiEvent press = MouseEvent(kEventMouseDown, 18, 0);
  UiRouteEvent(press);
  EXPECT_EQ(list->headerClicks, (std::vector<int32_t>{1, 0}));
}

TEST_F(ListViewTest, TheSortMarkFollowsTheTitleOrSitsBelowItInATwoRowHeader) {
  static const char kTitles[] = "\tName\tNo.\tInfo";
  for (int32_t k = 0; k < 3; ++k) {
    ListColumn c = list->columns[k];
    c.title = TextPtr(kTitles);
    c.titleField = k;
    ListSetColumn(list, k, c, false);
  }
  const uint8_t down = UiGlyph(kGlyphVScroll, 1), up = UiGlyph(kGlyphVScroll, 0);
  ListSetSortMark(list, 0, true);
  Pump();
  EXPECT_EQ(Char(5, 0), down);  // right after " Name"
  ListSetSortMark(list, 1, false);
  Pump();
  EXPECT_EQ(Char(5, 0), ' ');
  EXPECT_EQ(Char(12, 0), up);  // the right-aligned title fills its cell to the last one
  list->headerRows = 2;
  ListUpdateLayout(list);
  ViewRedraw(list);
  Pump();
  EXPECT_EQ(Char(11, 1), up);  // under the title's last character
  EXPECT_EQ(Row(2, 0, 6), " row 0");
}

TEST_F(ListViewTest, AutoWidthTakesTheWidestFirstColumnSeen) {
  auto* flow = new NumberList(owner, MakeRect(0, 7, 30, 11), kListHBar);
  GroupAdd(owner, flow);
  flow->itemWidth = 20;
  ListEnableAutoWidth(flow);
  ListSetItemCount(flow, 12);
  ViewRedraw(flow);
  Pump();
  // Items 0..5 are in sight: five units after one blank cell, plus one
  // trailing cell.
  EXPECT_EQ(flow->measuredWidth, 7);
  ListApplyWidth(flow);
  EXPECT_EQ(flow->itemWidth, 7);
  EXPECT_EQ(flow->appliedWidth, 7);
  Pump();  // all columns fit now: four rows, no bar
  EXPECT_EQ(flow->rows, 4);
  EXPECT_EQ(Row(7, 0, 21), " row 0  row 4  row 8 ");
  EXPECT_EQ(flow->measuredWidth, 8);  // "row 10" came into sight
}

TEST_F(ListViewTest, AListInADialogGetsTheFrameWhenTheSettingAsksForIt) {
  owner->options |= kOptDialogPalette;
  const int saved = DlgListFrame;
  DlgListFrame = 1;
  auto* framed = new NumberList(owner, MakeRect(22, 0, 40, 8));
  DlgListFrame = 0;
  auto* plain = new NumberList(owner, MakeRect(22, 0, 40, 8));
  DlgListFrame = saved;
  EXPECT_TRUE(framed->options & kOptFrame);
  EXPECT_FALSE(plain->options & kOptFrame);
  GroupAdd(owner, framed);
  ListSetItemCount(framed, 3);
  Pump();
  Rect client;
  framed->GetClientRect(client);
  EXPECT_EQ(client.a, (Point{1, 1}));
  EXPECT_EQ(Row(1, 23, 6), " row 0");
  EXPECT_NE(Char(22, 0), ' ');  // the frame's corner
  ViewDestroy(plain);
}

}  // namespace
}  // namespace zova
