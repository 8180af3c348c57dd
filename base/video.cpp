#include "base/video.h"

#include <algorithm>
#include <cstdio>

#include "base/bios_ticks.h"
#include "base/dpmi.h"
#include "base/mem.h"
#include "base/mouse.h"
#include "base/realmode.h"
#include "base/realmode_buffer.h"
#include "base/screen.h"
#include "base/screen_state.h"
#include "host/cpu_interrupts.h"
#include "host/io_ports.h"

namespace zova {

uint8_t* ScreenFontGlyphs = nullptr;
int ScreenFontHeight = 0;
uint8_t* ScreenPalette = nullptr;
ScreenState Screen;

namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kRowsMinusOneOffset = 0x0084;
constexpr uint16_t kCharHeightOffset = 0x0085;
constexpr uint16_t kGraphicsIndexPort = 0x3CE;
constexpr uint16_t kGraphicsDataPort = 0x3CF;
constexpr uint8_t kMiscellaneousRegister = 6;
constexpr uint8_t kMiscGraphicsMode = 0x01;
constexpr uint16_t kSegmentOfMap[4] = {0xA000, 0xA000, 0xB000, 0xB800};

constexpr int kMaxColumns = 256;
constexpr int kMinColumns = 80, kMinRows = 25;
constexpr uint8_t kColourTextMode = 0x03;
constexpr uint16_t kColourTextSegment = 0xB800;
constexpr int kGlyphs = 256;
constexpr int kDacRegisters = 256;
constexpr int kTextColours = 16;
// The DAC register of each text colour: the attribute controller's default palette.
constexpr uint8_t kColourRegister[kTextColours] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr uint8_t kClearAttribute = 0x07;

bool VideoCall(uint16_t ax, RealModeRegs& r) {
  r.setAx(ax);
  return RealModeIntr(kVideoVector, r);
}

void VideoCall(uint16_t ax) {
  RealModeRegs r{};
  VideoCall(ax, r);
}

uint8_t BiosDataByte(uint16_t offset) {
  uint8_t v = 0;
  RealMemRead(RealAddress(kBiosDataSegment, offset), &v, 1);
  return v;
}

void ReadMode(int& columns) {
  RealModeRegs r{};
  VideoCall(0x0F00, r);
  Screen.currentMode = r.al();
  columns = r.ah();
}

uint8_t ReadGraphicsMiscellaneous() {
  CpuDisableInterrupts();
  PortOut8(kGraphicsIndexPort, kMiscellaneousRegister);
  const uint8_t value = PortIn8(kGraphicsDataPort);
  CpuEnableInterrupts();
  return value;
}

// Two buffers of the screen's size, zero-filled; false without them (none
// is left then), when the program cannot draw at all. A repeated set-up
// replaces the old ones.
bool AllocateBuffers() {
  ScreenBuffersFree();
  const size_t bytes = size_t(Screen.columns) * size_t(Screen.rows) * sizeof(Cell);
  Screen.draw = static_cast<Cell*>(MemAllocZero(bytes));
  Screen.shadow = static_cast<Cell*>(MemAllocZero(bytes));
  if (Screen.draw && Screen.shadow) return true;
  ScreenBuffersFree();
  std::fputs("Not enough memory for the screen buffers\n", stderr);
  return false;
}

uint32_t VideoLinear(int column, int row) {
  return uint32_t(Screen.segment) * 16 + (uint32_t(row) * uint32_t(Screen.physicalColumns) + uint32_t(column)) * 2;
}

void ReadScreenIntoShadow() {
  const size_t rowBytes = size_t(Screen.columns) * sizeof(Cell);
  if (Screen.physicalColumns == Screen.columns) {
    FarMemMove(FlatSelector(), VideoLinear(0, 0), DataSelector(), reinterpret_cast<uintptr_t>(Screen.shadow),
               rowBytes * size_t(Screen.rows));
    return;
  }
  for (int row = 0; row < Screen.rows; ++row)
    FarMemMove(FlatSelector(), VideoLinear(0, row), DataSelector(),
               reinterpret_cast<uintptr_t>(&CellAt(Screen.shadow, 0, row)), rowBytes);
}

// The cursor the program shows: the shape found, kept off the character's
// last scan line, two lines high.
uint16_t KeptCursorShape(uint16_t found, int charHeight) {
  int start = (found >> 8) & 0xFF, end = found & 0xFF;
  if (end + 1 >= charHeight && charHeight >= 8) end = charHeight - 2;
  if (end >= start) start = std::max(end - 1, 0);
  return uint16_t(start << 8 | end);
}

void SetupCursor() {
  uint16_t position = 0, shape = 0;
  VideoGetCursor(&position, &shape);
  Screen.startShape = shape;
  Screen.cursorShape = KeptCursorShape(shape, Screen.charHeight);
  Screen.cursorPosition = position;
  Screen.cursorShown = true;
  CursorHide();
}

// A flag of "a font or palette is loaded": the start mode brings the ROM's back.
bool FontOrPaletteLoaded() { return ScreenFontGlyphs || ScreenFontHeight || ScreenPalette; }

void ScreenDoneCore(bool keepFontAndPalette) {
  ScreenBuffersFree();
  ScreenRestoreOnExit();
  if (!FontOrPaletteLoaded()) return;
  if (!keepFontAndPalette) {
    MemFreeAndNil(ScreenFontGlyphs);
    MemFreeAndNil(ScreenPalette);
    ScreenFontHeight = 0;
  }
  RealModeRegs r{};
  VideoCall(Screen.startMode, r);
}

}  // namespace

