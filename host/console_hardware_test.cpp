/*
 * Drives a headless machine through the interrupts and ports a DOS program would use, then checks
 * the registers, low memory and the rendered frame. Most tests go through the fixture's call(),
 * which makes a real-mode interrupt from protected mode; input is pushed in as terminal bytes,
 * keystrokes or mouse reports and picked up by the next service call. Handlers that must be plain
 * functions record into globals, so a test that uses them resets them first. The mouse driver and
 * the key code conversion are also tested on their own, without a machine.
 */
#include "host/console_hardware.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/bios_data.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "host/multiplex.h"
#include "host/multiplex_stub.h"
#include "host/runtime_break.h"

namespace zova {
namespace {

MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  return o;
}

class ConsoleHardwareTest : public ::testing::Test {
 protected:
  // Goes through DPMI 0300h, simulate real-mode interrupt: BL is the vector and ES:EDI points to
  // the register block. The block is this function's own copy, so the caller sees results only in
  // the return value. ax replaces whatever AX the caller put in r.
  RealModeRegs call(uint8_t vector, uint16_t ax, RealModeRegs r = {}) {
    r.setAx(ax);
    DpmiRegs d;
    d.setAx(0x0300);
    d.setBl(vector);
    d.es = machine.startupInfo().dataSelector;
    d.edi = reinterpret_cast<uintptr_t>(&r);
    machine.int31(d);
    EXPECT_FALSE(d.carry);
    return r;
  }
  // Reads colour text memory whatever the current mode is. The low byte is the character, the high
  // byte the attribute: cell(5, 24) is word 1925, at 0xB8000 + 3850.
  uint16_t cell(int column, int row) { return mem().read16(0xB8000 + uint32_t(row * 80 + column) * 2); }
  LowMemory& mem() { return machine.memory(); }
  ConsoleHardware& hw() { return machine.console(); }
  // A real-mode buffer for the calls that take one.
  static constexpr uint16_t kBufferSegment = 0x2000;

  // Declared before the machine, which is constructed with it; members are destroyed in reverse,
  // so the clock also outlives the machine.
  ManualClock clock;
  Machine machine{Headless(), clock, 0};
};

TEST_F(ConsoleHardwareTest, VideoModeCursorAndScrollFollowTheBios) {
  EXPECT_EQ(cell(0, 0), 0x0720);
  for (int column = 0; column < 80; ++column) mem().write16(0xB8000 + uint32_t(80 + column) * 2, 0x1E41);
  RealModeRegs r;
  // The window runs from row 0, column 0 (CX) to row 24, column 79 (DX = 184Fh). BH is the
  // attribute of the line that scrolls in, hence 4F20h at the bottom.
  r.setCx(0x0000);
  r.setDx(0x184F);
  r.setBh(0x4F);
  call(0x10, 0x0601, r);  // the whole screen up one line
  EXPECT_EQ(cell(5, 0), 0x1E41);
  EXPECT_EQ(cell(5, 24), 0x4F20);

  // DH is the row and DL the column: row 10, column 5. Function 03h gives the same DX back, with
  // the cursor's first and last scan lines, 6 and 7, in CX.
  r = {};
  r.setDx(0x0A05);
  call(0x10, 0x0200, r);
  r = call(0x10, 0x0300);
  EXPECT_EQ(r.dx(), 0x0A05);
  EXPECT_EQ(r.cx(), 0x0607);
  r = call(0x10, 0x0F00);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);

  call(0x10, 0x0007);
  EXPECT_EQ(hw().video().vga().memorySegment(), 0xB000);
  EXPECT_EQ(mem().read8(kBdaVideoMode), 7);
  call(0x10, 0x0083);  // bit 7: the memory is kept
  EXPECT_EQ(hw().video().vga().memorySegment(), 0xB800);
  // Row 0 still holds the line scrolled there earlier, so neither the switch to mode 7 nor the one
  // back may clear the colour text memory.
  EXPECT_EQ(cell(5, 0), 0x1E41);
}

