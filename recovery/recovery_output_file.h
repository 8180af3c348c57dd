#pragma once
// The engine's handle on one output file.
#include <cstdint>

namespace zova {

struct RecoveryOutputFile {
  bool open = false;
  uint16_t handle = 0xFFFF;
};

}  // namespace zova
