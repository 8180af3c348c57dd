/*
 * Joins the program's video, keyboard, mouse and idle interrupts to a terminal. Input is read by
 * pumpInput, decoded into events and routed to typed_ or the mouse; feedKeyboard then passes keys
 * to the BIOS buffer or the keyboard controller, and deliverInterrupts calls the program's
 * handlers. Output goes the other way: frame builds a picture from video memory, and presenter_
 * turns it into terminal bytes. The services drive all this when the program calls them. Int 2Fh
 * stands apart, with a watch on its vector.
 */
#include "host/console_hardware.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/bios_data.h"
#include "host/display_glyphs.h"
#include "host/multiplex.h"
#include "host/runtime_break.h"

namespace zova {

namespace {

constexpr uint8_t kKeyboardIrqVector = 0x09;
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kIdleVector = 0x28;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kMouseVector = 0x33;

constexpr uint16_t kCtrlC = 0x2E03;
constexpr size_t kTypedKeysMax = 4096;
constexpr size_t kReadChunk = 4096;
constexpr uint64_t kNsPerMs = 1000000;
// Long work shows its progress this often; waiting for input shows at once.
constexpr uint64_t kPresentIntervalNs = 30 * kNsPerMs;
// A lone ESC is the Esc key when nothing follows within this time.
constexpr uint64_t kEscTimeoutNs = 40 * kNsPerMs;
constexpr int kIdleWaitMs = 20;
constexpr int kBlockingReadWaitMs = 50;
// Empty polls closer together than the gap, this many in a row, make a busy
// wait: each further one waits for input a little.
constexpr uint64_t kBusyPollGapNs = 1 * kNsPerMs;
constexpr int kBusyPollStreak = 64;
constexpr int kBusyPollWaitMs = 2;

constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kMouseCursorXor = 0x77;  // the driver's text cursor inverts the cell's colours
constexpr int kPixelsPerCell = 8;

// Where the mouse driver's own real-mode code and stack live: the address a
// user handler returns to, and the stack that holds it.
constexpr uint16_t kMouseDriverSegment = 0xC900;
constexpr uint16_t kMouseDriverReturn = 0x0000;
constexpr uint16_t kMouseDriverStack = 0x00FC;
constexpr uint32_t kFlatLimit = 0xFFFFFFFF;

// A selector over the whole linear space, made as a program would make it;
// 0 when the host has none to give.
uint16_t FlatSelectorOf(Machine& machine) {
  DpmiRegs alloc;
  alloc.setAx(0x0000);
  alloc.setCx(1);
  machine.int31(alloc);
  if (alloc.carry) return 0;
  const uint16_t selector = alloc.ax();
  DpmiRegs base;
  base.setAx(0x0007);
  base.setBx(selector);
  machine.int31(base);
  DpmiRegs limit;
  limit.setAx(0x0008);
  limit.setBx(selector);
  DpmiRegs::SetPair(limit.ecx, limit.edx, kFlatLimit);
  machine.int31(limit);
  return base.carry || limit.carry ? 0 : selector;
}

// Real-mode addresses are packed with the segment in the high word: C90000FCh is C900h:00FCh.
uint16_t SegmentOf(uint32_t realAddress) { return uint16_t(realAddress >> 16); }
uint16_t OffsetOf(uint32_t realAddress) { return uint16_t(realAddress); }

}  // namespace

ConsoleHardware::ConsoleHardware(Machine& machine)
    : machine_(machine),
      cpu_(machine.interruptFlag()),
      video_(machine.memory()),
      bios_(machine.memory()),
      kbc_([this] { return cpu_.enabled() && EnterProgramInterrupt(machine_, cpu_, kKeyboardIrqVector); }),
      mouse_([this](const MouseHandlerCall& call) { return callMouseHandler(call); }),
      presenter_(TerminalColorsFromEnv(std::getenv("COLORTERM"))),
      glyphs_(Cp437Glyphs()) {
  // Power-on comes before the mouse is given its limits, which are taken from the columns and rows
  // of the video state.
  video_.powerOn();
  mouse_.setScreen(video_.columns(), video_.rows());
  machine_.setInterruptService(kVideoVector, [this](RealModeRegs& r) { videoService(r); });
  machine_.setInterruptService(kKeyboardVector, [this](RealModeRegs& r) { keyboardService(r); });
  machine_.setInterruptService(kMouseVector, [this](RealModeRegs& r) { mouseService(r); });
  machine_.setInterruptService(kIdleVector, [this](RealModeRegs&) { idleService(); });
  machine_.setInterruptService(kMultiplexVector, MultiplexService);
  video_.vga().mapPorts(machine_.ports());
  kbc_.mapPorts(machine_.ports());
  // Keyboard and mouse calls are refused while interrupts are off, so what was held back needs
  // another delivery; this hook gives cpu_ a way to ask for it.
  cpu_.setPendingHook([this] { deliverInterrupts(); });
}

ConsoleHardware::~ConsoleHardware() { closeTerminal(); }

ConsoleHardware* ConsoleHardware::Current() {
  Machine* m = Machine::Current();
  return m ? &m->console() : nullptr;
}

void ConsoleHardware::ensureTerminal() {
  if (terminalTried_ || machine_.options().headless) return;
  // Set before the attempt, so a failure is reported once and not repeated at every service call.
  terminalTried_ = true;
  std::string error;
  if (!openTerminal(error)) std::fprintf(stderr, "zova: the screen stays dark: %s\n", error.c_str());
}

bool ConsoleHardware::openTerminal(std::string& error) {
  if (session_) return true;
  const int fd = TerminalSession::OpenControllingTerminal();
  if (fd < 0) {
    error = "no controlling terminal";
    return false;
  }
  // The descriptor is closed here if the session cannot start; otherwise it is kept in terminalFd_
  // and closed by closeTerminal.
  session_ = TerminalSession::Start(fd, error);
  if (!session_) {
    ::close(fd);
    return false;
  }
  terminalFd_ = fd;
  terminalGone_ = false;
  decoder_.setEraseByte(session_->eraseByte());
  int columns = 0, rows = 0;
  if (session_->size(columns, rows)) {
    presenter_.setTerminalSize(columns, rows);
    video_.setMaxRows(rows);
  }
  presenter_.invalidate();
  return true;
}

void ConsoleHardware::closeTerminal() {
  if (!session_) return;
  // The terminal is restored while its descriptor is still open; closing it first would leave the
  // session nothing to restore through.
  session_->restore();
  session_.reset();
  ::close(terminalFd_);
  terminalFd_ = -1;
}

void ConsoleHardware::pushKey(const KeyStroke& key) { takeKey(key); }

void ConsoleHardware::pushMouse(const MouseReport& report) { mouse_.report(report); }

void ConsoleHardware::pushTerminalBytes(std::string_view bytes) {
  std::vector<TerminalEvent> events;
  decoder_.feed(bytes, events);
  // No more bytes are awaited, so a trailing ESC becomes a key at once instead of after the
  // timeout.
  decoder_.flushPending(events);
  route(events);
}

void ConsoleHardware::setGlyphs(const GlyphTable& glyphs) {
  glyphs_ = glyphs;
  decoder_.setGlyphs(glyphs);
}

void DisplaySetGlyphs(const GlyphTable& glyphs) {
  if (ConsoleHardware* c = ConsoleHardware::Current()) c->setGlyphs(glyphs);
}

TextFrame ConsoleHardware::frame(std::vector<uint8_t>& cells) const {
  const int columns = video_.columns(), rows = video_.rows();
  // Zeroed first, so outside text mode, or when the text memory cannot be reached, the frame is
  // blank and holds nothing from the previous one.
  cells.assign(size_t(columns) * size_t(rows) * 2, 0);
  const VgaState& vga = video_.vga();
  if (vga.textMode()) {
    if (const uint8_t* text = machine_.memory().at(video_.textLinear(), uint32_t(cells.size())))
      std::copy(text, text + cells.size(), cells.begin());
    // With blinking on, bit 7 of an attribute is not part of the background colour, so it is
    // removed: 9Eh becomes 1Eh.
    if (vga.blink)
      for (size_t i = 1; i < cells.size(); i += 2) cells[i] &= uint8_t(~kBlinkBit);
  }
  const int mouseColumn = mouse_.x() / kPixelsPerCell, mouseRow = mouse_.y() / kPixelsPerCell;
  // The XOR changes the colour bits and leaves the intensity and blink bits: 1Eh becomes 69h. The
  // position is checked first because the mouse may lie outside the current screen.
  if (mouse_.cursorVisible() && mouseColumn < columns && mouseRow < rows)
    cells[(size_t(mouseRow) * size_t(columns) + size_t(mouseColumn)) * 2 + 1] ^= kMouseCursorXor;

  TextFrame f;
  f.cells = cells;
  f.columns = columns;
  f.rows = rows;
  // The frame points at this object's glyph table, so it must not outlive the object.
  f.glyphs = &glyphs_;
  f.palette = vga.textPalette();
  const uint16_t position = video_.cursorPosition();
  // Outside text mode the row is one past the last, which puts the cursor off the screen.
  f.cursor.row = vga.textMode() ? position >> 8 : rows;
  f.cursor.column = position & 0xFF;
  f.cursor.shape = video_.cursorShape();
  f.cursor.charHeight = video_.charHeight();
  return f;
}

void ConsoleHardware::presentTo(TerminalOutput& output, std::string& out) const {
  std::vector<uint8_t> cells;
  output.present(frame(cells), out);
}

void ConsoleHardware::present(bool now) {
  if (!session_ || terminalGone_) return;
  const uint64_t t = nowNs();
  // A skipped frame leaves lastPresentNs_ alone, so steady calls still get a picture through once
  // the interval is over.
  if (!now && t - lastPresentNs_ < kPresentIntervalNs) return;
  lastPresentNs_ = t;
  std::string out;
  presenter_.present(frame(frameCells_), out);
  // After a failed write, present and pumpInput leave the terminal alone, and waitForKey stops
  // waiting for it.
  if (!out.empty() && !session_->write(out)) terminalGone_ = true;
}

bool ConsoleHardware::ownKeyboardHandler() const {
  return ProgramInterruptHandler(machine_, kKeyboardIrqVector) != nullptr;
}

void ConsoleHardware::pumpInput(int waitMs) {
  std::vector<TerminalEvent> events;
  if (session_ && !terminalGone_) {
    if (decoder_.pendingBytes() > 0) {
      const uint64_t waited = nowNs() - pendingSinceNs_;
      const uint64_t left = waited >= kEscTimeoutNs ? 0 : kEscTimeoutNs - waited;
      // The wait is cut to what remains of the ESC timeout, rounded up so that the read does not
      // come back just too early: 25.5 ms waited leaves 14.5 ms, hence 15.
      waitMs = std::min<int>(waitMs, int((left + kNsPerMs - 1) / kNsPerMs));
    }
    uint8_t buffer[kReadChunk];
    const long n = session_->read(buffer, sizeof buffer, waitMs);
    if (n < 0) {
      terminalGone_ = true;
    } else if (n > 0) {
      decoder_.feed(std::span<const uint8_t>(buffer, size_t(n)), events);
      // Restarted by each arrival, so an escape sequence that comes in slowly is given the full
      // timeout after its latest bytes.
      pendingSinceNs_ = nowNs();
    }
    if (decoder_.pendingBytes() > 0 && nowNs() - pendingSinceNs_ >= kEscTimeoutNs) decoder_.flushPending(events);
    int columns = 0, rows = 0;
    if (session_->takeResize() && session_->size(columns, rows)) {
      presenter_.setTerminalSize(columns, rows);
      video_.setMaxRows(rows);
    }
  }
  route(events);
  // Without a handler the reports stay queued until the program asks for the mouse state through
  // int 33h.
  if (mouse_.handlerSet()) takeMouseReports();
}

void ConsoleHardware::route(const std::vector<TerminalEvent>& events) {
  for (const TerminalEvent& e : events) {
    if (e.kind == TerminalEvent::Kind::kKey)
      takeKey(e.key);
    else
      mouse_.report(e.mouse);
  }
}

void ConsoleHardware::takeKey(const KeyStroke& key) {
  // While the runtime checks for Ctrl-C, the key raises a break and is not queued, so the program
  // does not also read it as input.
  if (key.code == kCtrlC && RuntimeCtrlCChecking()) {
    RuntimeRaiseBreak();
    return;
  }
  // Keys beyond the limit are dropped, which bounds the queue when the program never reads.
  if (typed_.size() < kTypedKeysMax) typed_.push_back(key);
}

void ConsoleHardware::feedKeyboard() {
  // Without a handler of the program's own, bytes left in the controller have no reader and are
  // discarded. Keys then go to the BIOS buffer until it refuses one; that key and those after it
  // wait in typed_ in order.
  if (!ownKeyboardHandler()) {
    if (!kbc_.idle()) kbc_.reset();
    while (!typed_.empty() && bios_.store(typed_.front())) typed_.pop_front();
    return;
  }
  // One keystroke per poll: the handler's ring is read between polls.
  while (!typed_.empty() && kbc_.idle()) {
    const ScanCodeSequence codes = PortScanCodes(typed_.front());
    typed_.pop_front();
    if (codes.count == 0) continue;  // a character no key of the keyboard types
    kbc_.sendBytes(codes.bytes.data(), codes.count);
    break;
  }
}

// Returns whether there were reports to take, which mouseService uses to tell a real change from
// an empty poll. The BIOS shift state is left alone when the program handles the keyboard itself.
bool ConsoleHardware::takeMouseReports() {
  if (!mouse_.takeReports()) return false;
  if (!ownKeyboardHandler()) bios_.setModifiers(mouse_.shiftFlags());
  return true;
}

void ConsoleHardware::deliverInterrupts() {
  if (!cpu_.enabled()) return;
  kbc_.deliver();
  mouse_.deliver();
}

// The driver far-calls the user handler; for a DPMI real-mode callback the
// machine enters the program's procedure as the DPMI host does, with the
// driver's return address on the real-mode stack.
bool ConsoleHardware::callMouseHandler(const MouseHandlerCall& call) {
  // False means the call was not made because interrupts are off. The later returns give true even
  // when the handler cannot be entered, so true does not prove that it ran.
  if (!cpu_.enabled()) return false;
  // Made at the first call and kept for later ones; a failure leaves 0, and the next call tries
  // again.
  if (callbackStackSelector_ == 0) callbackStackSelector_ = FlatSelectorOf(machine_);
  const RealModeCallback* cb = machine_.realModeCallback(call.segment, call.offset);
  const StartupInfo program = machine_.startupInfo();
  // The procedure is entered below through a plain function pointer, so only a callback in the
  // program's own code segment will do.
  if (!cb || cb->codeSelector != program.codeSelector || callbackStackSelector_ == 0) return true;
  LowMemory& mem = machine_.memory();
  const uint32_t stack = LinearOf(kMouseDriverSegment, kMouseDriverStack);
  // A far return address has the offset at SS:SP and the segment two bytes above. C900h:00FCh is
  // linear C90FCh, which is also what ESI receives.
  mem.write16(stack, kMouseDriverReturn);
  mem.write16(stack + 2, kMouseDriverSegment);
  RealModeRegs regs{};
  regs.setAx(call.conditions);
  regs.setBx(call.buttons);
  regs.setCx(call.x);
  regs.setDx(call.y);
  regs.cs = call.segment;
  regs.ip = call.offset;
  regs.ss = kMouseDriverSegment;
  regs.sp = kMouseDriverStack;
  // The registers are copied into the record the program named when it made the callback, since
  // the procedure finds them there through ES:EDI.
  if (!machine_.selectorMove(program.dataSelector, reinterpret_cast<uintptr_t>(&regs), cb->recordSelector, cb->record,
                             sizeof regs))
    return true;
  DpmiRegs entry;
  // DS:ESI must reach the real-mode stack; with a selector over all linear space, ESI can be the
  // linear address itself.
  entry.ds = callbackStackSelector_;
  entry.esi = stack;
  entry.es = cb->recordSelector;
  entry.edi = cb->record;
  // Interrupts stay off while the procedure runs, so a keyboard or mouse event meanwhile is
  // refused and cannot enter a handler inside this one. They were on at entry, so turning them on
  // afterwards restores the earlier state.
  cpu_.restore(false);
  reinterpret_cast<RealModeCallbackProc>(cb->procedure)(entry);
  cpu_.restore(true);
  return true;
}

void ConsoleHardware::throttleEmptyPoll() {
  const uint64_t now = nowNs();
  // One gap of 1 ms or more starts the count again, so a program that polls now and then is never
  // slowed.
  emptyPollStreak_ = now - lastEmptyPollNs_ < kBusyPollGapNs ? emptyPollStreak_ + 1 : 0;
  if (emptyPollStreak_ >= kBusyPollStreak && session_) {
    present(false);
    pumpInput(kBusyPollWaitMs);
  }
  // Read again after the wait: measured from the earlier time, the 2 ms wait would itself exceed
  // the 1 ms gap and end the streak.
  lastEmptyPollNs_ = nowNs();
}

void ConsoleHardware::waitForKey(bool enhanced) {
  present(true);
  // Stops without a key when there is no usable terminal, as none could arrive. It also stops when
  // the program has its own keyboard handler, because keys then go to the controller and this
  // buffer would not fill.
  while (!bios_.ready(enhanced) && session_ && !terminalGone_ && !ownKeyboardHandler()) {
    pumpInput(kBlockingReadWaitMs);
    feedKeyboard();
    deliverInterrupts();
  }
}

void ConsoleHardware::keyboardService(RealModeRegs& r) {
  ensureTerminal();
  const uint8_t function = r.ah();
  const bool read = function == 0x00 || function == 0x10;
  const bool peek = function == 0x01 || function == 0x11;
  // Input is taken in before the service answers, so even a peek that does not wait sees keys
  // typed since the last call.
  pumpInput(0);
  feedKeyboard();
  deliverInterrupts();
  if (read)
    waitForKey(function == 0x10);
  else
    present(false);
  bios_.int16(r);
  if (peek && r.zero()) throttleEmptyPoll();
}

void ConsoleHardware::mouseService(RealModeRegs& r) {
  ensureTerminal();
  const bool state = r.ax() == 0x0003;
  pumpInput(0);
  feedKeyboard();
  deliverInterrupts();
  // Reports are taken before int33 answers, so the state it returns includes the latest movement
  // and buttons.
  const bool moved = state && takeMouseReports();
  mouse_.int33(r);
  present(false);
  if (state && !moved) throttleEmptyPoll();
}

void ConsoleHardware::videoService(RealModeRegs& r) {
  ensureTerminal();
  video_.int10(r);
  // The call may have changed the text size, so the mouse limits are set again each time.
  mouse_.setScreen(video_.columns(), video_.rows());
}

void ConsoleHardware::idleService() {
  ensureTerminal();
  present(true);
  // Worked out before pumping: with input already waiting the call must not sleep, or the program
  // would get it up to 20 ms late.
  const bool waiting = !typed_.empty() || !bios_.empty() || !kbc_.idle() || mouse_.reportsWaiting();
  pumpInput(session_ && !waiting ? kIdleWaitMs : 0);
  feedKeyboard();
  deliverInterrupts();
}

void ConsoleHardware::vectorChanged(uint8_t vector) {
  if (vector == kMultiplexVector) watchMultiplexVector();
}

// The program's own multiplex handler cannot run as x86 code here; once its
// vector points at code the machine knows, the machine serves it there.
void ConsoleHardware::watchMultiplexVector() {
  const uint32_t vector = ReadVector(machine_.memory(), kMultiplexVector);
  // An unchanged vector keeps its entry; a changed one has the old entry removed before the new
  // code is examined.
  if (multiplexStub_ && *multiplexStub_ == vector) return;
  if (multiplexStub_) {
    machine_.setRealModeEntry(SegmentOf(*multiplexStub_), OffsetOf(*multiplexStub_), nullptr);
    multiplexStub_.reset();
  }
  const uint32_t linear = LinearOf(SegmentOf(vector), OffsetOf(vector));
  // With unknown code nothing is registered and multiplexStub_ stays empty, so the next change of
  // the vector is examined afresh.
  if (!RecogniseMultiplexStub(machine_.memory(), linear)) return;
  multiplexStub_ = vector;
  machine_.setRealModeEntry(SegmentOf(vector), OffsetOf(vector), [this, linear](RealModeRegs& r, std::span<const uint16_t>) {
    // Code changed since it was installed is not run: the call returns as from an IRET.
    const std::optional<uint32_t> previous = RecogniseMultiplexStub(machine_.memory(), linear);
    if (!previous) return;
    ServeMultiplexStub(r, *previous, [this](RealModeRegs& regs, uint32_t address) { callRealMode(regs, address); });
  });
}

// A far call with the flags pushed, as the handler makes it; code the
// machine does not know returns the record as it was (an IRET).
void ConsoleHardware::callRealMode(RealModeRegs& r, uint32_t address) {
  // The record's CS:IP carries the target of the call, so the caller's values are saved here and
  // put back afterwards; the other registers keep what the call returned.
  const uint16_t cs = r.cs, ip = r.ip;
  r.cs = SegmentOf(address);
  r.ip = OffsetOf(address);
  DpmiRegs d;
  d.setAx(0x0301);
  d.setCx(0);
  d.es = machine_.startupInfo().dataSelector;
  d.edi = reinterpret_cast<uintptr_t>(&r);
  machine_.int31(d);
  r.cs = cs;
  r.ip = ip;
}

}  // namespace zova
