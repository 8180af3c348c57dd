#pragma once
// Test support for the console: a headless machine on a manual clock at
// noon, with the console layer's switches at their start values. Keys and
// mouse reports go in through the machine's console, as typed on a
// terminal; the screen is read from low memory.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/console_events.h"
#include "base/dpmi.h"
#include "base/keyboard.h"
#include "base/keyboard_state.h"
#include "base/mem.h"
#include "base/mouse.h"
#include "base/screen.h"
#include "base/screen_state.h"
#include "base/text_layout.h"
#include "base/video.h"
#include "host/console_hardware.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "host/runtime_break.h"

namespace zova {

class ConsoleTestMachine {
 public:
  static constexpr uint64_t kNoonNs = 12ull * 3600 * 1000000000;
  // A BIOS tick is 54925.4 us; whole microseconds a little over it keep the
  // count exact over many ticks.
  static constexpr uint64_t kTickNs = 54926000;

  explicit ConsoleTestMachine(const std::vector<std::string>& extraOptions = {})
      : machine_(Options(extraOptions), clock_, NextTimeOfDay()) {
    DpmiUnitInit();
    RuntimeSetCtrlCChecking(false);  // as the console's start leaves it
    KeyboardHandlerMode = kKbdModeEnhanced;
    MouseHandlerMode = kMouseModePoll;
    CkEventTick = 1;
    ScreenBiosOutput = false;
    RtlMode = false;
    KbdBreakRequest = 0;
    EventQueueAlloc();
    MouseUnitInit();
    KbdQueueClear();
  }
  ~ConsoleTestMachine() {
    ConsoleDone();
    ScreenBuffersFree();
    MemFreeAndNil(ScreenFontGlyphs);
    MemFreeAndNil(ScreenPalette);
    ScreenFontHeight = 0;
    RtlMode = false;
  }

  Machine& machine() { return machine_; }
  ConsoleHardware& hw() { return machine_.console(); }
  LowMemory& mem() { return machine_.memory(); }
  void advanceTicks(int n) { clock_.advanceNs(uint64_t(n) * kTickNs); }
  void advanceMs(uint64_t ms) { clock_.advanceMs(ms); }

  // What the screen shows: character and attribute of a text cell.
  uint8_t screenChar(int column, int row) { return mem().read8(CellLinear(column, row)); }
  uint8_t screenAttr(int column, int row) { return mem().read8(CellLinear(column, row) + 1); }
  std::string screenText(int column, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(screenChar(column + i, row));
    return s;
  }
  void pokeScreen(int column, int row, uint8_t ch) { mem().write8(CellLinear(column, row), ch); }

  // Raw scan-code bytes from the keyboard to the controller, delivered.
  void scanBytes(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> b(bytes);
    hw().keyboardController().sendBytes(b.data(), b.size());
    hw().keyboardController().deliver();
  }

 private:
  // Each machine starts a minute after the last one, so that no state kept
  // for the run (the last empty poll, timers) sees a time it already saw.
  // Each machine a minute later than the one before, between noon and
  // 22:00, so that no test runs across midnight.
  static uint64_t NextTimeOfDay() {
    static uint64_t minutes = 0;
    constexpr uint64_t kMinutesBeforeTen = 600;
    return kNoonNs + (minutes++ % kMinutesBeforeTen) * 60ull * 1000000000;
  }
  static MachineOptions Options(const std::vector<std::string>& extra) {
    std::vector<const char*> args = {"zova", "--headless"};
    for (const std::string& a : extra) args.push_back(a.c_str());
    MachineOptions o;
    std::string error;
    ParseMachineOptions(int(args.size()), args.data(), o, error);
    return o;
  }
  uint32_t CellLinear(int column, int row) { return 0xB8000 + uint32_t(row * machine_.console().video().columns() + column) * 2; }

  ManualClock clock_;
  Machine machine_;
};

// All the key events that wait, taken one after another.
inline std::vector<UiEvent> TakeKeyEvents() {
  std::vector<UiEvent> out;
  for (int guard = 0; guard < 256; ++guard) {
    UiEvent e;
    KbdGetKeyEvent(&e, true);
    if (e.kind == kEventNone) break;
    out.push_back(e);
  }
  return out;
}

}  // namespace zova