void VideoSetCursorShape(uint16_t shape) {
  RealModeRegs r{};
  r.setCx(shape);
  VideoCall(0x0100, r);
}

void VideoSetCursorPos(uint16_t position) {
  RealModeRegs r{};
  r.setBh(0);
  r.setDx(position);
  VideoCall(0x0200, r);
}

void VideoGetCursor(uint16_t* position, uint16_t* shape) {
  RealModeRegs r{};
  r.setBh(0);
  VideoCall(0x0300, r);
  *position = r.dx();
  *shape = r.cx();
}

void VideoScrollUp(uint8_t lines, uint16_t topLeft, uint16_t bottomRight) {
  RealModeRegs r{};
  r.setBh(kClearAttribute);
  r.setCx(topLeft);
  r.setDx(bottomRight);
  VideoCall(uint16_t(0x0600 | lines), r);
}

void VideoSetBlink(uint8_t mode) {
  RealModeRegs r{};
  r.setBl(mode);
  VideoCall(0x1003, r);
}

namespace {

bool DacBlock(uint16_t function, int first, int count, uint8_t* rgb, bool toBios) {
  const size_t bytes = size_t(count) * 3;
  const TransferBufferInfo& tb = TransferBuffer();
  if (first < 0 || count <= 0 || first + count > kDacRegisters || bytes > tb.size) return false;
  if (!TransferBufferAcquire()) return false;
  bool ok = !toBios || TransferBufWrite(0, rgb, bytes);
  RealModeRegs r{};
  r.setBx(uint16_t(first));
  r.setCx(uint16_t(count));
  r.es = tb.segment;
  r.setDx(tb.offset);
  ok = ok && VideoCall(function, r);
  if (ok && !toBios) ok = TransferBufRead(0, rgb, bytes);
  TransferBufferRelease();
  return ok;
}

}  // namespace

bool VideoSetDacBlock(int first, int count, const uint8_t* rgb) {
  return DacBlock(0x1012, first, count, const_cast<uint8_t*>(rgb), true);
}

bool VideoGetDacBlock(int first, int count, uint8_t* rgb) { return DacBlock(0x1017, first, count, rgb, false); }

bool VideoLoadFont(const uint8_t* glyphs, int height) {
  if (!glyphs) {
    VideoCall(height == 14 ? 0x1111 : height == 8 ? 0x1112 : 0x1114);
    return true;
  }
  // The glyphs pass through the transfer buffer: refuse what does not fit.
  const size_t bytes = size_t(kGlyphs) * size_t(std::max(height, 0));
  const TransferBufferInfo& tb = TransferBuffer();
  if (height < 1 || height > kMaxFontHeight || bytes > tb.size) return false;
  if (!TransferBufferAcquire()) return false;
  bool ok = TransferBufWrite(0, glyphs, bytes);
  if (ok) {
    RealModeRegs r{};
    r.setBh(uint8_t(height));
    r.setBl(0);
    r.setCx(kGlyphs);
    r.setDx(0);
    r.es = tb.segment;
    r.ebp = tb.offset;
    ok = VideoCall(0x1110, r);
  }
  TransferBufferRelease();
  return ok;
}

