#include <cstring>

#include "app/language_record.h"
#include "base/digest.h"
#include "base/endian.h"
#include "base/rsa.h"

namespace zova {
namespace {

constexpr uint32_t kUnsignedFirst = 940;
constexpr uint32_t kUnsignedLast = 943;
constexpr char kDigestConstant[7] = {'Z', 'O', 'V', 'A', 'L', 'N', 'G'};

// SHA-1 of every signed text: its id as language files write it (32-bit
// little-endian) and its bytes, in id order, then the program's constant.
void SignedDigest(const LanguageRecord& r, uint8_t out[kSha1DigestSize]) {
  HashContext ctx;
  Sha1Init(ctx);
  for (uint32_t id = kLangIdFirst; id <= kLangIdLast; ++id) {
    const void* text = r.texts[MsgSlot(id)];
    if (!text || (id >= kUnsignedFirst && id <= kUnsignedLast)) continue;
    uint8_t number[4];
    StoreLe32(number, FileMsgId(id));
    Sha1Update(ctx, number, sizeof number);
    const size_t length = IsDataEntry(id) ? size_t(r.dataLengths[id - kLangDataFirst])
                                          : std::strlen(static_cast<const char*>(text));
    Sha1Update(ctx, text, length);
  }
  Sha1Update(ctx, kDigestConstant, sizeof kDigestConstant);
  Sha1Final(ctx);
  std::memcpy(out, HashDigest(ctx), kSha1DigestSize);
}

}  // namespace

bool LanguageSignatureValid(const LanguageRecord& r) {
  const LanguagePublicKey& key = LanguageKeyInForce();
  const auto* signature = static_cast<const uint8_t*>(r.texts[MsgSlot(kLangSignature)]);
  const int length = r.dataLengths[kLangSignature - kLangDataFirst];
  if (!signature || key.modulusLength <= 0 || length < key.modulusLength) return false;
  uint8_t recovered[kSha1DigestSize];
  const int n = RsaPkcs1Recover(signature, key.modulusLength, kRsaBlockTypeSignature, recovered, sizeof recovered,
                                key.exponentLength, key.exponent, key.modulusLength, key.modulus);
  if (n != int(kSha1DigestSize)) return false;
  uint8_t expected[kSha1DigestSize];
  SignedDigest(r, expected);
  return std::memcmp(recovered, expected, kSha1DigestSize) == 0;
}

}  // namespace zova
