#include "base/rsa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/rsa_test_vectors.h"

namespace zova {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le(const char* hex) {
  Bytes b = RsaTestHexBytes(hex);
  std::reverse(b.begin(), b.end());
  return b;
}

// RsaModExp over little-endian byte strings; the result big-endian.
int ModExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus, Bytes* result = nullptr) {
  BigNum r;
  const int n = RsaModExp(base.data(), int(base.size()), exponent.data(), r, int(modulus.size()), modulus.data(),
                          int(exponent.size()));
  if (result) {
    result->resize(size_t(n));
    BigToBytesBe(r, result->data());
  }
  return n;
}

int Recover(const Bytes& signature, const Bytes& exponent, const Bytes& modulus, Bytes* data, int outputMax = 256,
            uint8_t blockType = kRsaBlockTypeSignature) {
  data->assign(size_t(std::max(outputMax, 0)), 0);
  const int n = RsaPkcs1Recover(signature.data(), int(signature.size()), blockType, data->data(), outputMax,
                                int(exponent.size()), exponent.data(), int(modulus.size()), modulus.data());
  data->resize(size_t(n));
  return n;
}

TEST(RsaModExp, AgreesWithAReferenceImplementation) {
  for (const auto& v : kRsaTestModExps) {
    Bytes result;
    const int n = ModExp(Le(v.base), Le(v.exponent), Le(v.modulus), &result);
    EXPECT_EQ(result, RsaTestHexBytes(v.result)) << v.modulus << " ^ " << v.exponent;
    EXPECT_EQ(n, int(result.size()));
  }
}

TEST(RsaModExp, RefusesOutsideItsLimits) {
  const Bytes modulus(128, 0xC5);
  const Bytes base(16, 0x33);
  const Bytes e65537 = {0x01, 0x00, 0x01};
  Bytes e2049(257, 0);
  e2049[256] = 0x01;
  struct Case {
    const char* what;
    Bytes base, exponent, modulus;
  } cases[] = {
      {"zero exponent", base, Bytes(3, 0), modulus},
      {"empty exponent", base, {}, modulus},
      {"exponent of 2049 bits", base, e2049, modulus},
      {"modulus of 257 bytes", base, e65537, Bytes(257, 0xC5)},
      {"zero modulus", base, e65537, Bytes(128, 0)},
      {"base longer than the modulus", Bytes(129, 0x01), e65537, modulus},
  };
  for (const auto& c : cases) EXPECT_EQ(ModExp(c.base, c.exponent, c.modulus), 0) << c.what;
}

TEST(RsaModExp, ExponentLengthCountsOnlySignificantBits) {
  // 65537 in 300 bytes, and a base with high zero bytes: both taken.
  Bytes exponent(300, 0);
  exponent[0] = 0x01;
  exponent[2] = 0x01;
  const Bytes modulus = Le("ff0000000000000000000000000000000000000000000000000000000000000001");
  Bytes base = Le("1234");
  base.resize(modulus.size(), 0);
  Bytes result;
  ModExp(base, exponent, modulus, &result);
  Bytes want;
  ModExp(Le("1234"), Le("010001"), modulus, &want);
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(result, want);
}

TEST(RsaPkcs1Recover, RecoversWhatOpenSslSigned) {
  for (const auto& v : kRsaTestSignatures) {
    const Bytes modulus = RsaTestHexBytes(v.modulus);
    const Bytes exponent = RsaTestHexBytes(v.exponent);
    const Bytes signature = RsaTestHexBytes(v.signature);
    Bytes data;
    EXPECT_EQ(Recover(signature, exponent, modulus, &data), int(RsaTestHexBytes(v.data).size())) << v.name;
    EXPECT_EQ(data, RsaTestHexBytes(v.data)) << v.name;

    // Leading zero bytes on the modulus and the exponent change nothing (as
    // long as the modulus stays within 256 bytes).
    Bytes padded_modulus = modulus;
    if (padded_modulus.size() < kRsaMaxModulusBytes) padded_modulus.insert(padded_modulus.begin(), 0);
    Bytes padded_exponent = exponent;
    padded_exponent.insert(padded_exponent.begin(), 2, 0);
    EXPECT_EQ(Recover(signature, padded_exponent, padded_modulus, &data), int(RsaTestHexBytes(v.data).size()))
        << v.name;

    Bytes flipped = signature;
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_EQ(Recover(flipped, exponent, modulus, &data), 0) << v.name;
    EXPECT_EQ(Recover(signature, {0x05}, modulus, &data), 0) << v.name;
    EXPECT_EQ(Recover(signature, exponent, modulus, &data, 19), 0) << v.name << ": data longer than the output";
  }
}

// With exponent 1 the signature is the block itself, so each block shape can
// be put to the parser directly. The modulus (all FFh) is above every block.
TEST(RsaPkcs1Recover, ChecksTheBlockShape) {
  const Bytes twenty = {0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B, 0x0D, 0x32, 0x55,
                        0xBF, 0xEF, 0x95, 0x60, 0x18, 0x90, 0xAF, 0xD8, 0x07, 0x09};
  Bytes zero_led = twenty;
  zero_led[0] = zero_led[1] = 0;
  Bytes twenty_one = twenty;
  twenty_one.push_back(0x77);
  const Bytes nineteen(twenty.begin(), twenty.end() - 1);
  auto block = [](std::initializer_list<uint8_t> head, int pads, std::initializer_list<uint8_t> separator,
                  const Bytes& data) {
    Bytes b = head;
    b.insert(b.end(), size_t(pads), 0xFF);
    b.insert(b.end(), separator);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  const Bytes modulus(31, 0xFF);  // 00 01, eight FFh, 00 and twenty bytes
  struct Case {
    const char* what;
    Bytes signature;
    Bytes data;  // empty: does not verify
  } cases[] = {
      {"eight pads", block({0, 1}, 8, {0}, twenty), twenty},
      {"data beginning with zeros", block({0, 1}, 8, {0}, zero_led), zero_led},
      {"seven pads", block({0, 1}, 7, {0}, twenty_one), {}},
      {"no separator after the pads", block({0, 1}, 8, {1}, twenty), {}},
      {"pads to the end", block({0, 1}, 29, {}, {}), {}},
      {"no data after the separator", block({0, 1}, 28, {0}, {}), {}},
      {"other block type", block({0, 2}, 8, {0}, twenty), {}},
      {"block one byte short", block({0, 0, 1}, 8, {0}, nineteen), {}},
      {"signature longer than the modulus", block({0, 1}, 9, {0}, twenty), {}},
      {"empty signature", {}, {}},
  };
  for (const auto& c : cases) {
    Bytes data;
    EXPECT_EQ(Recover(c.signature, {0x01}, modulus, &data), int(c.data.size())) << c.what;
    EXPECT_EQ(data, c.data) << c.what;
  }
  Bytes data;
  const Bytes good = cases[0].signature;
  EXPECT_EQ(Recover(good, {0x01}, Bytes(257, 0xFF), &data), 0) << "modulus of 257 bytes";
  EXPECT_EQ(Recover(good, {0x01}, modulus, &data, 20), 20) << "output just large enough";
  EXPECT_EQ(Recover(good, {0x01}, modulus, &data, -1), 0) << "no output";
}

}  // namespace
}  // namespace zova
