/*
 * Runs a whole object editor window over a patterned image and checks undo, titles, search, the
 * frame line, the Goto dialog and the questions of read-only mode. Each test starts with the
 * cursor at byte 100. A dialog does not return until it is closed, so its keys are queued first,
 * or posted from the idle hook, and the call that opens it comes after. Message texts, the hiding
 * of changes and the question hook are global, so they are put back at the end of a test.
 */
#include "editor/ui/editor_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/utf.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "editor/editor_state.h"
#include "editor/search_params.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window_test_support.h"
#include "editor/ui/search_string.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

using test::PatternBytes;

// Only the two title marks have a text; any other id gives null.
const void* Texts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  switch (id) {
    case 1998: return "(Modified)";
    case 1999: return "(Hidden Changes)";
    default: return nullptr;
  }
}

std::string Utf8(const char16_t* text) {
  char out[1024];
  WideToUtf8(text, out, -1, 1023);
  return out;
}

class EditorWindowTest : public test::EditorDiskTest {
 protected:
  EditorWindowTest() {
    SetMessageTextCallback(Texts);
    const test::DeviceEditorWindow w = test::OpenDeviceEditorWindow(device(), WholeDevice());
    host = w.host;
    history = w.history;
    window = w.window;
    ObjectEditorWindowPlaceCursor(window, nullptr, 100, 0);
  }
  ~EditorWindowTest() override {
    // The window lies in the host and is not destroyed on its own. This comes first, while the
    // message texts are still in place.
    ViewDestroy(host);
    SetMessageTextCallback(nullptr);
    EditorHideChanges() = false;
  }
  EditorView* View() { return window->view; }
  int64_t CursorAt() { return EditorViewCursorFileOffset(View()); }
  void Type(char c) {
    UiEvent e = KeyEvent(0x1E00, uint8_t(c));
    View()->OnEvent(e);
  }
  void MoveTo(int64_t offset) {
    // The offset is split into sector and remainder: 1033 goes to block 2, offset 9.
    EditorViewSetPosition(View(), nullptr, kRowAtOffset, offset / 512, int32_t(offset % 512), MoveMode::kMinimal);
  }
  // The Goto dialog with the keys a test queued; the place it chose.
  bool Goto(int64_t& block, int32_t& offset) {
    // The dialog takes the place through references, so they are set to the cursor first. Its
    // result comes back in them, and the cursor itself does not move.
    block = View()->currentBlock.number;
    offset = View()->cursorOffset;
    return GotoOffsetRun(nullptr, *View()->dataRef, FileRefBytesInBlock(*View()->dataRef, 0), block, offset);
  }
  static void Field(const char* text) {
    PostKey(0x4F00);  // End
    // The number of Backspaces is fixed, since the queued keys cannot look at the field; it must
    // be at least as long as the text found there.
    for (int i = 0; i < 24; ++i) PostKey(0x0E00);
    PostText(text);
  }

  MultiPanelWindow* host;
  NavigationHistory* history;
  ObjectEditorWindow* window;
};

TEST_F(EditorWindowTest, UndoFirstShowsTheChangeElsewhereThenRevertsIt) {
  EditorViewSetEditMode(View(), nullptr, true);
  Type('Q');
  ASSERT_EQ(Shown(100, 1)[0], 'Q');
  // The cursor leaves the changed byte but stays in the same block, so it is the byte that counts
  // for undo, not the block.
  MoveTo(300);
  ObjectEditorWindowUndoRedo(window, nullptr, true);
  EXPECT_EQ(CursorAt(), 100) << "the cursor went to the change";
  EXPECT_EQ(Shown(100, 1)[0], 'Q') << "and nothing was undone yet";
  ObjectEditorWindowUndoRedo(window, nullptr, true);
  EXPECT_EQ(Shown(100, 1), PatternBytes(100, 1));
  ObjectEditorWindowUndoRedo(window, nullptr, false);
  EXPECT_EQ(Shown(100, 1)[0], 'Q') << "redone at the cursor at once";
}

