#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/input_box.h"
#include "ui/input_line.h"

namespace zova {
namespace {

class MessageBoxTest : public DialogRunTest {};

TEST_F(MessageBoxTest, StandardAnswersByKey) {
  struct Case {
    uint32_t flags;
    uint16_t key;
    uint16_t ch;
    int32_t answer;
  };
  const Case cases[] = {
      {0, kKeyEnter, 0, kCmdOk},          // an OK button is added
      {0, kKeyEsc, 0, kCmdCancel},
      {0x300, kKeyEnter, 0, kCmdYes},
      {0x300, kKeyEsc, 0, kCmdCancel},
      {0x310, kKeyEnter, 0, kCmdNo},      // the negative answer is the default
      {0x300, 0x3100, 'n', kCmdNo},        // the hot key of No
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    PostKey(c.key, c.ch);
    EXPECT_EQ(MsgBoxId(nullptr, TextPtr("Something happened."), c.flags), c.answer);
    Drain();
  }
}

TEST_F(MessageBoxTest, TheRepeatFlagShowsTheBoxAgainAfterCancel) {
  int shown = 0;
  MsgBoxRequest request;
  request.message = TextPtr("Insert the disk.");
  request.flags = kDlgOk | kDlgCancel | kDlgRepeatOnCancel;
  request.hook = [](Dialog*, UiEvent& e, ItemRecord* items) {
    if (e.kind == kEventCommand && e.code() == kCmdDataLoaded) ++*reinterpret_cast<int*>(items[0].hookData);
  };
  request.hookData = reinterpret_cast<uintptr_t>(&shown);
  PostKey(kKeyEsc);
  PostKey(kKeyEsc);
  PostKey(kKeyEnter);
  EXPECT_EQ(MsgBoxRun(nullptr, request, nullptr), kCmdOk);
  EXPECT_EQ(shown, 3);
}

TEST_F(MessageBoxTest, AButtonColumnAnswersWithThePositionByMouseOrKey) {
  for (bool click : {true, false}) {
    SCOPED_TRACE(click);
    MsgBoxRequest request;
    request.message = TextPtr("Which copy?");
    request.choiceKind = kChoiceButtonColumn;
    request.choices = TextPtr("&First\0&Second\0&Third\0");
    request.flags = kDlgButtonColumn | kDlgCancel;
    int32_t value = -1;
    if (click) {
      // The second of the three buttons, where the open box shows it.
      app.onIdle = [](View* caller) {
        std::vector<Button*> column;
        for (int32_t i = caller->Count() - 1; i >= 0; --i)
          if (auto* b = dynamic_cast<Button*>(caller->Subview(i)); b && b->command >= kItemCommandBase)
            column.push_back(b);
        if (column.size() == 3) PostClickOn(column[1]);
      };
    } else {
      PostKey(0x1F08, 's');  // Alt+S
    }
    EXPECT_EQ(MsgBoxRun(nullptr, request, &value), kCmdOk);
    EXPECT_EQ(value, 1);
    Drain();
  }
}

TEST_F(MessageBoxTest, AnArgumentAndAClusterBindTheChosenValueBack) {
  MsgBoxRequest request;
  request.message = TextPtr("Found a volume in");
  request.argument = TextPtr("C:\\IMAGES\\DISK.IMG");
  request.choices = TextPtr("Open it\0Skip it\0");
  request.flags = kDlgOk | kDlgCancel;
  int32_t value = 0;
  std::u16string argumentShown;
  app.onIdle = [&](View* caller) {
    for (int32_t i = 0; i < caller->Count(); ++i) {
      View* v = caller->Subview(i);
      if (auto* line = dynamic_cast<InputLine*>(v); line && line->buffer)
        argumentShown.assign(static_cast<const char*>(line->buffer),
                             static_cast<const char*>(line->buffer) + line->length);
      if (dynamic_cast<Cluster*>(v)) {
        Point second;
        ViewMakeGlobal(v, Point{1, 1}, second);  // the second entry
        PostClick(second.x, second.y);
      }
    }
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(MsgBoxRun(nullptr, request, &value), kCmdOk);
  EXPECT_EQ(argumentShown, u"C:\\IMAGES\\DISK.IMG");
  EXPECT_EQ(value, 1);
}

TEST_F(MessageBoxTest, AnArgumentLongerThanTheDrawingLimitIsKeptWhole) {
  const std::string line(600, 'w');
  const std::u16string wideLine(600, u'w');
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    MsgBoxRequest request;
    request.message = TextPtr("Not a definition line:");
    request.argument = wide ? TextPtr(wideLine.c_str()) : TextPtr(line.c_str());
    request.flags = kDlgOk | (wide ? kDlgArgumentWide : 0);
    int32_t shownLength = 0;
    app.onIdle = [&](View* caller) {
      for (int32_t i = 0; i < caller->Count(); ++i)
        if (auto* field = dynamic_cast<InputLine*>(caller->Subview(i)); field && field->buffer)
          shownLength = field->length;
      PostKey(kKeyEnter);
    };
    EXPECT_EQ(MsgBoxRun(nullptr, request, nullptr), kCmdOk);
    EXPECT_EQ(shownLength, 600);
    Drain();
  }
}

TEST_F(MessageBoxTest, SixteenBitFlagsWidenToDialogFlags) {
  EXPECT_EQ(DialogFlagsFrom16(0x1311), 0x10311u);
  EXPECT_EQ(DialogFlagsFrom16(0x2C00), 0x20C00u);
  EXPECT_EQ(DialogFlagsFrom16(0x00EE), 0x0000u);
}

TEST_F(MessageBoxTest, NumberBoxKeepsDecimalAndHexEqualAndCancelLeavesTheValue) {
  struct Case {
    const char* name;
    bool inHex;
    const char* typed;
    uint16_t ending;
    bool confirmed;
    uint64_t value;
  };
  const Case cases[] = {
      {"decimal", false, "255", kKeyEnter, true, 255},
      {"hex", true, "1A", kKeyEnter, true, 26},
      {"cancel", false, "99", kKeyEsc, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t value = 5;
    std::string other;
    app.onIdle = [&](View* caller) {
      std::vector<InputLine*> lines;
      for (int32_t i = caller->Count() - 1; i >= 0; --i)
        if (auto* line = dynamic_cast<InputLine*>(caller->Subview(i))) lines.push_back(line);
      if (lines.size() != 2) return;
      const InputLine* shown = c.inHex ? lines[0] : lines[1];
      other.assign(static_cast<const char*>(shown->buffer), size_t(shown->length));
      PostKey(c.ending);
    };
    if (c.inHex) PostKey(kKeyTab);
    PostText(c.typed);
    EXPECT_EQ(InputNumberDialogPlain(nullptr, TextPtr("Go to sector"), TextPtr("Sector:"), &value), c.confirmed);
    EXPECT_EQ(value, c.value);
    if (c.confirmed) {
      EXPECT_EQ(other, c.inHex ? "26" : "FF");
    }
    Drain();
  }
}

TEST_F(MessageBoxTest, ChoiceBoxes) {
  // A column of three buttons: the third answers 1 with the value 2.
  int32_t value = -1;
  PostKey(0x0300, '2');  // the running number of the third button (they count from 0)
  EXPECT_EQ(MsgBoxChoice(nullptr, 0, TextPtr("Pick one"), 0, 0, kDlgButtonColumn | kDlgCancel, 0,
                         TextPtr("Alpha\0Beta\0Gamma\0"), 0, 0, 0, 0, &value),
            kCmdOk);
  EXPECT_EQ(value, 2);
  Drain();
  // Options with no radio button chosen start on OK.
  value = -1;
  PostKey(kKeyEnter);
  EXPECT_EQ(MsgBoxOptions(nullptr, 0, TextPtr("How?"), 0, 0, 0, 0, TextPtr("Auto detect\0Continue\0"), 0, 0, 0, 0,
                          &value),
            kCmdOk);
  Drain();
  // A check box question of kind 3 without buttons gets Cancel beside OK.
  int32_t checks = 0;
  PostKey(kKeyEsc);
  EXPECT_EQ(MsgBoxCheck(nullptr, TextPtr("Read error."), nullptr, 3, TextPtr("Ignore all\0"), 0, 0, &checks),
            kCmdCancel);
}

}  // namespace
}  // namespace zova
