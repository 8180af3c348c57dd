/*
 * Answers the Windows check of int 2Fh and stands in for the program's own handler: its bytes are
 * matched to find the previous vector, then each call is either answered in CX or handed to chain.
 */
#include "host/multiplex.h"

#include <algorithm>

#include "host/multiplex_stub.h"

namespace zova {

namespace {

constexpr uint16_t kWindowsCheck = 0x1600;

}  // namespace

void MultiplexService(RealModeRegs& r) {
  // AL 00h: neither Windows 3.x/9x enhanced mode nor Windows/386.
  if (r.ax() == kWindowsCheck) r.setAl(0x00);
}

std::optional<uint32_t> RecogniseMultiplexStub(const LowMemory& mem, uint32_t linear) {
  const uint8_t* code = mem.at(linear, uint32_t(kMultiplexStubCode.size()));
  // Only the first 16h bytes are compared; the four after them hold the old vector, which depends
  // on the installation.
  if (!code || !std::equal(kMultiplexStubCode.begin(), kMultiplexStubCode.begin() + kMultiplexStubOldVector, code))
    return std::nullopt;
  return mem.read32(linear + kMultiplexStubOldVector);
}

void ServeMultiplexStub(RealModeRegs& r, uint32_t previous,
                        const std::function<void(RealModeRegs&, uint32_t)>& chain) {
  if (r.ax() == kMultiplexPromptQuery && r.cx() == 0) {
    r.setCx(kMultiplexPromptHandled);
    return;
  }
  chain(r, previous);
}

}  // namespace zova
