#pragma once
// The units of sizes as the range dialogs show them; the block rounding and
// geometry forms are device's, the range list itself is base's.
#include <cstdint>

#include "base/sector_range_set.h"
#include "device/sector_forms.h"

namespace zova {

// The units of ChooseSizeUnit: bytes, device blocks, KiB, MiB, GiB, MB, GB.
enum class SizeUnit : int32_t { kBytes = 0, kBlocks = 1, kKiB = 2, kMiB = 3, kGiB = 4, kMB = 5, kGB = 6 };
constexpr int32_t kSizeUnitCount = 7;

struct SizeChoice {
  SizeUnit unit = SizeUnit::kBytes;
  int64_t shown = 0;
};

// mode 1 prefers device blocks, -1 binary or decimal multiples.
SizeChoice SizeUnitPreselect(int64_t value, int32_t mode, uint32_t blockSize);
int64_t SizeUnitFactor(SizeUnit unit, uint32_t blockSize);
// The typed value times the unit; false when it does not fit 64 bits.
bool SizeUnitBytes(int64_t typed, SizeUnit unit, uint32_t blockSize, int64_t& bytes);

}  // namespace zova
