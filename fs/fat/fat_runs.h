#pragma once
// A block of FAT entries held as a compact list of runs of like entries:
// free, bad, or chained (each entry naming the next cluster), the chain's
// last entry giving the run's value. A contiguous file costs a few bytes
// per block.
//
// Code of one run: a byte with the kind in bits 0-1 and the length form in
// bits 2-3 (0 one entry, 1 two, 2 length - 1 in the next byte, 3 length - 1
// in the next 16-bit word); a value run has its 32-bit value between the
// code byte and the length.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

enum FatRunKind : uint8_t {
  kFatRunFree = 0,
  kFatRunChain = 1,  // ends with the end of the chain
  kFatRunBad = 2,
  kFatRunValue = 3,  // ends with an entry holding `value`
};

struct FatRun {
  FatRunKind kind = kFatRunFree;
  uint32_t value = 0;  // what the run's last entry holds
  uint32_t length = 0;
};

// The most code bytes a block of n entries needs.
constexpr size_t FatRunCodeCapacity(size_t entries) { return 5 * entries; }

// The run that starts at values[index]; firstCluster is the cluster of
// values[0]. Values are normalised (FatNormalizeEntry).
FatRun FatRunScan(std::span<const uint32_t> values, uint64_t firstCluster, size_t index);

// Writes the codes of all runs into codes (FatRunCodeCapacity bytes);
// returns their length, 0 when the block is one free run.
size_t FatRunEncode(std::span<const uint32_t> values, uint64_t firstCluster, uint8_t* codes);

// Reads the run at codes; returns the code bytes it took.
size_t FatRunDecode(const uint8_t* codes, FatRun& run);

}  // namespace zova
