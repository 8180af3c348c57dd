/*
 * Keeps the Ctrl-C checking flag and the break handler; each setter returns the previous value, so
 * a caller can restore it.
 */
#include "host/runtime_break.h"

#include <csignal>

namespace zova {

namespace {

bool g_checking = true;
BreakHandler g_handler = nullptr;

}  // namespace

bool RuntimeSetCtrlCChecking(bool on) {
  const bool previous = g_checking;
  g_checking = on;
  return previous;
}

BreakHandler RuntimeSetBreakHandler(BreakHandler handler) {
  const BreakHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

bool RuntimeCtrlCChecking() { return g_checking; }

void RuntimeRaiseBreak() {
  // A handler returning true ends the break here; otherwise SIGINT is raised.
  if (g_handler && g_handler()) return;
  std::raise(SIGINT);
}

}  // namespace zova