TEST_F(EditorWindowTest, TheTitleMarksPendingAndHiddenChanges) {
  ObjectEditorWindowUpdateTitle(window);
  EXPECT_EQ(Utf8(window->storedTitle).find("(Modified)"), std::string::npos);
  EditorViewSetEditMode(View(), nullptr, true);
  Type('Q');
  ObjectEditorWindowUpdateTitle(window);
  EXPECT_NE(Utf8(window->storedTitle).find("(Modified)"), std::string::npos) << Utf8(window->storedTitle);
  char16_t shortForm[kEditorTitleUnits + 1];
  // The modified argument is false, so the star comes from the pending change itself.
  ObjectEditorTitleText(View(), false, true, kEditorTitleUnits, shortForm);
  EXPECT_EQ(Utf8(shortForm), "sectors.bin*");
  EditorViewToggleHideChanges(View(), nullptr);
  ObjectEditorWindowUpdateTitle(window);
  EXPECT_NE(Utf8(window->storedTitle).find("(Hidden Changes)"), std::string::npos) << Utf8(window->storedTitle);
}

TEST_F(EditorWindowTest, TheLongTitleOfARaidSetEndsWithItsStripe) {
  device().raidSet.members.resize(2);  // the title reads nothing of the members
  device().raidSet.type = RaidType::Stripe;
  // The stripe is counted in sectors: 128 * 512 bytes are 65536, which the title shows as 64K.
  device().raidSet.stripe = 128;
  ObjectEditorWindowUpdateTitle(window);
  const std::string striped = Utf8(window->storedTitle);
  char16_t shortForm[kEditorTitleUnits + 1];
  ObjectEditorTitleText(View(), false, true, kEditorTitleUnits, shortForm);
  // The set is emptied before the checks, so the device is a plain one again when the fixture is
  // taken down.
  device().raidSet.members.clear();
  EXPECT_EQ(striped.substr(striped.rfind(' ') + 1), "RAID-0/64K") << striped;
  EXPECT_EQ(Utf8(shortForm).find("/64K"), std::string::npos) << "not in the short form";
}

TEST_F(EditorWindowTest, SearchAgainWithoutAnEarlierSearchAsksForAString) {
  // The test depends on no search having been made earlier in the process.
  ASSERT_EQ(LastSearchFlags(), 0u);
  bool asked = false;
  // The leading :: is needed because the fixture's View() method hides the type of that name.
  app.onIdle = [&](::zova::View*) {
    asked |= FindRow(Screen(), "Search for String") >= 0;
    // The dialog would otherwise wait for input and HandleCommand would not return.
    PostKey(kKeyEsc);
  };
  window->HandleCommand(kCmdSearchAgain, 0);
  // The hook refers to the local variable asked and must be gone before the test function ends.
  app.onIdle = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_EQ(LastSearchFlags(), 0u);
}

TEST_F(EditorWindowTest, TheBottomFrameLineShowsTheCursorsSector) {
  EXPECT_EQ(window->cursorDevicePosition, 100);
  // 513 * 2 + 7 is 1033, or 2 * 512 + 9: hence sector 2 and offset 9 in the frame line.
  MoveTo(513 * 2 + 7);
  EXPECT_EQ(window->cursorDevicePosition, 1033);
  Pump();
  CanvasFlushAll();
  Point at;
  ViewMakeGlobal(window, Point{0, window->size.y - 1}, at);
  EXPECT_NE(Row(at.y).find("LBA: 0x00000002 = 2::0x0009=9"), std::string::npos) << Row(at.y);
}

