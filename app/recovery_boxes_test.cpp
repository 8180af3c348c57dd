// The recovery's decision boxes as a user reads them: raised by the engine,
// drawn by the real dialogs in the built-in English language, and each
// line's text, its number and the buttons read off the screen.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "base/msgtext.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_run.h"
#include "recovery/ui/recover_dialog.h"
#include "recovery/ui/recovery_ui.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

// Sets up one run over the file D:\docs\report.txt with a freshly reset event policy. The tests
// raise boxes on that run and judge only the captured screen text.
class RecoveryBoxesTest : public DialogRunTest {
 protected:
  RecoveryBoxesTest() {
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    LoadBuiltinLanguage();
    InstallRecoveryUi();
    RecoveryEventPolicyReset(policy);
    run.eventPolicy = &policy;
    run.wide.root = u"D:\\";
    run.wide.rel = u"docs\\";
    // Eleven units are the ten characters of "report.txt" and the terminating zero.
    std::char_traits<char16_t>::copy(run.entry.name, u"report.txt", 11);
  }
  ~RecoveryBoxesTest() override {
    RemoveRecoveryUi();
    ReleaseLanguages();
    SetMessageTextCallback(nullptr);
  }

  // The screen while the box raised by ask waits; Enter then takes its
  // preselected line.
  std::vector<std::string> ShownBy(const std::function<void()>& ask) {
    // The idle handler runs while the box waits for input. It copies the screen before it posts
    // Enter, because the key closes the box and its text would be gone.
    std::vector<std::string> shown;
    app.onIdle = [&](View*) {
      shown = Screen();
      PostKey(kKeyEnter);
    };
    ask();
    Drain();
    return shown;
  }

  // The place spells out the same path that the fixture's root, relative folder and entry name
  // make up together.
  void Ask(uint16_t message, PromptKind kind) {
    OutputQuestion q;
    q.message = message;
    q.kind = kind;
    q.place = u"D:\\docs\\report.txt";
    RecoverAskOutput(run, q);
  }

  // Declared before the run, which points to it, so that the policy is destroyed after the run.
  RecoveryEventPolicy policy;
  RecoveryRun run;
};

// A row holding the line's whole text and, after a gap, its number.
bool ShowsNumberedLine(const std::vector<std::string>& rows, const std::string& text, int number) {
  const std::string digits = std::to_string(number);
  for (const std::string& row : rows) {
    // One line's text can begin another's: looking for "Skip" in a row with "Skip all" finds a
    // letter after the gap instead of the number, so the search moves on to the next occurrence.
    for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) {
      const size_t gap = at + text.size();
      const size_t next = row.find_first_not_of(' ', gap);
      // At least one blank must separate the text from its number, and the digits must follow the
      // blanks directly.
      if (next == gap || next == std::string::npos || row.compare(next, digits.size(), digits) != 0) continue;
      const size_t after = next + digits.size();
      // The number has to end here, so 1 is not found in 12. The cast keeps characters above 127,
      // such as frame glyphs, from reaching isdigit as negative values.
      if (after == row.size() || !std::isdigit(uint8_t(row[after]))) return true;
    }
  }
  return false;
}

// Joins the rows so that a failed check prints the whole screen.
std::string Text(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  return all;
}

