#pragma once
// Byte-order loads and stores for the structures the emulated hardware
// exchanges with the program: little-endian for the PC's own (PRD tables,
// IDENTIFY words, SRBs), big-endian for SCSI command blocks and their data.
#include <cstdint>

namespace zova {

constexpr uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
constexpr uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
constexpr void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
constexpr void WriteLe32(uint8_t* p, uint32_t v) {
  WriteLe16(p, uint16_t(v));
  WriteLe16(p + 2, uint16_t(v >> 16));
}

constexpr uint16_t ReadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
constexpr uint32_t ReadBe32(const uint8_t* p) { return (uint32_t(ReadBe16(p)) << 16) | ReadBe16(p + 2); }
constexpr uint64_t ReadBe64(const uint8_t* p) { return (uint64_t(ReadBe32(p)) << 32) | ReadBe32(p + 4); }
constexpr void WriteBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
constexpr void WriteBe32(uint8_t* p, uint32_t v) {
  WriteBe16(p, uint16_t(v >> 16));
  WriteBe16(p + 2, uint16_t(v));
}
constexpr void WriteBe64(uint8_t* p, uint64_t v) {
  WriteBe32(p, uint32_t(v >> 32));
  WriteBe32(p + 4, uint32_t(v));
}

}  // namespace zova