TEST_F(ConsoleHardwareTest, TheGraphicsControllerTellsWhereTextMemoryIs) {
  PortOut8(0x3CE, 6);
  // 0Eh is 1110b: bits 3-2 are 11, which maps the memory at B8000h, and bit 0 is clear for text.
  EXPECT_EQ(PortIn8(0x3CF), 0x0E);
  call(0x10, 0x0012);
  PortOut8(0x3CE, 6);
  EXPECT_EQ(PortIn8(0x3CF) & 0x01, 0x01);  // graphics
  // The low byte, 06h, goes to the index port and the high byte, 0Ah, to the data port after it.
  // 0Ah is 1010b, so bits 3-2 are 10 and the memory moves to B0000h.
  PortOut16(0x3CE, 0x0A06);                // index and data in one write
  EXPECT_EQ(hw().video().vga().memorySegment(), 0xB000);
}

TEST_F(ConsoleHardwareTest, WrittenStringsActLikeTheTeletype) {
  // Characters alternate with attributes, the form that AL = 02h takes. CX therefore counts six
  // characters, not twelve bytes.
  const uint8_t text[] = {'x', 0x1F, 'y', 0x1F, 'z', 0x1F, 0x07, 0x1F, '\r', 0x1F, 'w', 0x1F};
  mem().write(LinearOf(kBufferSegment, 0), text, sizeof text);
  mem().write16(0xB8000 + 80 * 2, 0x0742);  // row 1, to see the scroll
  RealModeRegs r;
  r.setBx(0);
  r.setCx(6);
  // "x" and "y" fill columns 78 and 79, the wrap scrolls the screen, and "z" lands at column 0 of
  // the new row 24, where "w" replaces it after the carriage return.
  r.setDx(0x184E);  // row 24, column 78
  r.es = kBufferSegment;
  r.ebp = 0;
  call(0x10, 0x1302, r);
  EXPECT_EQ(cell(78, 23), 0x1F78);  // moved up by the wrap below the last row
  EXPECT_EQ(cell(79, 23), 0x1F79);
  EXPECT_EQ(cell(0, 24), 0x1F77);   // the bell wrote nothing, CR went back over "z"
  EXPECT_EQ(cell(0, 0), 0x0742);
}

TEST_F(ConsoleHardwareTest, DacBlocksAndFontsChangeColoursAndRows) {
  const uint8_t rgb[] = {0x7F, 0x01, 0x02, 0x03, 0x04, 0x05};
  mem().write(LinearOf(kBufferSegment, 0), rgb, sizeof rgb);
  RealModeRegs r;
  // BX is the first DAC register and CX the number of registers, three bytes each, at ES:DX.
  r.setBx(1);
  r.setCx(2);
  r.es = kBufferSegment;
  r.setDx(0);
  call(0x10, 0x1012, r);
  // Reads back to offset 10h, clear of the six source bytes, so a call that did nothing could not
  // pass.
  r.setDx(0x10);
  call(0x10, 0x1017, r);
  uint8_t back[6];
  mem().read(LinearOf(kBufferSegment, 0x10), back, sizeof back);
  EXPECT_EQ(back[0], 0x3F);  // 6 bits
  EXPECT_EQ(back[5], 0x05);
  std::vector<uint8_t> cells;
  EXPECT_EQ(hw().frame(cells).palette[1], (DacColor{0x3F, 1, 2}));

  // The rows are the 400 scan lines divided by the character height: 400 / 8 = 50, 400 / 14 = 28,
  // 400 / 16 = 25. A limit of 40 cuts 50 rows to 40, a limit of 20 still leaves 25, and 0 sets
  // none. The order matters: the 33-line font is refused, so the last case expects what the case
  // before it left.
  struct Case {
    uint16_t ax;
    uint8_t height;
    int maxRows;
    int rows, charHeight;
  } fonts[] = {{0x1112, 0, 0, 50, 8}, {0x1111, 0, 0, 28, 14}, {0x1112, 0, 40, 40, 8},
               {0x1112, 0, 20, 25, 8}, {0x1114, 0, 0, 25, 16},  {0x1110, 33, 0, 25, 16}};
  for (const Case& c : fonts) {
    SCOPED_TRACE(c.ax);
    hw().video().setMaxRows(c.maxRows);
    RealModeRegs f;
    f.setBh(c.height);
    f.setCx(256);
    f.es = kBufferSegment;
    call(0x10, c.ax, f);
    EXPECT_EQ(hw().video().rows(), c.rows);
    EXPECT_EQ(hw().video().charHeight(), c.charHeight);
  }
}