TEST_F(EditorWindowTest, GotoLinksSectorOffsetAndTheOffsetFromStartEndAndCursor) {
  int64_t block = 0;
  int32_t offset = 0;
  Field("2");
  PostKey(kKeyTab);
  Field("3");
  PostKey(kKeyEnter);
  ASSERT_TRUE(Goto(block, offset));
  EXPECT_EQ(block, 2);
  EXPECT_EQ(offset, 3);
  // Two Tabs pass the sector and its offset and reach the offset of the whole object.
  PostKey(kKeyTab);
  PostKey(kKeyTab);
  Field("-1");
  PostKey(kKeyEnter);
  ASSERT_TRUE(Goto(block, offset));
  EXPECT_EQ(block * 512 + offset, kImageBytes - 1) << "from the end";
  for (int i = 0; i < 3; ++i) PostKey(kKeyTab);
  PostKey(kKeyDown);  // From Current: the cursor is at 100
  PostKey(kKeyShiftTab);
  // The cursor is at 100, so -101 would land at -1, before the object's start, and is refused.
  Field("-101");
  PostKey(kKeyEnter);  // refused: "Invalid input."
  PostKey(kKeyEnter);  // closes the box
  PostKey(kKeyEsc);
  EXPECT_FALSE(Goto(block, offset));
}

TEST_F(EditorWindowTest, GotoAddsAPlaceToTheHistoryUnlessItIsTheSame) {
  // Enter alone confirms the place the dialog opened with, which adds no entry to the one already
  // there.
  PostKey(kKeyEnter);  // the cursor's own place
  ObjectEditorWindowGoto(window, nullptr);
  EXPECT_EQ(history->count, 1);
  Field("5");
  PostKey(kKeyEnter);
  ObjectEditorWindowGoto(window, nullptr);
  EXPECT_EQ(history->count, 2);
  // Only the sector was typed, so the offset in it stays 100: 5 * 512 + 100 = 2660.
  EXPECT_EQ(CursorAt(), 5 * 512 + 100 % 512);
  EXPECT_TRUE(window->CanStep(false, false));
}

TEST_F(EditorWindowTest, TheBootRecordCommandWithoutARecordShowsTheNtfsLayout) {
  window->HandleCommand(kCmdModeBoot, 0);
  EXPECT_EQ(View()->viewMode, 11);
}

// The questions of the device layer, answered in turn (Cancel when none is left).
struct ReadOnlyAsks {
  static inline std::vector<std::pair<uint16_t, uint16_t>> asked;  // message, reason
  static inline std::deque<int32_t> answers;
  static int32_t Ask(DevQuestion& q) {
    asked.push_back({q.message, q.reason});
    // An unexpected question is answered instead of failing on an empty queue, and it still shows
    // up in asked.
    if (answers.empty()) return kAnswerCancel;
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  }
};

// In the global read-only mode edits on a disk without write permission ask
// first and name the mode: No leaves the view as it was, Yes gives virtual
// changes, and writing them says why it does not.
TEST_F(EditorWindowTest, ReadOnlyModeSaysWhyBeforeEditsAndWrites) {
  SetDevAskHook(ReadOnlyAsks::Ask);
  DevSettings().readOnly = true;
  device().descriptor.options = 0;
  // The lists are static and outlive a test, so they are reset before use.
  ReadOnlyAsks::asked.clear();
  // No is for the first attempt at edit mode and Yes for the second; the last Yes is at hand if
  // typing asks again.
  ReadOnlyAsks::answers = {kAnswerNo, kAnswerYes, kAnswerYes};
  EditorViewSetEditMode(View(), nullptr, true);
  EXPECT_FALSE(View()->editMode);
  EditorViewSetEditMode(View(), nullptr, true);
  EXPECT_TRUE(View()->editMode);
  Type('Q');
  EXPECT_EQ(Shown(100, 1)[0], 'Q');
  ASSERT_FALSE(ReadOnlyAsks::asked.empty());
  // This loop has to come before CheckWriteAllowed, whose question has the read-only mode as its
  // message and no reason.
  for (const auto& [message, reason] : ReadOnlyAsks::asked) {
    EXPECT_EQ(message, kMsgVirtualOnly);
    EXPECT_EQ(reason, kMsgReadOnlyMode);
  }
  EXPECT_FALSE(CheckWriteAllowed(&device()));
  EXPECT_EQ(ReadOnlyAsks::asked.back(), std::make_pair(kMsgReadOnlyMode, uint16_t(0)));
  DevSettings().readOnly = false;
  SetDevAskHook(nullptr);
}
}  // namespace
}  // namespace zova
