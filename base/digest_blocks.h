#pragma once
// Block transforms behind the digests: each runs `count` consecutive 64-byte
// blocks through the state words. The plain forms run anywhere; the ShaNi
// forms need CpuHasShaExtensions().
#include <cstddef>
#include <cstdint>

namespace zova {

using HashBlocksFn = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);

void Md5BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count);
void Sha1BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count);
void Sha256BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count);
void Sha1BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
void Sha256BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count);

// The 64 round constants of SHA-256, shared by both of its kernels.
extern const uint32_t kSha256RoundConstants[64];

}  // namespace zova
