#pragma once
// Flag words whose bits callers define, and the percentages of progress
// displays.
#include <cstdint>

namespace zova {

// Returns the mask bits that were set; with clear they are cleared, else
// with set they are set.
uint32_t FlagsUpdate(uint32_t& word, uint32_t mask, bool clear, bool set);
inline uint32_t FlagsSet(uint32_t& word, uint32_t mask) { return FlagsUpdate(word, mask, false, true); }
inline uint32_t FlagsClear(uint32_t& word, uint32_t mask) { return FlagsUpdate(word, mask, true, false); }
constexpr uint32_t FlagsTest(uint32_t value, uint32_t mask) { return value & mask; }

// a * c / b rounded towards negative infinity; c when b is 0.
int32_t MulDivRound32(uint32_t a, uint32_t b, int32_t c);
int64_t MulDivRound64(uint64_t a, uint64_t b, int64_t c);
// 100 when whole is 0.
inline int32_t Percent32(uint32_t part, uint32_t whole) { return MulDivRound32(part, whole, 100); }
inline int64_t Percent64(uint64_t part, uint64_t whole) { return MulDivRound64(part, whole, 100); }

}  // namespace zova
