#include "copy/sector_ranges.h"

namespace zova {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMB = 1000000;
constexpr int64_t kGB = 1000000000;

bool Bytes(int64_t sectors, int64_t unit, int64_t& out) { return !__builtin_mul_overflow(sectors, unit, &out); }

}  // namespace

int64_t SizeUnitFactor(SizeUnit unit, uint32_t blockSize) {
  switch (unit) {
    case SizeUnit::kBytes: return 1;
    case SizeUnit::kBlocks: return blockSize ? blockSize : 512;
    case SizeUnit::kKiB: return kKiB;
    case SizeUnit::kMiB: return kKiB * kKiB;
    case SizeUnit::kGiB: return kKiB * kKiB * kKiB;
    case SizeUnit::kMB: return kMB;
    case SizeUnit::kGB: return kGB;
  }
  return 1;
}

SizeChoice SizeUnitPreselect(int64_t v, int32_t mode, uint32_t blockSize) {
  const int64_t b = SizeUnitFactor(SizeUnit::kBlocks, blockSize);
  if (mode == 1 && v % b == 0) return {SizeUnit::kBlocks, v / b};
  if (mode != -1) return {SizeUnit::kBytes, v};
  if (v % kKiB == 0) {
    SizeUnit unit = SizeUnit::kKiB;
    while (unit != SizeUnit::kGiB && (v / SizeUnitFactor(unit, b)) % kKiB == 0) unit = SizeUnit(int32_t(unit) + 1);
    return {unit, v / SizeUnitFactor(unit, b)};
  }
  if (v % kGB == 0) return {SizeUnit::kGB, v / kGB};
  if (v % kMB == 0) return {SizeUnit::kMB, v / kMB};
  return {SizeUnit::kBytes, v};
}

bool SizeUnitBytes(int64_t typed, SizeUnit unit, uint32_t blockSize, int64_t& bytes) {
  return Bytes(typed, SizeUnitFactor(unit, blockSize), bytes);
}

}  // namespace zova
