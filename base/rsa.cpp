#include "base/rsa.h"

#include <cstring>

#include "base/mem.h"

namespace zova {
namespace {

constexpr int kRsaMinPadding = 8;
constexpr uint8_t kRsaPadByte = 0xFF;
constexpr int kRsaMaxExponentBytes = kRsaMaxExponentBits / 8;

// Highest set bit + 1 of a little-endian byte string.
int BitLength(const uint8_t* bytes, int length) {
  int top = length - 1;
  while (top >= 0 && bytes[top] == 0) --top;
  if (top < 0) return 0;
  int bits = top * 8;
  for (uint8_t b = bytes[top]; b; b >>= 1) ++bits;
  return bits;
}

bool BitSet(const uint8_t* bytes, int bit) { return (bytes[bit / 8] >> (bit % 8)) & 1; }

// a = a * b mod the table's modulus; both have at most 64 words, so the
// product fits.
void MulReduce(BigNum& a, const BigNum& b, const BigModTable& table) {
  BigMul(a, b, a);
  BigModReduce(a, table);
}

// Big-endian to little-endian.
void Reverse(const uint8_t* bytes, int length, uint8_t* out) {
  for (int i = 0; i < length; ++i) out[i] = bytes[length - 1 - i];
}

int SignificantLength(const uint8_t* be, int length) {
  int skip = 0;
  while (skip < length && be[skip] == 0) ++skip;
  return length - skip;
}

// The data of a block (its leading 00 already gone): block type, padding, 00, data.
int BlockData(const uint8_t* block, int length, uint8_t blockType, uint8_t* output, int outputMax) {
  if (length < 1 || block[0] != blockType) return 0;
  int i = 1;
  while (i < length && block[i] == kRsaPadByte) ++i;
  if (i - 1 < kRsaMinPadding || i >= length || block[i] != 0) return 0;
  const int data = length - (i + 1);
  if (data < 1 || data > outputMax) return 0;
  std::memcpy(output, block + i + 1, size_t(data));
  return data;
}

}  // namespace

int RsaModExp(const uint8_t* base, int baseLength, const uint8_t* exponent, BigNum& result, int modulusLength,
              const uint8_t* modulus, int exponentLength) {
  if (exponentLength < 0 || modulusLength < 0 || modulusLength > kRsaMaxModulusBytes || baseLength < 0 ||
      baseLength > modulusLength)
    return 0;
  const int bits = BitLength(exponent, exponentLength);
  if (bits == 0 || bits > kRsaMaxExponentBits) return 0;
  auto* table = static_cast<BigModTable*>(MemAllocZero(sizeof(BigModTable)));
  if (!table) return 0;
  BigFromBytesLe(modulus, modulusLength, table->entries[0]);
  BigModTableBuild(*table);
  if (table->count == 0) {  // a zero modulus
    MemFreeAndNil(table);
    return 0;
  }
  BigNum s;
  BigFromBytesLe(base, baseLength, s);
  BigNum r;
  r.count = 1;
  r.words[0] = 1;
  for (int i = 0; i < bits; ++i) {
    if (i > 0) MulReduce(s, s, *table);
    if (BitSet(exponent, i)) MulReduce(r, s, *table);
  }
  MemFreeAndNil(table);
  result = r;
  return BigByteLength(result);
}

int RsaPkcs1Recover(const uint8_t* signature, int signatureLength, uint8_t blockType, uint8_t* output, int outputMax,
                    int exponentLength, const uint8_t* exponent, int modulusLength, const uint8_t* modulus) {
  if (modulusLength < 0 || modulusLength > kRsaMaxModulusBytes || signatureLength < 0 ||
      signatureLength > modulusLength || exponentLength < 0)
    return 0;
  const int significant = SignificantLength(exponent, exponentLength);
  if (significant == 0 || significant > kRsaMaxExponentBytes) return 0;
  exponent += exponentLength - significant;
  exponentLength = significant;

  uint8_t sig[kRsaMaxModulusBytes] = {};
  uint8_t exp[kRsaMaxExponentBytes] = {};
  uint8_t mod[kRsaMaxModulusBytes] = {};
  Reverse(signature, signatureLength, sig);
  Reverse(exponent, exponentLength, exp);
  Reverse(modulus, modulusLength, mod);
  BigNum m;
  const int length = RsaModExp(sig, signatureLength, exp, m, modulusLength, mod, exponentLength);
  // The block fills the modulus but for its leading 00.
  if (length == 0 || length != SignificantLength(modulus, modulusLength) - 1) return 0;
  uint8_t block[kRsaMaxModulusBytes];
  BigToBytesBe(m, block);
  return BlockData(block, length, blockType, output, outputMax);
}

}  // namespace zova
