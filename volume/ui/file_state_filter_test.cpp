#include "volume/ui/file_state_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "volume/ui/file_categories_dialog.h"

namespace zova {
namespace {

constexpr uint16_t kBase = 1055;
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint32_t kStatesMask = 0xF;
constexpr uint32_t kWithSignatures = 0xF8F;
constexpr uint32_t kVerified = 0xF | kCategoryVerification;

// A dialog that embeds the filter and hands it every command, as the
// recovery options dialog does.
class FilterHost : public Dialog {
 public:
  FilterHost() : Dialog(MakeRect(0, 0, 40, 6), TextPtr("Host"), 0) {
    filter = FileStateFilterCreate(this, MakeRect(1, 1, 38, 4), kBase);
    hookData = reinterpret_cast<uintptr_t>(this);
    DialogSetHook(this, [](Dialog* d, UiEvent& e) {
      auto* host = static_cast<FilterHost*>(d);
      if (e.kind == kEventCommand && FileStateFilterKey(*host->filter, d, e.code(), e.info())) UiEventClear(e, d);
    });
  }
  std::unique_ptr<FileStateFilter> filter;
};

class FileStateFilterTest : public DialogRunTest {
 protected:
  FileStateFilterTest() : host(new FilterHost) { GroupInsert(ScreenRoot(), host); }
  ~FileStateFilterTest() override { ViewDestroy(host); }

  FileStateFilter& F() { return *host->filter; }
  std::string Glyph(int32_t row, int32_t column) { return F().glyphTexts[row][column]; }
  // Routes what the controls posted.
  void Deliver() {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 100 && EventWait(&e, 0xFFFF, false, &none); ++guard, none = 0) UiRouteEvent(e);
  }
  // What the filter's commands do when the dialog's hook passes them.
  void Command(uint16_t command, uintptr_t info = 0) {
    UiEvent e;
    e.kind = kEventCommand;
    e.setTarget(host);
    e.word3 = command;
    e.word4 = info;
    host->OnEvent(e);
    Deliver();
  }
  uint32_t Checked() const { return ClusterGetValue(host->filter->group) & 0xFFFF; }
  uint32_t Grey() const { return ClusterGetValue(host->filter->group) >> 16; }

