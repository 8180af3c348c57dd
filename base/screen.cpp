#include "base/screen.h"

#include <algorithm>
#include <cstring>

#include "base/dpmi.h"
#include "base/mem.h"
#include "base/mouse.h"
#include "base/realmode.h"
#include "base/realmode_buffer.h"
#include "base/screen_state.h"
#include "base/text_layout.h"
#include "host/cpu_interrupts.h"

namespace zova {

bool ScreenBiosOutput = false;

namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kEmptyCell = 0x09;
constexpr uint8_t kSpace = ' ';

// The characters a mirrored screen swaps so that pairs still enclose.
uint8_t MirroredChar(uint8_t c) {
  switch (c) {
    case kEmptyCell: return kSpace;
    case 0x10: return 0x11;  // the triangles pointing right and left
    case 0x11: return 0x10;
    default: return c < 0x80 ? uint8_t(MirrorBracket(c)) : c;
  }
}

Rect Clipped(const Rect& r) {
  Rect c;
  c.a.x = std::max(r.a.x, 0);
  c.a.y = std::max(r.a.y, 0);
  c.b.x = std::min(r.b.x, Screen.columns);
  c.b.y = std::min(r.b.y, Screen.rows);
  return c;
}

bool IsEmpty(const Rect& r) { return r.a.x >= r.b.x || r.a.y >= r.b.y; }

void Unite(Rect& r, const Rect& o) {
  r.a.x = std::min(r.a.x, o.a.x);
  r.a.y = std::min(r.a.y, o.a.y);
  r.b.x = std::max(r.b.x, o.b.x);
  r.b.y = std::max(r.b.y, o.b.y);
}

bool SameCells(const Cell* a, const Cell* b, int n) { return std::memcmp(a, b, size_t(n) * sizeof(Cell)) == 0; }

bool RowDiffers(int row, int left, int right) {
  return !SameCells(&CellAt(Screen.draw, left, row), &CellAt(Screen.shadow, left, row), right - left);
}

uint32_t VideoLinear(int column, int row) {
  return uint32_t(Screen.segment) * 16 + (uint32_t(row) * uint32_t(Screen.physicalColumns) + uint32_t(column)) * 2;
}

void WriteVideo(int column, int row, const Cell* cells, int count) {
  FarMemMove(DataSelector(), reinterpret_cast<uintptr_t>(cells), FlatSelector(), VideoLinear(column, row),
             size_t(count) * sizeof(Cell));
}

void WriteSpan(int column, int row, Cell* cells, int count) {
  if (ScreenBiosOutput)
    ScreenWriteBios(column, row, cells, count);
  else
    WriteVideo(column, row, cells, count);
}

// Copies the box from the draw buffer into the shadow buffer.
void RecordShown(const Rect& box) {
  const int width = box.b.x - box.a.x;
  if (box.b.y - box.a.y > 1 && width * 2 >= Screen.columns) {
    const int first = box.a.y * Screen.columns + box.a.x, last = (box.b.y - 1) * Screen.columns + box.b.x;
    std::memcpy(Screen.shadow + first, Screen.draw + first, size_t(last - first) * sizeof(Cell));
    return;
  }
  for (int row = box.a.y; row < box.b.y; ++row)
    std::memcpy(&CellAt(Screen.shadow, box.a.x, row), &CellAt(Screen.draw, box.a.x, row), size_t(width) * sizeof(Cell));
}

}  // namespace

void ScreenBuffersFree() {
  if (Screen.output != Screen.draw) MemFreeAndNil(Screen.output);
  Screen.output = nullptr;
  MemFreeAndNil(Screen.draw);
  MemFreeAndNil(Screen.shadow);
}

int ScreenColumns() { return Screen.columns; }
int ScreenRows() { return Screen.rows; }
const Cell* ScreenDrawBuffer() { return Screen.draw; }
const Cell* ScreenShadowBuffer() { return Screen.shadow; }

void ScreenBufferSetup() {
  const size_t bytes = size_t(Screen.columns) * size_t(Screen.rows) * sizeof(Cell);
  if (!RtlMode) {
    if (Screen.output != Screen.draw) MemFreeAndNil(Screen.output);
    Screen.output = Screen.draw;
    return;
  }
  if (Screen.output && Screen.output != Screen.draw)
    std::memset(Screen.output, 0, bytes);
  else
    Screen.output = static_cast<Cell*>(MemAllocZero(bytes));
}

void ScreenBufferClear() {
  if (Screen.shadow) std::memset(Screen.shadow, 0, size_t(Screen.columns) * size_t(Screen.rows) * sizeof(Cell));
}

void ScreenReset() {
  ScreenBufferSetup();
  ScreenBufferClear();
}

void ScreenUpdateBegin(const Rect& r) {
  const Rect c = Clipped(r);
  if (!IsEmpty(c)) {
    if (Screen.dirtyValid)
      Unite(Screen.dirty, c);
    else
      Screen.dirty = c;
    Screen.dirtyValid = true;
  }
  ++Screen.lockCount;
}

void ScreenUpdateEnd(bool flush) {
  Screen.lockCount = std::max(Screen.lockCount - 1, 0);
  if (!flush || Screen.lockCount != 0 || !Screen.dirtyValid) return;
  const Rect c = Clipped(Screen.dirty);
  Screen.dirtyValid = false;
  if (!IsEmpty(c)) ScreenMirrorUpdate(c);
}