TEST_F(RecoveryBoxesTest, EveryLineOfEveryBoxIsReadableWithItsNumberAndTheBoxOffersOkAndAction) {
  struct Case {
    const char* title;
    std::function<void()> ask;
    std::vector<std::string> lines;
    bool actionButton;
  };
  // Lines are numbered from 0 in the order listed, so "Retry" is 0 and "Skip all" is 7. The
  // directory list differs only at 2 and 3, where merging takes the place of splitting.
  const std::vector<std::string> fileLines = {"Retry",          "Change destination/options",
                                              "Split the file", "Split all files",
                                              "Rename",         "Auto rename all",
                                              "Skip",           "Skip all"};
  const std::vector<std::string> dirLines = {"Retry", "Change destination/options", "Merge", "Merge all", "Rename",
                                             "Auto rename all", "Skip", "Skip all"};
  // All cases use the fixture's one run and policy in this order, so whatever an answer leaves
  // there is still present for the next box. The two read errors differ only in the last argument:
  // -1 raises the opening box with three lines, 0 the reading box with seven.
  const Case cases[] = {
      {"Error opening", [&] { RecoverReadErrorEvent(run, 0, 0, kFsIoError, -1); }, {"Retry", "Skip", "Skip all"},
       true},
      {"Error reading",
       [&] { RecoverReadErrorEvent(run, 0, 0, kFsIoError, 0); },
       {"Retry", "Ignore the file errors", "Ignore all errors", "Ignore all, set attr. \"hidden\"", "Move all to $Bad",
        "Skip", "Skip all"},
       true},
      {"Could not create directory",
       [&] { Ask(kMsgCouldNotCreateDirectory, PromptKind::kDirCannotCreate); }, dirLines, true},
      {"Directory exists already",
       [&] { Ask(kMsgDirectoryExists, PromptKind::kDirExists); }, dirLines, true},
      {"Could not write",
       [&] { Ask(kMsgCouldNotWrite, PromptKind::kWriteFailed); }, fileLines, true},
      {"Choose the action.",
       [&] { RecoveryActionMenu(run, ActionMenuRequest{}); },
       {"Abort recovery", "Abort the directory recovery", "Skip the file only", "Event Handler...",
        "Device I/O parameters...", "Change destination/options"},
       false},
      {"Long names are not supported",
       [&] {
         const uint16_t lines[] = {kMsgSubstituteRecommended, kMsgNoSubstitution};
         int32_t chosen = 0;
         RecoveryOptionsBox(kMsgLongNamesUnsupported, lines, 2, chosen);
       },
       {"Substitute names (recommended)", "Continue without name substitution"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::vector<std::string> rows = ShownBy(c.ask);
    // Stops at a missing title, since checking the lines of a box that never came up would only
    // add noise.
    ASSERT_GE(FindRow(rows, c.title), 0) << Text(rows);
    for (size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_TRUE(ShowsNumberedLine(rows, c.lines[k], int(k))) << c.lines[k] << "\n" << Text(rows);
    const int buttons = FindRow(rows, "OK");
    ASSERT_GE(buttons, 0) << Text(rows);
    EXPECT_EQ(rows[size_t(buttons)].find("Yes"), std::string::npos) << Text(rows);
    // Compared as two booleans, so an "Action..." button that appears where none is expected fails
    // as well.
    EXPECT_EQ(rows[size_t(buttons)].find("Action...") != std::string::npos, c.actionButton) << Text(rows);
  }
}

// The Recover dialog in the built-in English texts fits the 80-column
// screen: both side borders of its frame are on every row it covers.
TEST_F(RecoveryBoxesTest, TheRecoverDialogFitsTheScreen) {
  RecoveryOptions o;
  o.sourceSet = 1;
  o.selection = 0x01;
  o.present = 0x0F;
  o.sourceEntry.attributes = 0x20;
  o.sourceEntry.size = 10;
  o.calcInAdvance = 1;
  RecoveryRun recover;
  recover.options = &o;
  std::u16string destination = u"U:\\out";
  std::vector<std::string> shown;
  // Single cells are kept beside the row strings because the border check below compares by
  // column.
  std::vector<std::vector<int>> cells(25, std::vector<int>(80));
  app.onIdle = [&](View*) {
    shown = Screen();
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) cells[size_t(y)][size_t(x)] = Char(x, y);
    PostKey(kKeyEsc, 0x1B);
  };
  RecoverDialogRun(recover, destination);
  Drain();
  const int title = FindRow(shown, " Recover ");
  ASSERT_GE(title, 0);
  // The first and last non-blank cells of the title row give the columns of the frame's sides.
  // This relies on the screen beside the dialog being blank.
  int left = -1, right = -1;
  for (int x = 0; x < 80; ++x)
    if (cells[size_t(title)][size_t(x)] != ' ') {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_LT(left, right);
  const int buttons = FindRow(shown, "Cancel");
  ASSERT_GT(buttons, title);
  // Starts below the title row, where the two corners differ. Further down both sides carry the
  // same glyph, so text running over the right border shows up as a mismatch.
  for (int y = title + 1; y <= buttons; ++y)
    EXPECT_EQ(cells[size_t(y)][size_t(right)], cells[size_t(y)][size_t(left)]) << "the right border on row " << y << ": " << shown[size_t(y)];
}

}  // namespace
}  // namespace zova
