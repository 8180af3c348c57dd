#pragma once
// What one reflected 32-bit CRC needs to run: its byte table, and the
// constants that fold 128-bit lanes forward with carry-less multiplies.
#include <cstddef>
#include <cstdint>

namespace zova {

struct CrcFoldConstants {
  // For folding across 512 bits (four lanes) and across 128 bits (one lane):
  // [0] multiplies the lane's first eight message bytes, [1] its last eight.
  uint64_t across4[2];
  uint64_t across1[2];
};

struct Crc32Engine {
  uint32_t table[256];
  CrcFoldConstants fold;
};

Crc32Engine MakeCrc32Engine(uint32_t reflectedPolynomial);
CrcFoldConstants MakeCrcFoldConstants(uint32_t reflectedPolynomial);

// Both advance the raw (not inverted) register over the bytes.
uint32_t CrcTableSteps(const uint32_t* table, uint32_t reg, const uint8_t* p, size_t n);
// Needs CpuHasPclmul().
uint32_t CrcFoldSteps(const Crc32Engine& engine, uint32_t reg, const uint8_t* p, size_t n);

}  // namespace zova
