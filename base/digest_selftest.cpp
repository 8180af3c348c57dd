#include <bit>
#include <cstdint>

#include "base/digest.h"
#include "base/selftest.h"

namespace zova {

namespace {

constexpr uint32_t kRotateInput = 0x8234567C;
constexpr uint32_t kRotatedLeft3 = 0x11A2B3E4;

}  // namespace

// The digests lean on 32-bit rotates; the input goes through volatile so the
// compiler cannot fold the check away.
const char* DigestSelfTestFailure() {
  volatile uint32_t input = kRotateInput;
  if (std::rotl(uint32_t(input), 3) != kRotatedLeft3) return "rollb";
  return nullptr;
}

bool DigestUnitInit() {
  const char* label = DigestSelfTestFailure();
  return label ? FatalSelfTest(label) : true;
}

}  // namespace zova
