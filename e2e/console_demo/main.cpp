// zova_console_demo: the console on a real terminal, for the end-to-end
// tests and the idle measurement. It draws a box and a few lines of text,
// shows the code of every key typed and every mouse click, and ends on Esc.
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/console_events.h"
#include "base/screen.h"
#include "base/video.h"
#include "e2e/demo_main.h"

namespace zova {
namespace {

// Text attribute bytes carry the background in the high four bits and the foreground in the low
// four: 0x17, 0x1E and 0x1F share the blue background 1 and differ in the text colour only.
constexpr uint8_t kBackground = 0x17;
constexpr uint8_t kBoxColour = 0x1E;
constexpr uint8_t kEchoColour = 0x1F;
// The scan code of Esc in the high byte of a key word. Run masks the low byte off before
// comparing, so the character that comes with the key does not matter.
constexpr uint16_t kEscKey = 0x0100;
// Code page 437 box-drawing characters.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;

void Text(int column, int row, const std::string& text, uint8_t attr) {
  ScreenWriteText(column, row, text.c_str(), int(text.size()), nullptr, 0, attr, int(text.size()), 0);
}

// Right and bottom are exclusive: a rectangle from top to top + 1 is one row high.
void Fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  ScreenFillRect({{left, top}, {right, bottom}}, ch, attr);
}

// The edges run the full length and the corners go over their ends, so the corners must come last.
// Run's box (2, 1, 42, 9) has its corners at columns 2 and 41, rows 1 and 8.
void DrawBox(int left, int top, int right, int bottom) {
  Fill(left, top, right, top + 1, kHorizontal, kBoxColour);
  Fill(left, bottom - 1, right, bottom, kHorizontal, kBoxColour);
  Fill(left, top, left + 1, bottom, kVertical, kBoxColour);
  Fill(right - 1, top, right, bottom, kVertical, kBoxColour);
  Fill(left, top, left + 1, top + 1, kTopLeft, kBoxColour);
  Fill(right - 1, top, right, top + 1, kTopRight, kBoxColour);
  Fill(left, bottom - 1, left + 1, bottom, kBottomLeft, kBoxColour);
  Fill(right - 1, bottom - 1, right, bottom, kBottomRight, kBoxColour);
}

std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Whatever is not a key press is written as a mouse event, so Run passes on key and button presses
// only.
void Echo(const UiEvent& e) {
  std::string line;
  if (e.kind == kEventKeyDown)
    line = "Key " + Hex(e.keyWord(), 4) + " char " + Hex(e.character(), 2);
  else
    line = "Mouse " + std::to_string(e.column()) + "," + std::to_string(e.row()) + " buttons " +
           std::to_string(e.buttons()) + (e.doubleClick() ? " double" : "");
  // Blanks the whole echo row first, or a short line would leave the tail of a longer one before
  // it.
  Fill(2, 11, ScreenColumns() - 2, 12, ' ', kBackground);
  Text(2, 11, line, kEchoColour);
  ScreenUpdateFlushAll(true);
}

int Run() {
  ConsoleUnitInit();
  VideoModeSetup();
  Fill(0, 0, ScreenColumns(), ScreenRows(), ' ', kBackground);
  DrawBox(2, 1, 42, 9);
  Text(4, 3, "ZOVA console", kBoxColour);
  Text(4, 5, "Type keys or click; Esc ends.", kBackground);
  Text(4, 7, "Screen " + std::to_string(ScreenColumns()) + "x" + std::to_string(ScreenRows()), kBackground);
  ScreenUpdateFlushAll(true);
  for (;;) {
    UiEvent e;
    // Set afresh on each pass, as EventWait gets its address.
    int32_t wait = kWaitForever;
    if (!EventWait(&e, 0xFFFFFFFF, true, &wait)) continue;
    if (e.kind == kEventKeyDown && (e.keyWord() & 0xFF00) == kEscKey) break;
    if (e.kind == kEventKeyDown || e.kind == kEventMouseDown) Echo(e);
  }
  // The screen is given back before Run returns, since RunDemoMain prints its closing line after
  // that.
  ScreenDone();
  ConsoleShutdown();
  return 0;
}

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  return zova::e2e::RunDemoMain(argc, argv, "zova_console_demo", "console demo", zova::Run);
}
