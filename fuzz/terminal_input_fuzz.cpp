// Terminal input is outside input: whatever bytes arrive, in whatever
// chunks, the decoder must not crash, must not buffer without bound, and
// must only produce keys and mouse reports the machine can pass on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/terminal_input.h"

namespace {

constexpr size_t kMaxPending = 64;

void Check(const std::vector<zova::TerminalEvent>& events) {
  for (const zova::TerminalEvent& e : events) {
    if (e.kind == zova::TerminalEvent::Kind::kKey) {
      if (e.key.code == 0 || (e.key.shiftFlags & ~0x0F)) std::abort();
    } else if (e.mouse.buttons > 7 || e.mouse.x % 8 || e.mouse.y % 8) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = size_t(data[0] % 8) + 1;  // the first byte chooses how the rest arrives
  std::span<const uint8_t> rest(data + 1, size - 1);
  zova::TerminalInput in;
  std::vector<zova::TerminalEvent> events;
  while (!rest.empty()) {
    size_t n = std::min(chunk, rest.size());
    in.feed(rest.first(n), events);
    rest = rest.subspan(n);
    if (in.pendingBytes() > kMaxPending) std::abort();
  }
  in.flushPending(events);
  if (in.pendingBytes() != 0) std::abort();
  Check(events);
  return 0;
}
