/*
 * Carries out int 10h calls on the BIOS data area and video memory, both reached through
 * LowMemory, and on the VGA state. A mode set fills in the data area and resets the VGA state;
 * later calls read the screen size back from the data area, not from the mode table. A font change
 * that alters the row count therefore also moves the limits at which scrolling and string output
 * clip and wrap. The address of the text cells follows the VGA state, so that has to be set up
 * before any cell is written.
 */
#include "host/bios_video.h"

#include <algorithm>

#include "host/bios_data.h"

namespace zova {

namespace {

constexpr uint32_t kBdaPageStart = 0x44E;
constexpr uint32_t kBdaCursorPositions = 0x450;  // 8 pages, column then row
constexpr uint32_t kBdaActivePage = 0x462;
constexpr uint8_t kPages = 8;

constexpr uint8_t kNoClearBit = 0x80;
constexpr int kScanLines = 400;  // of the VGA text modes
constexpr uint8_t kRomFontHeight = 16;
constexpr uint8_t kMaxFontHeight = 32;
constexpr int kMinTextRows = 25;
constexpr uint16_t kCgaCursorShape = 0x0607;
constexpr uint16_t kBlankCell = 0x0720;  // a space, light grey on black
constexpr uint32_t kTextMemoryBytes = 0x8000;
constexpr uint32_t kGraphicsMemoryBytes = 0x10000;
constexpr uint32_t kPageRounding = 0x100;

constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kReturn = 0x0D;

constexpr VideoModeInfo kModes[] = {
    {0x01, true, 40, 25, kVgaMiscOddEven | VgaMemoryMap(3)},
    {0x03, true, 80, 25, kVgaMiscOddEven | VgaMemoryMap(3)},
    {0x07, true, 80, 25, kVgaMiscOddEven | VgaMemoryMap(2)},
    {0x12, false, 80, 30, kVgaMiscGraphics | VgaMemoryMap(1)},
};

// A mode outside the table gives null, which setMode treats as a request to ignore.
const VideoModeInfo* FindMode(uint8_t number) {
  for (const VideoModeInfo& m : kModes)
    if (m.number == number) return &m;
  return nullptr;
}

// The cursor lines a VGA BIOS sets with a font: the two lines above the
// bottom one, or the last two lines of a small font.
uint16_t CursorShapeFor(uint8_t height) {
  // Start line in the high byte, end line in the low one: height 16 gives 0D0Eh, height 8 gives
  // 0607h. The max keeps the start at 0 for a font one line high.
  const int end = height > 8 ? height - 2 : height - 1;
  return uint16_t((std::max(end - 1, 0) << 8) | end);
}

}  // namespace

// Mode 3 is in kModes, so the result can be dereferenced without a check.
void BiosVideo::powerOn() { applyMode(*FindMode(0x03), true); }

uint16_t BiosVideo::columns() const { return mem_.read16(kBdaColumns); }
uint8_t BiosVideo::rows() const { return uint8_t(mem_.read8(kBdaRowsMinusOne) + 1); }
uint8_t BiosVideo::charHeight() const { return mem_.read8(kBdaCharHeight); }
uint16_t BiosVideo::cursorPosition() const { return mem_.read16(kBdaCursorPositions); }
uint16_t BiosVideo::cursorShape() const { return mem_.read16(kBdaCursorShape); }

void BiosVideo::int10(RealModeRegs& r) {
  switch (r.ah()) {
    case 0x00: setMode(r); break;
    case 0x01: mem_.write16(kBdaCursorShape, r.cx()); break;
    case 0x02:
      // Each page has a two-byte slot, so the page check keeps the write inside the eight slots;
      // page 2 lands at 454h.
      if (r.bh() < kPages) mem_.write16(kBdaCursorPositions + r.bh() * 2u, r.dx());
      break;
    case 0x03:
      // A page out of range leaves DX as it was, but CX still receives the shape, which all pages
      // share.
      if (r.bh() < kPages) r.setDx(mem_.read16(kBdaCursorPositions + r.bh() * 2u));
      r.setCx(cursorShape());
      break;
    case 0x06: scrollUp(r); break;
    case 0x0F:
      r.setAl(mem_.read8(kBdaVideoMode));
      r.setAh(uint8_t(columns()));
      r.setBh(mem_.read8(kBdaActivePage));
      break;
    case 0x10: attributeFunctions(r); break;
    case 0x11: fontFunctions(r); break;
    case 0x13: writeString(r); break;
    default: break;
  }
}

void BiosVideo::setMode(RealModeRegs& r) {
  // Bit 7 of AL is a flag, not part of the number: 83h selects mode 3 and keeps the screen
  // contents.
  const VideoModeInfo* m = FindMode(r.al() & ~kNoClearBit);
  if (m) applyMode(*m, !(r.al() & kNoClearBit));
}

void BiosVideo::applyMode(const VideoModeInfo& mode, bool clear) {
  mode_ = mode;
  vga_.reset(mode.miscellaneous);
  mem_.write8(kBdaVideoMode, mode.number);
  mem_.write16(kBdaColumns, mode.columns);
  mem_.write16(kBdaPageStart, 0);
  for (uint8_t page = 0; page < kPages; ++page) mem_.write16(kBdaCursorPositions + page * 2u, 0);
  mem_.write8(kBdaActivePage, 0);
  mem_.write16(kBdaCursorShape, kCgaCursorShape);
  mem_.write8(kBdaRowsMinusOne, uint8_t(mode.rows - 1));
  mem_.write16(kBdaCharHeight, kRomFontHeight);
  // Rounds the page up to a multiple of 256 bytes: 80 x 25 cells take 4000 bytes and give 4096.
  mem_.write16(kBdaPageSize, uint16_t((mode.columns * mode.rows * 2u + kPageRounding - 1) & ~(kPageRounding - 1)));
  if (!clear) return;
  // Read only after the reset above, because the base comes from the VGA state of the new mode.
  const uint32_t base = textLinear();
  if (mode.text) {
    for (uint32_t off = 0; off < kTextMemoryBytes; off += 2) mem_.write16(base + off, kBlankCell);
  } else if (uint8_t* p = mem_.at(base, kGraphicsMemoryBytes)) {
    std::fill(p, p + kGraphicsMemoryBytes, 0);
  }
}

// The text rows follow the font: the scan lines over the height, but no more
// than the terminal can show (and never fewer than 25).
void BiosVideo::setCharHeight(uint8_t height) {
  if (!mode_.text) return;
  // The height must not be 0; fontFunctions checks a user font and passes constants otherwise.
  // Height 16 gives 25 rows, 14 gives 28 and 8 gives 50.
  int rows = kScanLines / height;
  // The floor of 25 applies to the terminal's limit alone. With a limit of 40 an 8-line font gets
  // 40 rows, with a limit of 10 it gets 25, and a 32-line font has 12 either way.
  if (maxRows_ > 0) rows = std::min(rows, std::max(maxRows_, kMinTextRows));
  // The row count must fit the byte that rows() returns; a font one line high would otherwise give
  // 400.
  rows = std::clamp(rows, 1, 255);
  mem_.write8(kBdaRowsMinusOne, uint8_t(rows - 1));
  mem_.write16(kBdaCharHeight, height);
  mem_.write16(kBdaCursorShape, CursorShapeFor(height));
  mem_.write16(kBdaPageSize, uint16_t((columns() * rows * 2u + kPageRounding - 1) & ~(kPageRounding - 1)));
}

void BiosVideo::attributeFunctions(RealModeRegs& r) {
  switch (r.al()) {
    case 0x03: vga_.blink = r.bl() != 0; break;
    case 0x12: dacBlock(r, true); break;
    case 0x17: dacBlock(r, false); break;
    default: break;
  }
}

void BiosVideo::dacBlock(RealModeRegs& r, bool write) {
  const unsigned first = r.bx(), count = r.cx();
  if (first >= vga_.dac.size()) return;
  // A block running past the end of the DAC is cut short: with 256 entries, first 250 and count 10
  // would move 6. Only those entries need to lie in guest memory.
  const unsigned n = std::min<unsigned>(count, unsigned(vga_.dac.size()) - first);
  uint8_t* table = mem_.at(LinearOf(r.es, r.dx()), n * 3);
  if (!table) return;
  for (unsigned i = 0; i < n; ++i) {
    DacColor& c = vga_.dac[first + i];
    uint8_t* rgb = table + i * 3;
    if (write) {
      // DAC components are six bits wide, so the upper two bits of each byte are dropped.
      c = {uint8_t(rgb[0] & 0x3F), uint8_t(rgb[1] & 0x3F), uint8_t(rgb[2] & 0x3F)};
    } else {
      rgb[0] = c.r;
      rgb[1] = c.g;
      rgb[2] = c.b;
    }
  }
}

void BiosVideo::fontFunctions(RealModeRegs& r) {
  switch (r.al()) {
    case 0x10: {
      // A user font: the glyphs are checked, not drawn (the terminal has its own).
      const uint8_t height = r.bh();
      const uint32_t first = r.dx(), count = r.cx();
      // The glyph range must stay within 256 characters. A call that fails this or the memory
      // check leaves the rows and cursor shape unchanged.
      if (height == 0 || height > kMaxFontHeight || count == 0 || first + count > 256) return;
      if (!mem_.at(LinearOf(r.es, r.bp()), count * height)) return;
      setCharHeight(height);
      break;
    }
    case 0x11: setCharHeight(14); break;
    case 0x12: setCharHeight(8); break;
    case 0x14: setCharHeight(16); break;
    default: break;
  }
}

void BiosVideo::putCell(int row, int column, uint8_t ch, uint8_t attribute) {
  // Two bytes per cell, character first: row 2, column 5 on 80 columns is at offset 330. Neither
  // coordinate is checked here, so callers clip them first.
  const uint32_t at = textLinear() + (uint32_t(row) * columns() + uint32_t(column)) * 2;
  mem_.write8(at, ch);
  mem_.write8(at + 1, attribute);
}

// Lines move up inside the window; the lines freed at its bottom (all of
// them for 0) are blanked with the attribute.
void BiosVideo::scrollWindow(int top, int left, int bottom, int right, int lines, uint8_t attribute) {
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  const uint32_t base = textLinear();
  const uint32_t stride = columns() * 2u;
  const uint32_t width = uint32_t(right - left + 1) * 2;
  // Runs from the top down, so each source row is read before it is overwritten. When lines equals
  // the height nothing is copied, and the loop below blanks the whole window.
  for (int row = top; row + lines <= bottom; ++row) {
    uint8_t* dst = mem_.at(base + uint32_t(row) * stride + uint32_t(left) * 2, width);
    const uint8_t* src = mem_.at(base + uint32_t(row + lines) * stride + uint32_t(left) * 2, width);
    if (dst && src) std::copy(src, src + width, dst);
  }
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) putCell(row, column, ' ', attribute);
}

