/*
 * Runs the string search through the window's command handler on an NTFS image and checks the
 * cursor, the remembered search and the history afterwards. Keys are queued before the command or
 * posted from the idle callback, because HandleCommand does not return until the dialogs are
 * closed. The search parameters, flags and clipboard are shared by the whole process, so the
 * fixture resets them when a test ends.
 */
#include "editor/ui/search_string.h"

#include <gtest/gtest.h>

#include "editor/edit_buffer.h"
#include "editor/search_params.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/editor_window_test_support.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

constexpr int64_t kRecord71At = 16384 + 71 * 1024;
// Record 71 starts at 16384 + 72704 = 89088, so this match lies 524 bytes into it, past the
// record's first 512 bytes.
constexpr int64_t kMakeFixturesAt = 89612;

class SearchStringTest : public test::FixtureImage, public test::EditorDeviceTest {
 protected:
  SearchStringTest() : FixtureImage("local/ntfs.img.xz"), EditorDeviceTest(MachineOptions()) {
    const test::DeviceEditorWindow w = test::OpenDeviceEditorWindow(device(), WholeDevice());
    host = w.host;
    window = w.window;
    MoveTo(kRecord71At);
  }
  ~SearchStringTest() override {
    ViewDestroy(host);
    SearchParamsGet() = SearchParams{};
    // Forward and from the cursor are set explicitly after the reset, so a following test starts
    // with that direction and scope.
    SearchParamsGet().pattern.forward = SearchParamsGet().pattern.fromCursor = true;
    LastSearchFlags() = 0;
    EditorClipboardBlock() = EditorClipboard{};
  }
  int64_t CursorAt() { return EditorViewCursorFileOffset(window->view); }
  void MoveTo(int64_t offset) {
    // Splits the offset into 512-byte blocks: 89088 becomes block 174 with remainder 0.
    EditorViewSetPosition(window->view, nullptr, kRowAtOffset, offset / 512, int32_t(offset % 512), MoveMode::kMinimal);
  }

  MultiPanelWindow* host;
  ObjectEditorWindow* window;
};

TEST_F(SearchStringTest, TheTypedTextIsFoundAndSearchAgainGoesOn) {
  PostText("make-fixtures.sh");
  PostKey(kKeyEnter);
  window->HandleCommand(kCmdSearchString, 0);
  EXPECT_EQ(CursorAt(), kMakeFixturesAt);
  EXPECT_TRUE(LastSearchFlags() & kLastSearchString);
  ASSERT_EQ(SearchParamsGet().history.size(), 1u);
  EXPECT_EQ(SearchParamsGet().pattern.length, 16) << "the hex field followed the text";

  // The repeated search opens no dialog, so the only key needed is the one that closes the message
  // box.
  app.onIdle = [](View*) { PostKey(kKeyEnter); };  // "String not found."
  window->HandleCommand(kCmdSearchAgain, 0);
  EXPECT_EQ(CursorAt(), kMakeFixturesAt) << "no other copy: the cursor stays";
}

// At 80x25 the whole dialog is on the screen with every label and box,
// while its text field still takes 80 characters.
TEST_F(SearchStringTest, TheDialogFitsTheScreenAndTheTextTakesEightyCharacters) {
  std::vector<std::string> seen;
  int32_t left = -1, right = 0, idles = 0;
  app.onIdle = [&](View* caller) {
    // The first idle call comes with the dialog open and types the pattern; later calls belong to
    // the message box and just close it.
    if (idles++ > 0) {
      PostKey(kKeyEnter);  // "String not found."
      return;
    }
    seen = Screen();
    Point at;
    ViewMakeGlobal(caller, Point{0, 0}, at);
    left = at.x;
    right = at.x + caller->size.x;
    // One character more than the field takes, so that the length of 80 expected below proves the
    // limit.
    PostText(std::string(81, 'q').c_str());
    PostKey(kKeyEnter);
  };
  window->HandleCommand(kCmdSearchString, 0);
  app.onIdle = nullptr;
  EXPECT_GE(left, 0);
  EXPECT_LE(right, 80);
  for (const char* text : {"ASCII:", "Hex:", "Case sensitive", "Unicode", "Seek for end of repetitions",
                           "Backward", "Entire object"})
    EXPECT_GE(FindRow(seen, text), 0) << text;
  EXPECT_EQ(SearchParamsGet().pattern.length, 80);
}

TEST_F(SearchStringTest, ACopiedBlockIsOfferedInTheHexField) {
  EditorClipboard& c = EditorClipboardBlock();
  const std::vector<uint8_t> bytes = Shown(kMakeFixturesAt, 16);
  c.data = bytes;
  ++c.generation;
  // Starts well before the match, so finding it shows that the copied bytes were really searched
  // for.
  MoveTo(0);
  PostKey(kKeyEnter);
  window->HandleCommand(kCmdSearchString, 0);
  EXPECT_EQ(CursorAt(), kMakeFixturesAt);
  EXPECT_TRUE(SearchParamsGet().pattern.hexFocus);
}

TEST_F(SearchStringTest, AnEmptyPatternBringsTheDialogBackAndEscLeavesIt) {
  PostKey(kKeyEnter);  // nothing typed: shown again
  PostKey(kKeyEsc);
  window->HandleCommand(kCmdSearchString, 0);
  // After Esc nothing has been searched or remembered: the flag and the history entry are both set
  // after a usable pattern is confirmed.
  EXPECT_EQ(CursorAt(), kRecord71At);
  EXPECT_EQ(LastSearchFlags(), 0u);
  EXPECT_TRUE(SearchParamsGet().history.empty());
}

}  // namespace
}  // namespace zova
