#pragma once
// The flags of a describe or open call as the probes read them.
#include <cstdint>

#include "device/enumerate.h"

namespace zova {

// Unset flags mean: take the defaults.
constexpr uint32_t ProbeFlagsResolved(uint32_t flags) { return flags == kDevFlagsUnset ? kDevFlagDefaults : flags; }
// Writing asked for, or left to "devopen_editmode=" (which "readonly=" overrides).
bool WriteAllowedByFlags(uint32_t flags);

}  // namespace zova
