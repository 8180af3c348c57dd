/*
 * Drives a hexadecimal field with synthetic key events and checks its bytes, caret, scrolling and
 * cursor. The fixture puts a one-row field under an owner that logs the commands it receives, so
 * change notifications can be counted. Keys go straight to the field's event handler; the screen
 * is pumped only where drawn text is compared.
 */
#include "ui/hex_input.h"

#include <string>
#include <vector>

#include "ui/input_line.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

class HexInputTest : public UiTest {
 protected:
  HexInputTest() {
    owner = new Probe("owner", MakeRect(0, 0, 40, 10), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
    hex = new HexInput(MakeRect(0, 0, 12, 1), 6);  // four bytes in sight
    GroupAdd(owner, hex);
    // Gaining focus selects all, so the first digit typed goes through the replace path, here on
    // an empty field.
    ViewFocusFront(hex);
  }
  void Type(const char* keys) {
    for (const char* p = keys; *p; ++p) {
      // The same key word serves for each character: its modifier bits are clear, and the field
      // takes the digit from the character.
      UiEvent e = KeyEvent(0x1E00, uint8_t(*p));
      hex->OnEvent(e);
    }
  }
  void Key(uint16_t key) {
    UiEvent e = KeyEvent(key);
    hex->OnEvent(e);
  }
  std::vector<uint8_t> Bytes() { return {hex->buffer, hex->buffer + hex->length}; }
  int Notes() {
    int n = 0;
    for (const Seen& s : log) n += s.code == kCmdTextChanged;
    return n;
  }
  std::vector<Seen> log;
  Probe* owner;
  HexInput* hex;
};

TEST_F(HexInputTest, PairsOfDigitsMakeBytesAndTheCaretMovesOn) {
  Type("05");
  EXPECT_EQ(Bytes(), std::vector<uint8_t>{0x05});
  EXPECT_EQ(hex->caret, 1);
  Type("ab");
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0x05, 0xAB}));
  EXPECT_EQ(hex->caret, 2);
  // One notification per digit, as a half-finished byte already changes the data.
  EXPECT_EQ(Notes(), 4);
  Key(0x4700);  // Home, then a digit on an existing byte inserts one
  Type("F");
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0xF0, 0x05, 0xAB}));
  Type("1");
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0xF1, 0x05, 0xAB}));
  EXPECT_EQ(hex->caret, 1);
  // The caret is on byte 1 after the insertion, so Del takes 05h, and Backspace then takes F1h
  // before the caret.
  Key(0x5300);  // Del
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0xF1, 0xAB}));
  Key(0x0E00);  // Backspace
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0xAB}));
  EXPECT_EQ(hex->caret, 0);
  UiEvent other = KeyEvent(0x1E00, 'g');
  hex->OnEvent(other);
  EXPECT_EQ(other.kind, kEventKeyDown);  // not a digit: left for the dialog
}

TEST_F(HexInputTest, AFullFieldKeepsItsCapacityAndScrollsToTheCaret) {
  Type("00112233445566778899");
  // On the last byte the caret stays: later digits replace its low nibble.
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x59}));
  EXPECT_EQ(hex->caret, 5);
  // Four bytes fit, so caret 5 needs the window to begin at 5 - 4 + 1 = 2.
  EXPECT_EQ(hex->firstByte, 2);
  EXPECT_EQ(hex->cursor.x, 3 * 3 + 1);
  Pump();
  EXPECT_EQ(Row(0, 0, 12), "22 33 44 59 ");
  Key(0x4700);
  EXPECT_EQ(hex->firstByte, 0);
  EXPECT_EQ(hex->cursor.x, 0);
}

TEST_F(HexInputTest, FocusSelectsAllAndTypingReplacesIt) {
  uint8_t data[8] = {1, 2, 3};
  HexInputRecord r{3, data};
  hex->SetData(&r);
  auto* other = new HexInput(MakeRect(0, 5, 12, 6), 4);
  GroupAdd(owner, other);
  // SetData cleared the selection; moving the focus away and back is what sets it again.
  ViewFocusFront(other);
  ViewFocusFront(hex);
  EXPECT_TRUE(hex->selectAll);
  Type("7e");
  EXPECT_EQ(Bytes(), std::vector<uint8_t>{0x7E});
  uint8_t out[8] = {};
  HexInputRecord back{0, out};
  hex->GetData(&back);
  EXPECT_EQ(back.length, 1u);
  EXPECT_EQ(out[0], 0x7E);
  // GetData fills the caller's memory and leaves the pointer in the record as it was.
  EXPECT_EQ(back.data, out);
  EXPECT_FALSE(hex->modified);
}

TEST_F(HexInputTest, UpAndDownMoveByARowOnlyInATallField) {
  auto* tall = new HexInput(MakeRect(0, 2, 9, 5), 12);  // three bytes a row, three rows
  GroupAdd(owner, tall);
  ViewFocusFront(tall);
  for (const char* p = "000102030405060708"; *p; ++p) {
    UiEvent e = KeyEvent(0x1E00, uint8_t(*p));
    tall->OnEvent(e);
  }
  UiEvent up = KeyEvent(kKeyUp);
  tall->OnEvent(up);
  // Nine bytes leave the caret at 9, and Up takes off one row of three.
  EXPECT_EQ(tall->caret, 6);
  EXPECT_EQ(tall->firstByte, 3);  // scrolled by a whole row to show the caret after the data
  EXPECT_EQ(tall->cursor, (Point{0, 1}));
  Pump();
  EXPECT_EQ(Row(2, 0, 9), "03 04 05 ");
  EXPECT_EQ(Row(3, 0, 9), "06 07 08 ");
  UiEvent singleUp = KeyEvent(kKeyUp);
  hex->OnEvent(singleUp);
  // The event kept its kind because the one-row field did not consume Up.
  EXPECT_EQ(singleUp.kind, kEventKeyDown);
}

}  // namespace
}  // namespace zova
