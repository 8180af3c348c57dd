/*
 * Multiplies in GF(2^8) by adding logarithms, with tables computed at compile time. The two buffer
 * functions first work out all 256 products of their constant, then need one lookup per byte.
 */
#include "raid/syndrome.h"

#include <array>

namespace zova {
namespace {

constexpr uint32_t kPolynomial = 0x11D;
constexpr int32_t kGroupOrder = 255;

struct Tables {
  std::array<uint8_t, 512> exp{};
  std::array<uint8_t, 256> log{};
};

constexpr Tables MakeTables() {
  Tables t;
  uint32_t x = 1;
  for (int32_t i = 0; i < kGroupOrder; ++i) {
    t.exp[size_t(i)] = uint8_t(x);
    // The powers are stored twice so that Gf256Mul can use a sum of logarithms, at most 254 + 254
    // = 508, without a modulo. Gf256Inverse(1) needs it too: it reads index 255, which holds 1
    // again.
    t.exp[size_t(i + kGroupOrder)] = uint8_t(x);
    t.log[x] = uint8_t(i);
    x <<= 1;
    if (x & 0x100) x ^= kPolynomial;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// One row of the multiplication table: c * b for every b.
std::array<uint8_t, 256> RowOf(uint8_t c) {
  std::array<uint8_t, 256> row{};
  for (uint32_t b = 0; b < 256; ++b) row[b] = Gf256Mul(c, uint8_t(b));
  return row;
}

}  // namespace

uint8_t Gf256Mul(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return kTables.exp[size_t(kTables.log[a]) + kTables.log[b]];
}

uint8_t Gf256Exp(int32_t e) { return kTables.exp[size_t(((e % kGroupOrder) + kGroupOrder) % kGroupOrder)]; }

uint8_t Gf256Inverse(uint8_t a) { return a == 0 ? 0 : kTables.exp[size_t(kGroupOrder - kTables.log[a])]; }

void Gf256MulXor(uint8_t* destination, const uint8_t* source, uint8_t c, size_t count) {
  const std::array<uint8_t, 256> row = RowOf(c);
  for (size_t i = 0; i < count; ++i) destination[i] ^= row[source[i]];
}

void Gf256Scale(uint8_t* buffer, uint8_t c, size_t count) {
  const std::array<uint8_t, 256> row = RowOf(c);
  for (size_t i = 0; i < count; ++i) buffer[i] = row[buffer[i]];
}

}  // namespace zova
