#include "host/cpu_features.h"

#include <cpuid.h>

namespace zova {

namespace {

// Leaf 1 ECX and leaf 7 (sub-leaf 0) EBX bits.
constexpr unsigned kEcxSsse3 = 1u << 9;
constexpr unsigned kEcxPclmul = 1u << 1;
constexpr unsigned kEcxSse41 = 1u << 19;
constexpr unsigned kEbxSha = 1u << 29;

struct CpuFeatures {
  unsigned leaf1Ecx = 0;
  unsigned leaf7Ebx = 0;
};

CpuFeatures QueryCpu() {
  CpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) f.leaf1Ecx = ecx;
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

bool AllSet(unsigned word, unsigned bits) { return (word & bits) == bits; }

}  // namespace

bool CpuHasShaExtensions() {
  return AllSet(Features().leaf1Ecx, kEcxSsse3 | kEcxSse41) && AllSet(Features().leaf7Ebx, kEbxSha);
}

bool CpuHasPclmul() { return AllSet(Features().leaf1Ecx, kEcxPclmul); }

}  // namespace zova