void CursorShow() {
  if (Screen.cursorShown) return;
  Screen.cursorShown = true;
  VideoSetCursorShape(Screen.cursorShape);
  int column = Screen.cursorPosition & 0xFF;
  if (RtlMode) column = Screen.columns - 1 - column;
  VideoSetCursorPos(uint16_t((Screen.cursorPosition & 0xFF00) | uint8_t(column)));
}

void CursorHide() {
  if (!Screen.cursorShown) return;
  Screen.cursorShown = false;
  VideoSetCursorPos(uint16_t(Screen.rows << 8));
}

void CursorMoveTo(int column, int row) {
  const uint16_t position = uint16_t((row & 0xFF) << 8 | (column & 0xFF));
  if (position == Screen.cursorPosition) return;
  Screen.cursorPosition = position;
  if (!Screen.cursorShown) return;
  Screen.cursorShown = false;
  CursorShow();
}

bool VideoModeSetup() {
  int columns = 0;
  ReadMode(columns);
  Screen.startMode = Screen.currentMode;
  if (ScreenPalette) VideoApplyPalette();
  if (ScreenFontGlyphs || ScreenFontHeight) {
    VideoLoadFont(ScreenFontGlyphs, ScreenFontHeight);
    ReadMode(columns);
  }
  Screen.physicalColumns = columns;
  Screen.columns = std::min(columns, kMaxColumns);
  Screen.rows = BiosDataByte(kRowsMinusOneOffset) + 1;
  Screen.charHeight = BiosDataByte(kCharHeightOffset);
  // A graphics mode has no text cells to write, whatever its size.
  bool text = Screen.columns >= kMinColumns && Screen.rows >= kMinRows;
  uint8_t misc = 0;
  if (text) {
    misc = ReadGraphicsMiscellaneous();
    text = !(misc & kMiscGraphicsMode);
  }
  if (!text) {
    VideoCall(kColourTextMode);
    Screen.currentMode = kColourTextMode;
    Screen.columns = Screen.physicalColumns = kMinColumns;
    Screen.rows = kMinRows;
    Screen.segment = kColourTextSegment;
    Screen.charHeight = BiosDataByte(kCharHeightOffset);
  } else {
    Screen.segment = kSegmentOfMap[(misc >> 2) & 3];
  }
  VideoSetBlink(0);
  if (!AllocateBuffers()) return false;
  if (!ScreenBiosOutput) ReadScreenIntoShadow();
  ScreenBufferSetup();
  SetupCursor();
  ScreenGlyphsPublish();
  return true;
}

void VideoApplyPalette() {
  if (!ScreenPalette) return;
  uint8_t dac[kDacRegisters * 3];
  if (!VideoGetDacBlock(0, kDacRegisters, dac)) return;
  for (int i = 0; i < kTextColours; ++i)
    std::copy(ScreenPalette + i * 3, ScreenPalette + i * 3 + 3, dac + kColourRegister[i] * 3);
  VideoSetDacBlock(0, kDacRegisters, dac);
}

void VideoApplyFontPalette() {
  VideoApplyPalette();
  if (ScreenFontGlyphs || ScreenFontHeight) VideoLoadFont(ScreenFontGlyphs, ScreenFontHeight);
  ScreenBufferClear();
  VideoSetBlink(0);
}

bool ScreenSetFont(uint8_t* glyphs, int height) {
  MouseRemove();
  ScreenDoneCore(true);
  uint8_t* old = ScreenFontGlyphs;
  ScreenFontGlyphs = glyphs;
  ScreenFontHeight = height;
  const bool ok = VideoModeSetup();
  MouseInstall();
  if (old != glyphs) MemFreeAndNil(old);
  Screen.lockCount = 0;
  return ok;
}

void ScreenRestoreOnExit() {
  const uint16_t lastRow = uint16_t((Screen.rows - 1) << 8);
  VideoScrollUp(0, lastRow, uint16_t(lastRow | uint8_t(Screen.columns - 1)));
  VideoSetCursorShape(Screen.startShape);
  VideoSetCursorPos(lastRow);
}

void ScreenDone() { ScreenDoneCore(false); }

bool VideoNop() { return false; }
void ScreenNop() {}

}  // namespace zova
