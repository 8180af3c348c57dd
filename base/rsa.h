#pragma once
// The public-key operation and the recovery of the data signed into a
// PKCS #1 v1.5 signature block.
#include <cstdint>

#include "base/bignum.h"

namespace zova {

constexpr int kRsaMaxModulusBytes = 256;
constexpr int kRsaMaxExponentBits = 2048;
constexpr uint8_t kRsaBlockTypeSignature = 1;

// result = base ^ exponent mod modulus; every byte string little-endian.
// Gives the result's length in bytes without leading zero bytes, or 0 when
// refused: an exponent of 0 or above 2048 bits, a modulus of 0 or longer than
// 256 bytes, a base longer than the modulus, or no memory for the modulus
// table.
int RsaModExp(const uint8_t* base, int baseLength, const uint8_t* exponent, BigNum& result, int modulusLength,
              const uint8_t* modulus, int exponentLength);

// Raises the signature to the public exponent and takes the data out of the
// block 00, block type, at least eight FFh, 00, data. Every byte string is
// big-endian; the output gets the data, at most outputMax bytes. Gives the
// data's length, or 0 when the signature does not verify or the data would
// not fit.
int RsaPkcs1Recover(const uint8_t* signature, int signatureLength, uint8_t blockType, uint8_t* output, int outputMax,
                    int exponentLength, const uint8_t* exponent, int modulusLength, const uint8_t* modulus);

}  // namespace zova
