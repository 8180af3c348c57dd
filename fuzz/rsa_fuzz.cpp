// Signature recovery over arbitrary signature bytes with a fixed 1024-bit
// test key. The first input byte picks the public exponent: 65537, or 1,
// which makes the signature the block itself so that the fuzzer drives the
// block checks directly. The second is the output room. The rest is the
// signature, also longer than the modulus.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rsa.h"
#include "base/rsa_test_vectors.h"

namespace {

constexpr int kMinBlockOverhead = 11;  // 00, block type, eight FFh, 00

const std::vector<uint8_t>& Modulus() {
  static const std::vector<uint8_t> m = zova::RsaTestHexBytes(zova::kRsaTestSignatures[0].modulus);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint8_t kExponent65537[] = {0x01, 0x00, 0x01};
  static const uint8_t kExponentOne[] = {0x01};
  const bool identity = data[0] & 1;
  const uint8_t* exponent = identity ? kExponentOne : kExponent65537;
  const int exponentLength = identity ? int(sizeof kExponentOne) : int(sizeof kExponent65537);
  const int outputMax = data[1];
  // Exactly the room given, so a write past it is caught.
  std::vector<uint8_t> output(static_cast<size_t>(outputMax));
  const std::vector<uint8_t> signature(data + 2, data + size);
  const std::vector<uint8_t>& modulus = Modulus();
  const int n = zova::RsaPkcs1Recover(signature.data(), int(signature.size()), zova::kRsaBlockTypeSignature,
                                      output.data(), outputMax, exponentLength, exponent, int(modulus.size()),
                                      modulus.data());
  if (n < 0 || n > outputMax || n > int(modulus.size()) - kMinBlockOverhead) __builtin_trap();
  return 0;
}