void ScreenUpdateEndNoFlush() { ScreenUpdateEnd(false); }

void ScreenUpdateFlushAll(bool flush) {
  if (flush && Screen.dirtyValid) {
    Screen.lockCount = 1;
    ScreenUpdateEnd(true);
  }
  Screen.lockCount = 0;
}

void ScreenMirrorUpdate(const Rect& r) {
  if (!Screen.draw || !Screen.shadow) return;
  const Rect c = Clipped(r);
  if (IsEmpty(c)) return;
  if (!RtlMode)
    for (int row = c.a.y; row < c.b.y; ++row)
      for (int column = c.a.x; column < c.b.x; ++column)
        if (CellAt(Screen.draw, column, row).ch == kEmptyCell) CellAt(Screen.draw, column, row).ch = kSpace;
  int top = c.a.y, bottom = c.b.y;
  while (top < bottom && !RowDiffers(top, c.a.x, c.b.x)) ++top;
  while (bottom > top && !RowDiffers(bottom - 1, c.a.x, c.b.x)) --bottom;
  if (top == bottom) return;
  int left = c.b.x, right = c.a.x;
  for (int row = top; row < bottom; ++row)
    for (int column = c.a.x; column < c.b.x; ++column) {
      const Cell& d = CellAt(Screen.draw, column, row);
      const Cell& s = CellAt(Screen.shadow, column, row);
      if (d.ch == s.ch && d.attr == s.attr) continue;
      left = std::min(left, column);
      right = std::max(right, column + 1);
    }
  const Rect box{{left, top}, {right, bottom}};
  ScreenFlushRect(box);
  RecordShown(box);
}

void ScreenFlushRect(const Rect& box) {
  // The screen columns the box takes; the mirrored ones in right-to-left mode.
  const int screenLeft = RtlMode ? Screen.columns - box.b.x : box.a.x;
  const int screenRight = RtlMode ? Screen.columns - box.a.x : box.b.x;
  bool mouseHidden = false;
  const bool mouseShown = MousePresent() && MouseDriverCursorVisible();
  if (mouseShown) {
    CpuDisableInterrupts();
    MousePollIdle();
    if (MouseColumn >= screenLeft && MouseColumn < screenRight && MouseRow >= box.a.y && MouseRow < box.b.y) {
      MouseCursorHide();
      mouseHidden = true;
    }
  }
  if (RtlMode && Screen.output != Screen.draw)
    for (int row = box.a.y; row < box.b.y; ++row)
      for (int column = box.a.x; column < box.b.x; ++column) {
        const Cell& d = CellAt(Screen.draw, column, row);
        CellAt(Screen.output, Screen.columns - 1 - column, row) = {MirroredChar(d.ch), d.attr};
      }
  ScreenFlushRegion(box.a.x, box.a.y, box.b.x, box.b.y);
  if (mouseShown) {
    CpuEnableInterrupts();
    if (mouseHidden) MouseCursorShow();
  }
}

void ScreenFlushRegion(int left, int top, int right, int bottom) {
  if (!Screen.output) return;
  if (RtlMode) {
    const int mirroredLeft = Screen.columns - right;
    right = Screen.columns - left;
    left = mirroredLeft;
  }
  const bool oneSpan = Screen.physicalColumns == Screen.columns &&
                       (ScreenBiosOutput || (bottom - top > 1 && (right - left) * 2 >= Screen.columns));
  if (oneSpan) {
    const int count = (bottom - 1 - top) * Screen.columns + (right - left);
    WriteSpan(left, top, &CellAt(Screen.output, left, top), count);
    return;
  }
  for (int row = top; row < bottom; ++row) WriteSpan(left, row, &CellAt(Screen.output, left, row), right - left);
}

void ScreenWriteBios(int column, int row, Cell* cells, int count) {
  // Writing the very last cell would make the BIOS scroll the screen.
  const int end = (row * Screen.columns + column) + count;
  if (end >= Screen.columns * Screen.rows) count = Screen.columns * Screen.rows - 1 - (row * Screen.columns + column);
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) {
    uint8_t& ch = cells[i].ch;
    if (ch == 0x07) ch = '*';
    if (ch == 0x08 || ch == 0x0A || ch == 0x0D) ch = '.';
  }
  // The cells pass through the transfer buffer: long spans go in pieces that fit.
  const TransferBufferInfo& tb = TransferBuffer();
  const int perCall = int(std::min<uint32_t>(tb.size / sizeof(Cell), 0xFFFF));
  if (perCall <= 0 || !TransferBufferAcquire()) return;
  for (int done = 0; done < count;) {
    const int n = std::min(perCall, count - done);
    const int at = row * Screen.columns + column + done;
    if (!TransferBufWrite(0, cells + done, size_t(n) * sizeof(Cell))) break;
    RealModeRegs r{};
    r.setAx(0x1302);
    r.setBx(0);
    r.setCx(uint16_t(n));
    r.setDx(uint16_t((at / Screen.columns) << 8 | (at % Screen.columns)));
    r.es = tb.segment;
    r.ebp = tb.offset;
    if (!RealModeIntr(kVideoVector, r)) break;
    done += n;
  }
  TransferBufferRelease();
}

}  // namespace zova