void BiosVideo::scrollUp(RealModeRegs& r) {
  if (!mode_.text) return;
  const int lastRow = rows() - 1, lastColumn = columns() - 1;
  const int top = r.ch(), left = r.cl();
  // Only the lower right corner is clipped; a window that starts beyond the screen then has top >
  // bottom or left > right and is dropped.
  const int bottom = std::min<int>(r.dh(), lastRow), right = std::min<int>(r.dl(), lastColumn);
  if (top > bottom || left > right) return;
  scrollWindow(top, left, bottom, right, r.al(), r.bh());
}

// Function 13h writes as the teletype does: bell, backspace, line feed and
// carriage return act instead of showing, the text wraps at the line's end
// and a line feed or wrap below the last row scrolls the screen up.
void BiosVideo::writeString(RealModeRegs& r) {
  if (!mode_.text || r.bh() != 0) return;
  const bool pairs = r.al() & 0x02, moveCursor = r.al() & 0x01;
  const uint32_t count = r.cx(), unit = pairs ? 2 : 1;
  // The whole string must be reachable before anything is written; with attribute pairs it takes
  // two bytes per character.
  const uint8_t* text = mem_.at(LinearOf(r.es, r.bp()), count * unit);
  if (!text) return;
  const int lastRow = rows() - 1, width = columns();
  int row = std::min<int>(r.dh(), lastRow), column = std::min<int>(r.dl(), width - 1);
  // Leaves the column alone, so a line feed moves straight down; the wrap below resets it itself.
  // On the last row the row number stays and the text moves up instead.
  auto newLine = [&] {
    if (row < lastRow) {
      ++row;
      return;
    }
    scrollWindow(0, 0, lastRow, width - 1, 1, 0x07);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t ch = text[i * unit];
    const uint8_t attribute = pairs ? text[i * unit + 1] : r.bl();
    switch (ch) {
      case kBell: break;
      case kBackspace: column = std::max(column - 1, 0); break;
      case kLineFeed: newLine(); break;
      case kReturn: column = 0; break;
      default:
        putCell(row, column, ch, attribute);
        // Wraps as soon as the last column is filled, so 80 characters from column 0 of an
        // 80-column screen end at column 0 of the next row. This keeps column below width for the
        // next cell.
        if (++column == width) {
          column = 0;
          newLine();
        }
        break;
    }
  }
  // Without the flag the stored cursor stays where it was, although the text has been written. Row
  // 5, column 10 is stored as 050Ah.
  if (moveCursor) mem_.write16(kBdaCursorPositions, uint16_t(row << 8 | column));
}

}  // namespace zova
