#pragma once
// The operation trace: a bounded stack of what is running now, whose top
// entries the crash report prints; and the user abort that a stop request
// raises at the next progress update.
#include <cstdint>

namespace zova {

constexpr int kOpStackCapacity = 1024;

struct OpStackEntry {
  uint32_t id;  // 0 marks a free entry
  uint32_t reserved;
  uint64_t value1;
  uint64_t value2;
};
static_assert(sizeof(OpStackEntry) == 24);

struct OpStack {
  OpStackEntry entries[kOpStackCapacity];
  int depth;  // 0 to kOpStackCapacity
};

// Push adds {id, value, 0} (ignored when full); pop removes the top entry
// only when it has this id. Id 0 does nothing. Returns id.
uint32_t OpStackPush(uint32_t id, bool push, uint64_t value);
void OpStackSetProgress(uint64_t value1, uint64_t value2);
uint32_t OpStackUpdate(uint32_t id, bool push, uint64_t value1, uint64_t value2);
// The top count entries, top first, zero-filled past the depth; returns the
// number of real entries copied.
int OpStackSnapshot(OpStackEntry* dest, int count);
void OpStackReset();
int OpStackDepth();

// Throws the run-time library's base exception with "Thread User Abort".
[[noreturn]] void RaiseUserAbort();
inline constexpr const char* kUserAbortMessage = "Thread User Abort";

}  // namespace zova
