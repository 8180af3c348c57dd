#include "fs/ntfs/ntfs_selftest.h"

#include <cstdint>
#include <vector>

#include "base/selftest.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

struct RunCase {
  std::vector<uint8_t> bytes;
  int64_t length;
  int64_t delta;
};

// Length fields of 1 to 7 bytes and delta fields of 1 to 8 bytes, every
// delta negative; each entry is given exactly its own bytes.
const std::vector<RunCase>& Cases() {
  static const std::vector<RunCase> cases = {
      {{0x11, 0x90, 0xA0}, 0x90, -0x60},
      {{0x22, 0x90, 0x10, 0x12, 0xA0}, 0x1090, -0x5FEE},
      {{0x32, 0x90, 0x10, 0x12, 0x13, 0xA0}, 0x1090, -0x5FECEE},
      {{0x43, 0x90, 0x10, 0xA0, 0x11, 0x12, 0x13, 0xA0}, 0xA01090, -0x5FECEDEF},
      {{0x54, 0x90, 0x10, 0x20, 0xA0, 0x10, 0x11, 0x12, 0x13, 0xA0}, 0xA0201090, -0x5FECEDEEF0},
      {{0x65, 0x90, 0x10, 0x20, 0x30, 0xA0, 0x0F, 0x10, 0x11, 0x12, 0x13, 0xA0}, 0xA030201090, -0x5FECEDEEEFF1},
      {{0x76, 0x90, 0x0E, 0x10, 0x20, 0x30, 0xA0, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x13, 0xA0},
       0xA03020100E90,
       -0x5FECEDEEEFF0F3},
      {{0x87, 0x92, 0x90, 0x0E, 0x10, 0x20, 0x30, 0xA0, 0x18, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x13, 0xA0},
       0xA03020100E9092,
       -0x5FECEDEEEFF0F2E8},
  };
  return cases;
}

constexpr const char* kLabel = "!mftr";

}  // namespace

const char* NtfsRunDecoderSelfTest() {
  for (const RunCase& c : Cases()) {
    NtfsRunCursor cursor{c.bytes};
    NtfsRunKind kind = NtfsRunKind::kSparse;
    int64_t length = 0;
    if (NtfsDecodeRun(cursor, true, kind, length) != 1 || cursor.Remaining() != 0) return kLabel;
    if (kind != NtfsRunKind::kNormal || length != c.length || cursor.lcn != c.delta) return kLabel;
  }
  return nullptr;
}

bool NtfsUnitInit() {
  const char* label = NtfsRunDecoderSelfTest();
  return label ? FatalSelfTest(label) : true;
}

}  // namespace zova