TEST_F(ConsoleHardwareTest, TypedKeysWaitInTheKeyboardUntilTheBufferHasRoom) {
  // Twenty keys, more than the 15 that the BIOS ring of 16 words can hold, so some must wait
  // outside it and still come out in order.
  const char* typed = "abcdefghijklmnopqrst";
  hw().pushTerminalBytes(typed);
  std::string read;
  for (int i = 0; i < 30; ++i) {
    // Function 11h only looks, and sets the zero flag when there is no key. It has to come first
    // because function 10h waits for a key. The bound of 30 ends the loop if keys never run out.
    RealModeRegs peek = call(0x16, 0x1100);
    if (peek.zero()) break;
    read += char(call(0x16, 0x1000).al());
  }
  EXPECT_EQ(read, typed);
  hw().pushKey(NamedKeyStroke(NamedKey::kF11, kShiftFlagCtrl));
  EXPECT_EQ(call(0x16, 0x1000).ax(), 0x8900);
  // The low four bits are the two Shift keys, Ctrl and Alt; the Ctrl of the last keystroke still
  // shows there.
  EXPECT_EQ(mem().read8(kBdaKeyboardFlags) & 0x0F, kShiftFlagCtrl);
}

// A result of 0 means the classic functions do not report the key. An E0h low byte becomes 00h
// (48E0h to 4800h), while the grey Enter and slash, with E0h in the high byte, get the scan codes
// of the main keys, 1Ch and 35h.
TEST(ClassicKeyCodeTest, EnhancedOnlyKeysVanishAndGreyKeysLoseTheirMark) {
  struct Case {
    uint16_t enhanced, classic;
  } cases[] = {{0x1E61, 0x1E61}, {0x48E0, 0x4800}, {0x8500, 0}, {0x8DE0, 0}, {0xE00D, 0x1C0D},
               {0xE02F, 0x352F}, {0x1C00, 0},     {0x9700, 0}, {0x2D00, 0x2D00}};
  for (const Case& c : cases) EXPECT_EQ(ClassicKeyCode(c.enhanced), c.classic) << std::hex << c.enhanced;
}

std::vector<uint8_t> g_irqBytes;
// When false, the handler returns without the end of interrupt, and the next byte has to wait.
bool g_irqEnds = true;

void TestKeyboardHandler() {
  g_irqBytes.push_back(PortIn8(kKeyboardDataPort));
  if (g_irqEnds) PortOut8(kPicCommandPort, kPicEndOfInterrupt);
}

