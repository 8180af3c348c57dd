#pragma once
// The engine's handle on one output file.
#include <cstdint>
#include <string>
#include <vector>

namespace zova {

// Lives for one item's copy: its parts and what went wrong with them.
struct RecoveryOutputFile {
  bool open = false;
  uint16_t handle = 0xFFFF;
  int32_t questions = 0;       // asked about this item's output so far
  uint32_t writeError = 0;     // the DOS error of the failed write; 0 for a short one
  std::vector<std::string> parts;  // the finished parts, where they lie now
};

}  // namespace zova
