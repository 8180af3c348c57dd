/*
 * Drives the keyboard code through a simulated machine and checks the events that come out. One
 * group types terminal sequences that arrive through the BIOS; the other installs the interrupt
 * handler and also feeds it raw scan codes. The remaining tests cover hot-key matching and the
 * search from a character back to its key. Several expectations depend on the order of setup
 * calls, above all that the handler mode is set before the handler is installed.
 */
#include "base/keyboard.h"

#include <gtest/gtest.h>

#include "base/bios_ticks.h"
#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/console_test_machine.h"
#include "base/keyboard_state.h"
#include "host/bios_data.h"

namespace zova {
namespace {

// Google Test builds the fixture anew for each test, so each one gets its own machine.
class KeyboardTest : public ::testing::Test {
 protected:
  ConsoleTestMachine m;
};

// The expected character is checked on the key-down event; the release is checked for its key
// word.
struct KeyCase {
  const char* name;
  const char* typed;  // as the terminal sends it
  uint16_t keyWord;
  uint8_t ch;
};

// Through the BIOS (enhanced int 16h): each key comes with its release.
TEST_F(KeyboardTest, TypedKeysArriveAsKeyWordsThroughTheBios) {
  // The cases cover the separate paths of the BIOS decoding. Ctrl+F5 arrives as combined code 62h
  // and must come back as 3Fh with Ctrl, Ctrl+A keeps the control character 01h, and Alt+X gets
  // its 'x' from the layout table.
  const KeyCase cases[] = {
      {"letter", "a", 0x1E00, 'a'},
      {"shifted letter", "A", 0x1E03, 'A'},
      {"digit", "7", 0x0800, '7'},
      {"Enter", "\r", 0x1C00, 0x0D},
      {"Esc", "\x1b", 0x0100, 0x1B},
      {"F1", "\x1bOP", 0x3B00, 0},
      {"Shift+F1", "\x1b[1;2P", 0x3B03, 0},
      {"F12", "\x1b[24~", 0x5800, 0},
      {"Ctrl+F5", "\x1b[15;5~", 0x3F04, 0},
      {"Up", "\x1b[A", 0x4800, 0},
      {"Ctrl+Up", "\x1b[1;5A", 0x4804, 0},
      {"Alt+Left", "\x1b[1;3D", 0x4B08, 0},
      {"Ctrl+Del", "\x1b[3;5~", 0x5304, 0},
      {"Ctrl+A", "\x01", 0x1E04, 0x01},
      {"Alt+X", "\x1bx", 0x2D08, 'x'},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    m.hw().pushTerminalBytes(c.typed);
    const std::vector<UiEvent> events = TakeKeyEvents();
    // Must stop the test on a mismatch, since both elements are indexed below.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kEventKeyDown);
    EXPECT_EQ(events[0].keyWord(), c.keyWord);
    EXPECT_EQ(events[0].character(), c.ch);
    EXPECT_EQ(events[1].kind, kEventKeyUp);
    EXPECT_EQ(events[1].keyWord(), c.keyWord);
  }
}

TEST_F(KeyboardTest, PeekingLeavesTheKeyAndTheShiftFlagsFollowTheKeyRead) {
  // Caps Lock is set beforehand so that the checks show the lock and the Shift bit side by side in
  // the flags.
  m.mem().write8(kBdaKeyboardFlags, kShiftCapsLock);
  m.hw().pushTerminalBytes("A");
  UiEvent e;
  // This peek already moves the key from the BIOS into the ring, together with its release; the
  // two events taken below come from there.
  KbdGetKeyEvent(&e, false);
  EXPECT_EQ(e.keyWord(), 0x1E03);
  EXPECT_EQ(BiosKeyboardFlags(), kShiftCapsLock | kShiftLeft);
  EXPECT_EQ(KbdShiftByte, kShiftCapsLock | kShiftLeft);
  const std::vector<UiEvent> events = TakeKeyEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, kEventKeyDown);
  EXPECT_EQ(events[0].keyWord(), 0x1E03);
  EXPECT_EQ(events[1].kind, kEventKeyUp);