TEST_F(ConsoleHardwareTest, KeyBytesReachAnOwnHandlerOnlyWithInterruptsOnAndEachAfterTheLastEnded) {
  DpmiRegs set;
  set.setAx(0x0205);
  set.setBl(9);
  // The selector must be the program's own code selector, or ProgramInterruptHandler() does not
  // take the vector for the program's.
  set.setCx(machine.startupInfo().codeSelector);
  set.edx = reinterpret_cast<uintptr_t>(&TestKeyboardHandler);
  machine.int31(set);
  ASSERT_FALSE(set.carry);
  g_irqBytes.clear();
  g_irqEnds = true;

  machine.interruptFlag().set(false);
  hw().pushTerminalBytes("A");
  call(0x16, 0x1100);  // a poll hands the keystroke to the keyboard
  EXPECT_TRUE(g_irqBytes.empty());
  machine.interruptFlag().set(true);
  // Turning the flag on runs the hook, which delivers all four bytes: Shift down, A down, A up
  // (1Eh with bit 7 set), Shift up.
  EXPECT_EQ(g_irqBytes, (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA}));
  EXPECT_TRUE(call(0x16, 0x1100).zero());  // the BIOS saw nothing

  g_irqBytes.clear();
  g_irqEnds = false;
  hw().pushTerminalBytes("b");
  call(0x16, 0x1100);
  // Only the press arrives. The release, B0h, stays queued until the end of interrupt is written.
  EXPECT_EQ(g_irqBytes, (std::vector<uint8_t>{0x30}));
  PortOut8(kPicCommandPort, kPicEndOfInterrupt);
  g_irqEnds = true;
  hw().keyboardController().deliver();
  EXPECT_EQ(g_irqBytes, (std::vector<uint8_t>{0x30, 0xB0}));

  // The keyboard acknowledges the LED command and its byte.
  g_irqBytes.clear();
  PortOut8(kKeyboardDataPort, kKeyboardSetLeds);
  PortOut8(kKeyboardDataPort, 0x04);
  hw().keyboardController().deliver();
  EXPECT_EQ(g_irqBytes, (std::vector<uint8_t>{kKeyboardAck, kKeyboardAck}));
  EXPECT_EQ(hw().keyboardController().leds(), 0x04);
}

int g_breaks = 0;
bool CountBreak() {
  ++g_breaks;
  return true;
}

TEST_F(ConsoleHardwareTest, CtrlCIsABreakWhileTheRunTimeChecksForIt) {
  // Both setters hand back the old value, which is restored at the end so that later tests do not
  // inherit this one's. The checks in between are EXPECTs, which never leave the test early.
  const bool checking = RuntimeSetCtrlCChecking(true);
  const BreakHandler previous = RuntimeSetBreakHandler(CountBreak);
  g_breaks = 0;
  hw().pushTerminalBytes("\x03");
  // The break is counted as the byte comes in, before any keyboard call, and no key is left to
  // read.
  EXPECT_EQ(g_breaks, 1);
  EXPECT_TRUE(call(0x16, 0x1100).zero());
  RuntimeSetCtrlCChecking(false);
  hw().pushTerminalBytes("\x03");
  EXPECT_EQ(call(0x16, 0x1000).ax(), 0x2E03);
  EXPECT_EQ(g_breaks, 1);
  RuntimeSetBreakHandler(previous);
  RuntimeSetCtrlCChecking(checking);
}

TEST(MouseDriverTest, ReportsComeOneButtonChangeAtATimeAndTheHandlerWaitsForInterrupts) {
  std::vector<MouseHandlerCall> calls;
  bool interruptsOn = true;
  // Returning false refuses the call, as a machine with interrupts off would; the driver then
  // keeps it for deliver().
  MouseDriver mouse([&](const MouseHandlerCall& c) {
    if (!interruptsOn) return false;
    calls.push_back(c);
    return true;
  });
  mouse.setScreen(80, 25);
  RealModeRegs r{};
  r.setAx(0);
  mouse.int33(r);
  EXPECT_EQ(r.ax(), 0xFFFF);
  auto report = [&](int column, int row, uint8_t buttons) {
    mouse.report({MouseReport::Action::kMove, buttons, uint16_t(column * 8), uint16_t(row * 8), 0});
  };
  report(1, 1, 0);
  report(2, 2, 0);
  report(3, 3, 1);
  report(3, 3, 0);
  report(90, 30, 0);  // beyond the screen
  struct State {
    uint16_t x, y, buttons;
    bool operator==(const State&) const = default;
  };
  std::vector<State> seen;
  while (mouse.takeReports()) seen.push_back({mouse.x(), mouse.y(), mouse.buttons()});
  // The two plain moves merge into the position of the press, which is shown first with the old
  // buttons and then with the button down. The last report, 720 by 240, is clamped to 639 by 199.
  EXPECT_EQ(seen, (std::vector<State>{{24, 24, 0}, {24, 24, 1}, {24, 24, 0}, {639, 199, 0}}));

  // Function 0Ch: CX is the mask of events wanted, ES:DX the handler's address.
  r.setAx(0x000C);
  r.setCx(kMouseLeftDown);
  r.es = 0x1234;
  r.setDx(0x0010);
  mouse.int33(r);
  interruptsOn = false;
  report(3, 3, 1);
  report(3, 3, 0);
  mouse.takeReports();
  mouse.takeReports();
  EXPECT_TRUE(calls.empty());
  interruptsOn = true;
  mouse.deliver();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].conditions, kMouseLeftDown);
  EXPECT_EQ(calls[0].segment, 0x1234);
  // The call keeps the buttons as they were at the press, although the release has been taken
  // since. The release made no call because the mask does not ask for it.
  EXPECT_EQ(calls[0].buttons, 1);
}

