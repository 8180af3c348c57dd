#pragma once
// The console of the machine: the VGA with its video BIOS (int 10h), the
// keyboard with its BIOS (int 16h) and controller ports, the mouse driver
// (int 33h), the idle call (int 28h) and the multiplex interrupt (int 2Fh),
// shown on and fed from the controlling terminal, or, headless, fed by the
// caller and read from low memory.
//
// The terminal opens when the program first uses the screen, keyboard or
// mouse (never with --headless). The screen is presented whenever the
// program asks for input or idles, and during long work, at its polls and
// clock reads, at most every few tens of milliseconds.
// Typed keys wait in the keyboard until the BIOS buffer has room, or, while
// the program's own int 9 handler is installed, go to it as port 60h scan
// codes, one keystroke per poll, so its ring is never flooded.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bios_keyboard.h"
#include "host/bios_video.h"
#include "host/cpu_interrupts.h"
#include "host/keyboard_controller.h"
#include "host/machine.h"
#include "host/mouse_driver.h"
#include "host/terminal_input.h"
#include "host/terminal_output.h"
#include "host/terminal_session.h"

namespace zova {

class ConsoleHardware {
 public:
  // Installs the services and ports on the machine, which it lives in.
  explicit ConsoleHardware(Machine& machine);
  ~ConsoleHardware();
  ConsoleHardware(const ConsoleHardware&) = delete;
  ConsoleHardware& operator=(const ConsoleHardware&) = delete;

  // The current machine's console, or null.
  static ConsoleHardware* Current();

  // The machine's notes: DOS set an interrupt vector; the program read the
  // BIOS clock.
  void vectorChanged(uint8_t vector);
  void clockRead() { present(false); }

  // Takes over the controlling terminal; false with the reason when there
  // is none. Without it the console is headless.
  bool openTerminal(std::string& error);
  // Gives the terminal back as it was found.
  void closeTerminal();
  bool hasTerminal() const { return session_ != nullptr; }

  // Headless input: as typed or clicked on a terminal.
  void pushKey(const KeyStroke& key);
  void pushMouse(const MouseReport& report);
  void pushTerminalBytes(std::string_view bytes);

  void setGlyphs(const GlyphTable& glyphs);

  // The screen as the terminal shows it: the text cells with the mouse
  // cursor, the cursor, the colours and glyphs.
  TextFrame frame(std::vector<uint8_t>& cells) const;
  // Appends what brings a terminal from the last frame to this one.
  void presentTo(TerminalOutput& output, std::string& out) const;

  BiosVideo& video() { return video_; }
  BiosKeyboard& biosKeyboard() { return bios_; }
  KeyboardController& keyboardController() { return kbc_; }
  MouseDriver& mouse() { return mouse_; }

 private:
  void keyboardService(RealModeRegs& r);
  void mouseService(RealModeRegs& r);
  void videoService(RealModeRegs& r);
  void idleService();
  // Opens the terminal on the first use of the console unless headless.
  void ensureTerminal();

  bool ownKeyboardHandler() const;
  // Reads the terminal (waiting up to waitMs for something) and hands out
  // what came: keys to the keyboard, reports to the mouse.
  void pumpInput(int waitMs);
  void route(const std::vector<TerminalEvent>& events);
  void takeKey(const KeyStroke& key);
  void feedKeyboard();
  bool takeMouseReports();
  void deliverInterrupts();
  bool callMouseHandler(const MouseHandlerCall& call);
  void throttleEmptyPoll();
  void waitForKey(bool enhanced);
  void present(bool now);
  void watchMultiplexVector();
  void callRealMode(RealModeRegs& r, uint32_t address);
  uint64_t nowNs() const { return machine_.clock().nowNs(); }

  Machine& machine_;
  InterruptFlag& cpu_;
  BiosVideo video_;
  BiosKeyboard bios_;
  KeyboardController kbc_;
  MouseDriver mouse_;

  TerminalInput decoder_;
  TerminalOutput presenter_;
  std::unique_ptr<TerminalSession> session_;
  int terminalFd_ = -1;
  bool terminalGone_ = false;
  bool terminalTried_ = false;
  GlyphTable glyphs_;
  std::vector<uint8_t> frameCells_;

  std::deque<KeyStroke> typed_;
  uint64_t lastPresentNs_ = 0;
  uint64_t pendingSinceNs_ = 0;
  uint64_t lastEmptyPollNs_ = 0;
  int emptyPollStreak_ = 0;
  uint16_t callbackStackSelector_ = 0;
  std::optional<uint32_t> multiplexStub_;  // real-mode address served as the program's handler
};

}  // namespace zova
