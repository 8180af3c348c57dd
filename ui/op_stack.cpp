/*
 * Keeps one process-wide stack of running operations with up to two progress values for the top
 * entry, and raises the user abort as an exception. No lock guards the stack.
 */
#include "ui/op_stack.h"

#include <algorithm>
#include <stdexcept>

namespace zova {
namespace {

OpStack g_trace = {};

}  // namespace

uint32_t OpStackPush(uint32_t id, bool push, uint64_t value) {
  if (id == 0) return id;
  if (push) {
    if (g_trace.depth < kOpStackCapacity) g_trace.entries[g_trace.depth++] = {id, 0, value, 0};
    return id;
  }
  if (g_trace.depth == 0 || g_trace.entries[g_trace.depth - 1].id != id) return id;
  // The cleared entry has id 0, which the loop below takes off the stack.
  g_trace.entries[g_trace.depth - 1] = {};
  while (g_trace.depth > 0 && g_trace.entries[g_trace.depth - 1].id == 0) --g_trace.depth;
  return id;
}

void OpStackSetProgress(uint64_t value1, uint64_t value2) {
  if (g_trace.depth == 0) return;
  g_trace.entries[g_trace.depth - 1].value1 = value1;
  g_trace.entries[g_trace.depth - 1].value2 = value2;
}

// With an id this is a plain push or pop, and value2 is not used.
uint32_t OpStackUpdate(uint32_t id, bool push, uint64_t value1, uint64_t value2) {
  if (id != 0) return OpStackPush(id, push, value1);
  OpStackSetProgress(value1, value2);
  return id;
}

int OpStackSnapshot(OpStackEntry* dest, int count) {
  // A negative count is raised to 0 first, because std::clamp needs its upper bound not to lie
  // below the lower.
  const int real = std::clamp(g_trace.depth, 0, std::max(count, 0));
  for (int i = 0; i < count; ++i) dest[i] = i < real ? g_trace.entries[g_trace.depth - 1 - i] : OpStackEntry{};
  return real;
}

void OpStackReset() { g_trace.depth = 0; }

int OpStackDepth() { return g_trace.depth; }

void RaiseUserAbort() { throw std::runtime_error(kUserAbortMessage); }

}  // namespace zova
