#pragma once
// Unsigned multi-precision numbers for the public-key operation: 32-bit words,
// least significant first, with the count of words in use (words at and above
// it are not part of the number). Results are counted without leading zero
// words. A number holds the product of two 64-word (2048-bit) numbers.
//
// The operations refuse (-1, nothing changed) where a result might not fit or
// a count is out of range, so no input can write past a number.
#include <cstdint>

namespace zova {

constexpr int kBigNumWords = 128;
constexpr int kBigModTableEntries = 32;

struct BigNum {
  int32_t count = 0;
  uint32_t words[kBigNumWords] = {};
};

// Entry k holds the modulus times 2^k; count is the entries in use.
struct BigModTable {
  int32_t count = 0;
  BigNum entries[kBigModTableEntries];
};

// dst += src. A carry out of the top word becomes a new top word.
int BigAdd(BigNum& dst, const BigNum& src);
// dst -= src; -1 when src is the greater.
int BigSub(BigNum& dst, const BigNum& src);
// dst = a * word (dst may be a).
int BigMulWord(const BigNum& a, uint32_t word, BigNum& dst);
// dst = a * b, schoolbook (dst may be a or b).
int BigMul(const BigNum& a, const BigNum& b, BigNum& dst);
// Fills entries 1..31 from entry 0, the modulus (at most 64 words).
void BigModTableBuild(BigModTable& table);
// x = x mod the table's modulus; a zero modulus leaves x as it is.
int BigModReduce(BigNum& x, const BigModTable& table);

// Little-endian bytes to a number and back; -1 when the bytes do not fit.
int BigFromBytesLe(const uint8_t* bytes, int length, BigNum& n);
int BigByteLength(const BigNum& n);  // without leading zero bytes
// Writes the number's BigByteLength bytes, most significant first.
void BigToBytesBe(const BigNum& n, uint8_t* out);

}  // namespace zova