TEST_F(ConsoleHardwareTest, TheFrameShowsTheMouseCursorCursorAndColours) {
  RealModeRegs r;
  call(0x33, 0x0000);
  call(0x33, 0x0001);
  hw().pushMouse({MouseReport::Action::kMove, 0, 8 * 8, 4 * 8, 0});
  // The position query lets the driver take the report before the frame is built.
  call(0x33, 0x0003);
  mem().write16(0xB8000 + (4 * 80 + 8) * 2, 0x1741);
  mem().write16(0xB8000 + (4 * 80 + 9) * 2, 0x9741);
  std::vector<uint8_t> cells;
  TextFrame f = hw().frame(cells);
  // The text cursor inverts the attribute with 77h, so 17h shows as 60h.
  EXPECT_EQ(cells[(4 * 80 + 8) * 2 + 1], 0x17 ^ 0x77);
  EXPECT_EQ(cells[(4 * 80 + 9) * 2 + 1], 0x17);  // blinking is on: bit 7 does not brighten
  // BL = 0 turns blinking off; bit 7 is then a bright background and 97h stays as it is.
  r.setBl(0);
  call(0x10, 0x1003, r);
  f = hw().frame(cells);
  EXPECT_EQ(cells[(4 * 80 + 9) * 2 + 1], 0x97);
  EXPECT_EQ(f.cursor.row, 0);
  EXPECT_EQ(f.cursor.charHeight, 16);
  GlyphTable glyphs = Cp437Glyphs();
  // 41h is the character in the cells written above, so the new glyph must turn up in the
  // terminal's bytes.
  glyphs[0x41] = U'Ж';
  hw().setGlyphs(glyphs);
  EXPECT_EQ((*hw().frame(cells).glyphs)[0x41], U'Ж');
  TerminalOutput out(TerminalColors::kSixteen);
  std::string bytes;
  hw().presentTo(out, bytes);
  EXPECT_NE(bytes.find("Ж"), std::string::npos);
}

TEST_F(ConsoleHardwareTest, TheMultiplexInterruptKnowsNoWindowsAndTheProgramsHandlerByItsCode) {
  EXPECT_EQ(call(0x2F, 0x1600).al(), 0);
  auto code = kMultiplexStubCode;
  // The saved vector varies from one program to the next, so recognition has to skip it. It is
  // read as offset 0034h and segment 0012h, returned as 00120034h.
  code[kMultiplexStubOldVector] = 0x34;
  code[kMultiplexStubOldVector + 2] = 0x12;
  mem().write(LinearOf(kBufferSegment, 0), code.data(), uint32_t(code.size()));
  EXPECT_EQ(RecogniseMultiplexStub(mem(), LinearOf(kBufferSegment, 0)), 0x00120034u);
  // One changed code byte is enough for the stub not to be recognised.
  mem().write8(LinearOf(kBufferSegment, 4), 0x00);
  EXPECT_EQ(RecogniseMultiplexStub(mem(), LinearOf(kBufferSegment, 0)), std::nullopt);
}

}  // namespace
}  // namespace zova
