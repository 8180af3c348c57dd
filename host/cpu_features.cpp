/*
 * Reads the CPUID and XCR0 words on the first question, keeps them in a static and answers by
 * testing bits. A word that could not be read stays 0, so its features count as absent.
 */
#include "host/cpu_features.h"

#include <cpuid.h>

namespace zova {

namespace {

// Leaf 1 ECX and leaf 7 (sub-leaf 0) EBX bits.
constexpr unsigned kEcxSsse3 = 1u << 9;
constexpr unsigned kEcxPclmul = 1u << 1;
constexpr unsigned kEcxSse41 = 1u << 19;
constexpr unsigned kEcxOsxsave = 1u << 27;
constexpr unsigned kEcxAvx = 1u << 28;
constexpr unsigned kEbxAvx2 = 1u << 5;
constexpr unsigned kEbxSha = 1u << 29;
// XCR0: the system saves the SSE and the upper AVX halves of the registers.
constexpr unsigned kXcr0SseAvx = 0x6;

struct CpuFeatures {
  unsigned leaf1Ecx = 0;
  unsigned leaf7Ebx = 0;
  unsigned xcr0 = 0;
};

unsigned ReadXcr0() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

CpuFeatures QueryCpu() {
  CpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) f.leaf1Ecx = ecx;
  // XGETBV is an invalid opcode unless the system has enabled it, which OSXSAVE tells.
  if (f.leaf1Ecx & kEcxOsxsave) f.xcr0 = ReadXcr0();
  // CPUID does not fail on a leaf above the highest one but may return another leaf's data, so the
  // maximum is checked first.
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.leaf7Ebx = ebx;
  }
  return f;
}

const CpuFeatures& Features() {
  static const CpuFeatures features = QueryCpu();
  return features;
}

// Every bit must be set, not just one: an XCR0 of 2 (SSE only) fails against 6.
bool AllSet(unsigned word, unsigned bits) { return (word & bits) == bits; }

}  // namespace

bool CpuHasShaExtensions() {
  return AllSet(Features().leaf1Ecx, kEcxSsse3 | kEcxSse41) && AllSet(Features().leaf7Ebx, kEbxSha);
}

bool CpuHasPclmul() { return AllSet(Features().leaf1Ecx, kEcxPclmul); }

bool CpuHasAvx2() {
  const CpuFeatures& f = Features();
  return AllSet(f.leaf1Ecx, kEcxOsxsave | kEcxAvx) && AllSet(f.xcr0, kXcr0SseAvx) && AllSet(f.leaf7Ebx, kEbxAvx2);
}

}  // namespace zova
