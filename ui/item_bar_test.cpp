/*
 * Checks tab layout, key and mouse handling and drawing of the item bar against exact cell
 * positions. TitledBar supplies the titles, logs what ItemSelected reports and can refuse one
 * item, and the fixture hangs each bar on the screen root. Keys and clicks go straight to the
 * bar's OnEvent, so their effect can be read at once, except in the post-key test, which must
 * empty the event queue before the switch shows.
 */
#include "ui/item_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/glyphs.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A bar with given titles that records the items it selected and can refuse one.
class TitledBar : public ItemBar {
 public:
  TitledBar(const Rect& bounds, std::vector<std::u16string> titles) : ItemBar(bounds), titles_(std::move(titles)) {
    // Reads the member, since the parameter of nearly the same name has already been moved from.
    count = int32_t(titles_.size());
  }
  int32_t GetItemText(int32_t item, char16_t* buffer, int32_t max) override {
    if (titles_.empty()) return ItemBar::GetItemText(item, buffer, max);
    const std::u16string& t = titles_[size_t(item)];
    const int32_t n = std::min<int32_t>(int32_t(t.size()), max);
    std::copy_n(t.data(), n, buffer);
    buffer[n] = 0;
    return n;
  }
  void CanSelectItem(int32_t item, bool& allow) override { allow = item != refused; }
  void ItemSelected(int32_t item) override { selected.push_back(item); }

  // Items count from 0, so -1 refuses none.
  int32_t refused = -1;
  std::vector<int32_t> selected;

 private:
  std::vector<std::u16string> titles_;
};

class ItemBarTest : public UiTest {
 protected:
  TitledBar* Add(const Rect& bounds, std::vector<std::u16string> titles) {
    auto* bar = new TitledBar(bounds, std::move(titles));
    GroupAdd(ScreenRoot(), bar);
    return bar;
  }
  // The span is half-open: the end of one tab is the start of the next. Item -1 gives the whole
  // row.
  static std::pair<int32_t, int32_t> Span(ItemBar* bar, int32_t i) {
    Rect r;
    ItemBarItemRect(bar, i, r);
    return {r.a.x, r.b.x};
  }
  void Key(ItemBar* bar, uint16_t key, uint32_t kind = kEventKeyDown) {
    UiEvent e = KeyEvent(key, 0, kind);
    bar->OnEvent(e);
  }
};

TEST_F(ItemBarTest, TabsStretchInProportionToTheirTitlesOrShareTheWidthEqually) {
  TitledBar* three = Add(MakeRect(0, 0, 40, 5), {u"abcd", u"abcdef", u"abcdefgh"});
  EXPECT_EQ(Span(three, 0), std::make_pair(0, 11));
  EXPECT_EQ(Span(three, 1), std::make_pair(11, 24));
  EXPECT_EQ(Span(three, 2), std::make_pair(24, 40));
  EXPECT_EQ(Span(three, -1), std::make_pair(0, 40));

  three->stretch = false;
  // Unstretched, a tab is its title plus two cells: 6, 8 and 10, ending at 6, 14 and 24.
  // Stretching to 40 hands out the 16 spare cells as 5, 5 and 6, which gives the ends 11, 24 and
  // 40 above.
  EXPECT_EQ(Span(three, 0), std::make_pair(0, 6));
  EXPECT_EQ(Span(three, 2), std::make_pair(14, 24));

  // Titles wider than the bar shrink, two cells kept per tab; the last ends at the edge.
  TitledBar* narrow = Add(MakeRect(0, 6, 20, 10), {u"abcdefghij", u"abcdefghij", u"abcdefghij"});
  EXPECT_EQ(Span(narrow, 0), std::make_pair(0, 6));
  EXPECT_EQ(Span(narrow, 1), std::make_pair(6, 13));
  EXPECT_EQ(Span(narrow, 2), std::make_pair(13, 20));

  TitledBar* many = Add(MakeRect(0, 12, 50, 16), {});
  many->count = 20;
  int32_t end = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const auto [a, b] = Span(many, i);
    EXPECT_EQ(a, end) << i;
    // 50 cells over 20 tabs is 2.5 each, so widths alternate between 2 and 3 while the tabs stay
    // gapless.
    EXPECT_TRUE(b - a == 2 || b - a == 3) << i;
    end = b;
  }
  EXPECT_EQ(end, 50);
}