  FilterHost* host;
};

// The rows' marks and the columns' glyphs for a state set and mask.
TEST_F(FileStateFilterTest, RowsAndGlyphsFollowTheStates) {
  struct Case {
    const char* what;
    uint32_t states, mask;
    uint32_t checked, grey;
    const char* glyphs[3];  // row 0 column 0, row 0 column 1, row 2 column 0
  };
  const Case cases[] = {
      {"normal and found", 0x5, kStatesMask, 0x1, 0x0, {" . ", " f ", " - "}},
      {"normal only", 0x1, kStatesMask, 0x1, 0x1, {" . ", " - ", " - "}},
      {"one signature kind", 0x101, kWithSignatures, 0x5, 0x5, {" . ", " - ", "+.?"}},
      {"all signature kinds", 0xF80, kWithSignatures, 0x4, 0x0, {" - ", " - ", "+. "}},
      {"normal, only also found", kCategoryVerification | 0x1 | 0x10000, kVerified, 0x1, 0x1, {"+. ", " - ", " - "}},
  };
  for (const Case& c : cases) {
    FileStateFilterSetStates(F(), c.states, true);
    F().model.activeMask = 0;
    FileStateFilterSetMask(F(), c.mask);
    EXPECT_EQ(Checked(), c.checked) << c.what;
    EXPECT_EQ(Grey(), c.grey) << c.what;
    EXPECT_EQ(Glyph(0, 0), c.glyphs[0]) << c.what;
    EXPECT_EQ(Glyph(0, 1), c.glyphs[1]) << c.what;
    EXPECT_EQ(Glyph(2, 0), c.glyphs[2]) << c.what;
  }
  FileStateFilterSetMask(F(), 0x5);
  EXPECT_EQ(F().group->enabledMask, 0x1u) << "only the row the mask reaches";
  EXPECT_EQ(F().glyphs[1][0]->enabledMask, 0u);
  EXPECT_EQ(F().glyphs[0][1]->enabledMask, 1u);
}

TEST_F(FileStateFilterTest, GlyphsAndRowsToggleWithinTheMask) {
  FileStateFilterSetMask(F(), 0x7);
  FileStateFilterSetStates(F(), 0x1, false);
  Command(F().firstGlyphCommand + 1);  // row 0, column 1: found
  EXPECT_EQ(FileStateFilterStates(F()), 0x5u);
  EXPECT_EQ(Glyph(0, 1), " f ");
  Command(F().firstGlyphCommand + 3);  // row 1, column 1: found removed, outside the mask
  EXPECT_EQ(FileStateFilterStates(F()), 0x5u);
  // The group reports the row pressed; the row goes as a whole.
  F().group->lastToggled = 1;
  Command(kCmdValueChanged, PayloadInfo<kCmdValueChanged>(F().group));
  EXPECT_EQ(FileStateFilterStates(F()), 0x7u) << "removed, the part of the row the mask allows";
  F().group->lastToggled = 0;
  Command(kCmdValueChanged, PayloadInfo<kCmdValueChanged>(F().group));
  EXPECT_EQ(FileStateFilterStates(F()), 0x2u) << "a fully checked row goes off";
  EXPECT_EQ(Checked(), 0x2u);
}

// Loading a record makes its states the defaults; the data-loaded command
// clears the mask until the owner sets it, which shows the states again.
TEST_F(FileStateFilterTest, TheRecordBindsTheStates) {
  FileStateFilterSetMask(F(), kStatesMask);
  const uint32_t loaded = 0x3;
  DialogLoadData(host, &loaded);
  EXPECT_EQ(F().model.defaultStates, 0x3u);
  Command(kCmdDataLoaded);
  EXPECT_EQ(F().model.activeMask, 0u);
  FileStateFilterSetStates(F(), 0x8, true);
  EXPECT_EQ(Checked(), 0x3u) << "nothing shown while there is no mask";
  FileStateFilterSetMask(F(), kStatesMask);
  EXPECT_EQ(Checked(), 0x2u);
  EXPECT_EQ(Glyph(1, 1), " xf");
  uint32_t stored = 0;
  DialogStoreData(host, &stored);
  EXPECT_EQ(stored, 0x8u);
}

TEST_F(FileStateFilterTest, ADisabledFilterHidesItsControlsAndKeepsItsStates) {
  FileStateFilterSetMask(F(), kStatesMask);
  FileStateFilterEnable(F(), false);
  EXPECT_FALSE(F().group->state & kStateVisible);
  EXPECT_FALSE(F().glyphs[0][0]->state & kStateVisible);
  FileStateFilterSetStates(F(), 0x4, false);
  EXPECT_EQ(FileStateFilterStates(F()), 0x4u);
  EXPECT_EQ(Glyph(0, 1), " - ") << "not drawn while disabled";
  FileStateFilterEnable(F(), true);
  FileStateFilterSetStates(F(), 0x4, false);
  EXPECT_EQ(Glyph(0, 1), " f ");
}

int SeventhButtons(const std::vector<CategoryRow>& rows, TextArg seventh) {
  uint32_t selection = 0;
  auto* dialog = new CategoryDialog(rows, selection, seventh);
  int n = 0;
  for (int32_t i = 0; i < dialog->Count(); ++i)
    if (auto* b = dynamic_cast<Button*>(dialog->Subview(i)); b && b->command == kCmdCategoriesSeventh) ++n;
  ViewDestroy(dialog);
  return n;
}

// The detailed dialog through its keys: Space toggles the focused row, Enter
// closes with the choice; "Default" goes back to the default states.
TEST_F(FileStateFilterTest, TheDetailedDialogChoosesTheStates) {
  FileStateFilterSetMask(F(), kWithSignatures);
  FileStateFilterSetStates(F(), 0x1, false);
  // by FS; normal, found, removed, found removed; by signatures (Raw). No
  // row has the focus at first.
  for (int i = 0; i < 3; ++i) PostKey(kKeyDown);
  PostKey(kKeySpace, ' ');  // found
  for (int i = 0; i < 3; ++i) PostKey(kKeyDown);
  PostKey(kKeySpace, ' ');  // every signature kind
  PostKey(kKeyEnter);
  Command(kBase);
  EXPECT_EQ(FileStateFilterStates(F()), 0x5u | kCategorySignatures);
  uint32_t selection = 0;
  EXPECT_EQ(SeventhButtons(CategoryRows(0x1, kWithSignatures, false, selection), 0), 0)
      << "without the verification bit neither Advanced nor Default";

  FileStateFilterSetMask(F(), kVerified);
  FileStateFilterSetStates(F(), 0x5, true);
  FileStateFilterSetStates(F(), kCategoryVerification | 0x1 | 0x10000, false);
  bool offered = false;
  app.onIdle = [&](View* dialog) {
    auto* shown = static_cast<Dialog*>(dialog);
    for (int32_t i = 0; i < shown->Count(); ++i)
      if (auto* b = dynamic_cast<Button*>(shown->Subview(i)); b && b->command == kCmdCategoriesSeventh) {
        offered = true;
        PostClickOn(b);  // "Default"
      }
    PostKey(kKeyEnter);  // closes the simple view of the defaults
  };
  Command(kBase);
  EXPECT_TRUE(offered);
  EXPECT_EQ(FileStateFilterStates(F()), 0x555005u) << "normal and found, whatever the signatures said";
}

}  // namespace
}  // namespace zova
