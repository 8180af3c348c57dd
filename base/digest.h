#pragma once
// MD5, SHA-1 and SHA-256 over one context record. Feed with the Update calls,
// then finish; a finished context holds the digest bytes, in order, at the
// start of its state words.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace zova {

// MD5's digest is its state words as stored, which are its bytes in order
// only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kHashTagMd5 = 5;
constexpr uint32_t kHashTagSha = 0;  // SHA-1 and SHA-256 alike
constexpr uint32_t kHashBlockSize = 64;
constexpr size_t kMd5DigestSize = 16;
constexpr size_t kSha1DigestSize = 20;
constexpr size_t kSha256DigestSize = 32;

// Values of HashContext::finished.
constexpr uint8_t kHashOpen = 0;
constexpr uint8_t kHashPadded = 1;     // last block done, state words not yet in byte order
constexpr uint8_t kHashDigestReady = 2;

struct HashContext {
  uint32_t algorithm;
  uint32_t blockSize;
  uint8_t bigEndian;  // words and the bit length are stored big-endian
  uint64_t bitLength;
  uint32_t buffered;
  uint8_t block[kHashBlockSize];
  uint8_t paddingWritten;
  uint8_t finished;
  uint32_t state[8];
};

// The digest bytes of a finished context.
inline const uint8_t* HashDigest(const HashContext& ctx) {
  return reinterpret_cast<const uint8_t*>(ctx.state);
}

// Init resets the context; a null state gives the standard initial words.
// Update feeds bytes; nothing happens once the message is complete.
void Md5Init(HashContext& ctx, const uint32_t* initialState = nullptr);
void Md5Update(HashContext& ctx, const void* data, size_t length);
void Md5Final(HashContext& ctx);
void Md5Buffer(const void* data, size_t length, uint8_t out[kMd5DigestSize]);

void Sha1Init(HashContext& ctx, const uint32_t* initialState = nullptr);
void Sha1Update(HashContext& ctx, const void* data, size_t length);
// Feeds the last bytes and pads: the message is complete afterwards.
void Sha1UpdateLast(HashContext& ctx, const void* data, size_t length);
// Last data (null for none), padding, then the state words put into byte order.
void Sha1FinalInto(HashContext& ctx, const void* data, size_t length);
void Sha1Final(HashContext& ctx);
void Sha1Buffer(const void* data, size_t length, uint8_t out[kSha1DigestSize]);

void Sha256Init(HashContext& ctx, const uint32_t* initialState = nullptr);
void Sha256Update(HashContext& ctx, const void* data, size_t length);
void Sha256UpdateLast(HashContext& ctx, const void* data, size_t length);
void Sha256FinalInto(HashContext& ctx, const void* data, size_t length);
void Sha256Final(HashContext& ctx);
void Sha256Buffer(const void* data, size_t length, uint8_t out[kSha256DigestSize]);

// The digest unit's start-up check: the label of the failing check, or null.
const char* DigestSelfTestFailure();
// False, after FatalSelfTest, when the check fails: the caller ends the program.
[[nodiscard]] bool DigestUnitInit();

}  // namespace zova