TEST_F(ItemBarTest, ArrowsAndCtrlTabWalkTheTabsAndARefusedTabStaysUnchosen) {
  TitledBar* bar = Add(MakeRect(0, 0, 40, 5), {u"one", u"two", u"three"});
  Key(bar, kKeyRight);  // no current tab yet: the first
  EXPECT_EQ(bar->current, 0);
  Key(bar, kKeyLeft);
  EXPECT_EQ(bar->current, 2);
  Key(bar, 0x0F04);  // Ctrl+Tab wraps
  EXPECT_EQ(bar->current, 0);
  Key(bar, 0x4000);  // F6 switches only in the dialog colour set
  EXPECT_EQ(bar->current, 0);
  EXPECT_EQ(bar->selected, (std::vector<int32_t>{0, 2, 0}));

  bar->refused = 1;
  Key(bar, kKeyRight);
  // A refused tab is not skipped: Right from 0 stays at 0 and does not go on to 2.
  EXPECT_EQ(bar->current, 0);
  EXPECT_EQ(bar->selected.size(), 3u);
}

TEST_F(ItemBarTest, CtrlTabInThePostKeyPassSwitchesThroughAQueuedCommand) {
  TitledBar* bar = Add(MakeRect(0, 0, 40, 5), {u"one", u"two"});
  ItemBarSetCurrent(bar, 0);
  Key(bar, 0x0F04, kEventPostKey);
  // Nothing changes during the post-key call itself; the switch waits in the queue until the loop
  // below routes it.
  EXPECT_EQ(bar->current, 0);
  UiEvent e;
  while (UiGetEvent(e, false)) UiRouteEvent(e);
  EXPECT_EQ(bar->current, 1);
}

TEST_F(ItemBarTest, AClickOnTheTabRowChoosesTheTabUnderTheMouse) {
  TitledBar* bar = Add(MakeRect(5, 3, 45, 8), {u"abcd", u"abcdef", u"abcdefgh"});
  // Local column 20 lies within tab 1, but local row 2 is in the body, so the event must stay
  // unconsumed.
  UiEvent body = MouseEvent(kEventMouseDown, 5 + 20, 5);
  bar->OnEvent(body);
  EXPECT_EQ(bar->current, -1);
  EXPECT_NE(body.kind, kEventNone);
  // Local column 11 is the first cell of tab 1, which spans 11 to 24.
  UiEvent click = MouseEvent(kEventMouseDown, 5 + 11, 3);
  bar->OnEvent(click);
  EXPECT_EQ(bar->current, 1);
  EXPECT_EQ(click.kind, kEventNone);
}

TEST_F(ItemBarTest, TheCurrentTabIsOpenToTheBodyAndTheOthersSitOnItsTopLine) {
  TitledBar* bar = Add(MakeRect(0, 0, 40, 5), {u"abcd", u"abcdef", u"abcdefgh"});
  ItemBarSetCurrent(bar, 1);
  Pump();
  EXPECT_NE(Row(0, 0, 40).find("abcdef"), std::string::npos);
  // Tab 1 covers columns 11 to 23, so its edge pieces stand at 11 and 23 with blanks between them.
  EXPECT_EQ(Char(11, 1), UiGlyph(kGlyphWindowFrame, 7));
  EXPECT_EQ(Char(15, 1), ' ');
  EXPECT_EQ(Char(23, 1), UiGlyph(kGlyphWindowFrame, 5));
  EXPECT_EQ(Char(0, 1), UiGlyph(kGlyphWindowFrame, 0));
  EXPECT_EQ(Char(5, 1), UiGlyph(kGlyphWindowFrame, 1));
  EXPECT_EQ(Char(39, 1), UiGlyph(kGlyphWindowFrame, 2));
  Rect client;
  bar->GetClientRect(client);
  EXPECT_EQ(client, MakeRect(1, 2, 39, 4));
}

}  // namespace
}  // namespace zova
