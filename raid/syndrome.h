#pragma once
// The Q syndrome of RAID-6 over GF(2^8) with the polynomial 11Dh and
// generator 2: Q = sum of 2^k * D_k over the data blocks of a row, k the
// block's rank in the row's block order. With P it rebuilds any two missing
// blocks of a row.
#include <cstddef>
#include <cstdint>

namespace zova {

uint8_t Gf256Mul(uint8_t a, uint8_t b);
// 2^e for any e (the group has order 255).
uint8_t Gf256Exp(int32_t e);
// a^-1; 0 has none and gives 0.
uint8_t Gf256Inverse(uint8_t a);
// destination ^= c * source.
void Gf256MulXor(uint8_t* destination, const uint8_t* source, uint8_t c, size_t count);
// buffer = c * buffer.
void Gf256Scale(uint8_t* buffer, uint8_t c, size_t count);

}  // namespace zova