  m.hw().pushTerminalBytes("b");
  KbdGetKeyEvent(&e, true);
  EXPECT_EQ(e.keyWord(), 0x3000);
  EXPECT_EQ(BiosKeyboardFlags(), kShiftCapsLock);  // modifiers released, the lock stays
}

// F12 is typed first, and the first event must nevertheless be Up.
TEST_F(KeyboardTest, ClassicFunctionsSkipKeysTheyDoNotKnow) {
  KeyboardHandlerMode = kKbdModeClassic;
  m.hw().pushTerminalBytes("\x1b[24~\x1b[A");
  UiEvent e;
  KbdGetKeyEvent(&e, true);
  EXPECT_EQ(e.keyWord(), 0x4800);  // F12 is an enhanced key; grey Up reads as 4800h
  EXPECT_EQ(e.character(), 0);
}

// Sets the mode before installing, because KbdHandlerInstall returns at once in the other modes.
class OwnHandlerTest : public KeyboardTest {
 protected:
  OwnHandlerTest() {
    KeyboardHandlerMode = kKbdModeOwnHandler;
    KbdHandlerInstall();
  }
};

TEST_F(OwnHandlerTest, TypedKeysComeAsScanCodesWithReleases) {
  // Without the handler the keys would come through the BIOS, and the counts below would mean
  // nothing.
  ASSERT_TRUE(KbdHandlerInstalled());
  m.hw().pushTerminalBytes("A");
  std::vector<UiEvent> events = TakeKeyEvents();
  // Shift's make is not queued; its release is.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, kEventKeyDown);
  EXPECT_EQ(events[0].keyWord(), 0x1E03);
  EXPECT_EQ(events[0].character(), 'A');
  EXPECT_EQ(events[1].kind, kEventKeyUp);
  EXPECT_EQ(events[1].keyWord(), 0x1E03);
  // The release of Shift is queued after its bit was cleared, so its key word has no modifier.
  EXPECT_EQ(events[2].keyWord(), 0x2A00);

  // Releases marked 8000h; no event for the E0h prefixes or the keyboard's
  // replies to the LED commands.
  struct Case {
    const char* name;
    const char* typed;
    std::vector<uint16_t> words;
  } cases[] = {
      {"Ctrl+Up", "\x1b[1;5A", {0x1D04, 0x4804, 0xC804, 0x9D00}},
      {"Alt+F1", "\x1b[1;3P", {0x3808, 0x3B08, 0xBB08, 0xB800}},
      {"F10", "\x1b[21~", {0x4400, 0xC400}},
      {"Ctrl+C", "\x03", {0x1D04, 0x2E04, 0xAE04, 0x9D00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.hw().pushTerminalBytes(c.typed);
    std::vector<uint16_t> words;
    // A scan code without its break bit is at most 7Fh, so the top bit of the key word is free to
    // mark a release: 4804h becomes C804h.
    for (const UiEvent& e : TakeKeyEvents()) words.push_back(uint16_t(e.keyWord() | (e.kind == kEventKeyUp ? 0x8000 : 0)));
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(OwnHandlerTest, ShiftAndLockStateFollowTheScanCodes) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    uint16_t keyWord;  // of the last key-down event
    uint8_t ch;
  };
  // In the first case Caps Lock and Shift cancel out for the character, yet the key word still
  // shows Shift. In the second the layout stays switched after Ctrl and Shift are released, so key
  // 1Eh types ф, E4h in code page 866. The last two send the same scan code 48h and differ in the
  // E0h prefix.
  const Case cases[] = {
      {"Caps Lock with Shift gives lower case", {0x3A, 0xBA, 0x2A, 0x1E, 0x9E, 0xAA}, 0x1E03, 'a'},
      {"Ctrl+Shift selects the Russian layout", {0x1D, 0x2A, 0xAA, 0x9D, 0x1E, 0x9E}, 0x1E00, 0xE4},
      {"keypad 8 under Num Lock", {0x45, 0xC5, 0x48, 0xC8}, 0x4800, '8'},
      {"the grey arrow under Num Lock", {0x45, 0xC5, 0xE0, 0x48, 0xE0, 0xC8}, 0x4800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KbdHandlerRemove();
    // Must stand between remove and install: removal writes the handler's shift byte to these
    // flags, and installation reads the lock states back from them.
    m.mem().write8(kBdaKeyboardFlags, 0);
    KbdHandlerInstall();
    // Installation does not empty the ring.
    KbdQueueClear();
    m.scanBytes(c.bytes);
    // A start value that no byte character can equal, so a run without a key-down event fails.
    uint16_t keyWord = 0xFFFF;
    uint16_t ch = 0xFFFF;
    // Lock and Ctrl presses give key-down events too; the key under test is pressed last, so its
    // values remain.
    for (const UiEvent& e : TakeKeyEvents())
      if (e.kind == kEventKeyDown) {
        keyWord = e.keyWord();
        ch = e.character();
      }
    EXPECT_EQ(keyWord, c.keyWord);
    EXPECT_EQ(ch, c.ch);
  }
}

TEST_F(OwnHandlerTest, LockKeysToggleOncePerPressAndDriveTheLeds) {
  // The LED commands are compared as a difference, so those sent earlier do not count.
  const int before = m.hw().keyboardController().ledCommands();
  m.scanBytes({0x3A, 0x3A, 0x3A, 0xBA});  // Caps Lock held with auto-repeat
  EXPECT_EQ(KbdState.shift & kShiftCapsLock, kShiftCapsLock);
  EXPECT_EQ(m.hw().keyboardController().ledCommands() - before, 1);
  // Caps Lock is bit 6 of the shift byte and bit 2 of the LED byte.
  EXPECT_EQ(m.hw().keyboardController().leds(), 0x04);

  // Right Ctrl held, left Ctrl released: Ctrl stays down.
  m.scanBytes({0x1D, 0xE0, 0x1D, 0x9D});
  EXPECT_EQ(KbdState.shift & kShiftCtrl, kShiftCtrl);
  m.scanBytes({0xE0, 0x9D});
  EXPECT_EQ(KbdState.shift & kShiftCtrl, 0);

  // Ctrl+Break sets the break request; the lock state survives removal.
  m.scanBytes({0xE0, 0x46, 0xE0, 0xC6});
  EXPECT_EQ(KbdBreakRequest & 1, 1);
  EXPECT_EQ(KbdState.shift & kShiftScrollLock, 0);
  KbdHandlerRemove();
  EXPECT_EQ(BiosKeyboardFlags() & kShiftCapsLock, kShiftCapsLock);
}

TEST_F(OwnHandlerTest, AFullRingDropsTheBytesThatDoNotFit) {
  // Forty presses with no reader in between exceed the 31 records the ring can hold.
  std::vector<uint8_t> makes(40, 0x1E);
  m.hw().keyboardController().sendBytes(makes.data(), makes.size());
  m.hw().keyboardController().deliver();
  EXPECT_EQ(KbdState.count, kKbdQueueSlots - 1);
  EXPECT_EQ(TakeKeyEvents().size(), size_t(kKbdQueueSlots - 1));
}

TEST_F(OwnHandlerTest, NoKeyByteArrivesWhileInterruptsAreOff) {
  CpuDisableInterrupts();
  m.scanBytes({0x1E, 0x9E});
  EXPECT_EQ(KbdState.count, 0);
  CpuEnableInterrupts();  // the bytes that waited come now
  EXPECT_EQ(KbdState.count, 2);
}

TEST_F(KeyboardTest, HotKeysMatchTheTypedLetterOrTheKeyInEitherLayout) {
  CodepageDefaultsInit();
  CurrentCodepage = CodepageIndexOf(437);
  CodepageTablesRebuild();
  UiEvent altF;
  altF.kind = kEventKeyDown;
  // No character is set, so a match has to come from scan code 21h, the F key.
  altF.setKey(0x2108, 0, false);
  UiEvent typedX;
  typedX.kind = kEventKeyDown;
  typedX.setKey(0x2D00, 'x', false);
  UiEvent f5;
  f5.kind = kEventKeyDown;
  f5.setKey(0x3F00, 0, false);

  EXPECT_TRUE(HotKeyCharMatch(altF, u'f'));
  EXPECT_TRUE(HotKeyCharMatch(altF, u'а'));  // the same key in the Russian layout
  EXPECT_FALSE(HotKeyCharMatch(altF, u'g'));
  // The event holds a lower-case x, so this also shows that case is ignored.
  EXPECT_TRUE(HotKeyCharMatch(typedX, u'X'));
  EXPECT_FALSE(HotKeyCharMatch(f5, u'f'));
  EXPECT_TRUE(TextHotKeyChar(altF, "&File", false));
  EXPECT_FALSE(TextHotKeyChar(altF, "Fi&le", false));
  EXPECT_FALSE(TextHotKeyChar(altF, "&&File", false));  // a literal "&", no hot key
  // The doubled sign is passed over, and the letter after the later single one counts.
  EXPECT_TRUE(TextHotKeyChar(altF, u"A&&B&f", true));
  EXPECT_TRUE(TextHotKeyChar(altF, "&а", false));  // UTF-8: the Russian letter of the F key
  // The letter ф sits on the A key, not on the F key.
  EXPECT_FALSE(TextHotKeyChar(altF, "&ф", false));
}

TEST(KeyCharToScanLetterTest, FindsTheKeyOfEitherLayout) {
  EXPECT_EQ(KeyCharToScanLetter('a'), 0x1E00);
  // The result names the key alone, without a Shift modifier.
  EXPECT_EQ(KeyCharToScanLetter('A'), 0x1E00);
  // The Russian layout types '?' with key 08h; the expected 35h shows that the US layout takes
  // precedence.
  EXPECT_EQ(KeyCharToScanLetter('?'), 0x3500);
  EXPECT_EQ(KeyCharToScanLetter(0xE4), 0x1E00);  // "ф" in code page 866
  // The layout rows hold zeros for keys without a character, and those must not count as a match.
  EXPECT_EQ(KeyCharToScanLetter(0), 0);
}

}  // namespace
}  // namespace zova
