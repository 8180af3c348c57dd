#pragma once
// Split images: a copy destination made of part files of one size, a JBOD
// of image files opened as one device, with a RAID definition file beside
// them so that the image can be opened again as one disk.
//
// Part names: with fewer than 100 parts the extension keeps its first
// character and gets the number in two digits (image.b01, or image.01 for
// a base without extension); from 100 parts on the number replaces the
// extension, in three digits up to 999 and then in three base-36
// characters of number + 11,960 (part 1,000 is image.a00). The definition
// is the base with the extension "ini".
#include <cstdint>
#include <string>

#include "device/device.h"
#include "device/raid_set.h"

namespace zova {

constexpr int32_t kSplitMaxParts = 32767;
constexpr int64_t kSplitDefaultPartBytes = int64_t(1) << 31;
constexpr int32_t kSplitStripe = 4096;

std::u16string SplitPartName(const std::u16string& base, int32_t parts, int32_t number);
std::u16string SplitDefinitionName(const std::u16string& base);

struct SplitPlan {
  int64_t partBytes = 0;  // whole sectors
  int32_t parts = 0;      // 0: the size cannot split the length
};
// The part size taken down to whole sectors (at least one); no plan when it
// is above the length or needs more parts than a split may have.
SplitPlan SplitImagePlan(int64_t length, int64_t partBytes, uint32_t blockSize);

// The JBOD of the parts, each prepared for writing (created by the copy);
// false when a member cannot be added (set is then released).
bool SplitSetBuild(RaidSet& set, const std::u16string& base, int64_t length, const SplitPlan& plan,
                   uint32_t blockSize);

// The base a JBOD's members were named from as the parts of a split image,
// or empty when the set is no split image: a set read back from a copy
// parameters file is known as one by its member names alone.
std::u16string SplitImageBase(const RaidSet& set);

// Bytes of the part files already present, up to the first one shorter than
// its member: where an interrupted split image continues.
int64_t SplitImagePresentBytes(const RaidSet& set);

enum class SplitDefinitionResult : uint8_t { kWritten, kNotSplit, kCouldNotCreate, kCouldNotWrite };
// Writes the set's "[RAID]" definition to its definition path; the file
// must not exist yet.
SplitDefinitionResult SplitImageWriteDefinition(DeviceObject& device);

}  // namespace zova
