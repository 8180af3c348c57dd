#pragma once
// The checks a matched signature passes before a found file is recorded:
// each reads the header bytes behind the match and rejects it, replaces the
// type by a more specific one, or gives the file's size. The post pass
// re-types compound documents and sizes zip-family files from what the scan
// collected meanwhile.
#include <cstdint>

namespace zova {

class DeviceScanState;

struct RawCheck {
  int32_t type = -1;  // -1: rejected
  uint32_t sizeCode = 0;
  bool reliable = false;
};

// data: the block that holds the signature (for types with a sigBase it lies
// that many bytes after the file's start); available: the bytes readable
// from there; position: its device byte position. A size that would reach
// past the device's end is unknown (code 0).
RawCheck RawFormatCheck(DeviceScanState& state, int32_t type, const uint8_t* data, int64_t available,
                        int64_t position);

// Runs when the found entries grew since it last ran.
void RawPostPass(DeviceScanState& state);

}  // namespace zova
