#include "base/console.h"

#include <cstdlib>

#include "base/console_events.h"
#include "base/dpmi.h"
#include "base/endian.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/realmode.h"
#include "base/vectors.h"
#include "host/multiplex_stub.h"
#include "host/runtime_break.h"

namespace zova {

namespace {

constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint16_t kHandlerParagraphs = 3;
static_assert(kMultiplexStubCode.size() <= kHandlerParagraphs * 16);

struct ConsoleState {
  bool active = false;
  bool exitHooked = false;
  BreakHandler previousBreak = nullptr;
  bool hooked = false;
  uint32_t oldMultiplex = 0;
  uint16_t handlerSelector = 0;
};
ConsoleState g_console;

bool BreakHandled() { return true; }

}  // namespace

void Int2FHookInstall() {
  if (g_console.hooked) return;
  const uint32_t old = DosGetVector(kMultiplexVector);
  const uint32_t block = DosMemAlloc(kHandlerParagraphs);
  if (block == 0) return;
  const uint16_t segment = uint16_t(block), selector = uint16_t(block >> 16);
  auto code = kMultiplexStubCode;
  StoreLe32(code.data() + kMultiplexStubOldVector, old);
  if (!RealMemWrite(code.data(), RealAddress(segment, 0), code.size()) ||
      !DosSetVector(kMultiplexVector, RealAddress(segment, 0))) {
    DosMemFree(selector);
    return;
  }
  g_console.hooked = true;
  g_console.oldMultiplex = old;
  g_console.handlerSelector = selector;
}

void Int2FHookRemove() {
  if (!g_console.hooked) return;
  DosSetVector(kMultiplexVector, g_console.oldMultiplex);
  DosMemFree(g_console.handlerSelector);
  g_console.hooked = false;
}

void ConsoleInit() {
  RuntimeSetCtrlCChecking(false);
  KbdQueueClear();
  KbdHandlerInstall();
  MouseInstall();
  Int2FHookInstall();
  g_console.previousBreak = RuntimeSetBreakHandler(BreakHandled);
}

void ConsoleDone() {
  RuntimeSetBreakHandler(g_console.previousBreak);
  Int2FHookRemove();
  MouseRemove();
  KbdHandlerRemove();
}

void ConsoleShutdown() {
  if (!g_console.active) return;
  ConsoleDone();
  g_console.active = false;
}

void ConsoleExitHook() { ConsoleShutdown(); }

void ConsoleUnitInit() {
  EventQueueAlloc();
  MouseUnitInit();
  if (!g_console.exitHooked) g_console.exitHooked = std::atexit(ConsoleExitHook) == 0;
  ConsoleInit();
  g_console.active = true;
}

}  // namespace zova
