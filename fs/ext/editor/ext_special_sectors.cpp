#include "fs/ext/editor/ext_special_sectors.h"

#include <algorithm>

#include "editor/special_sectors.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_group.h"
#include "fs/ext/ext_nav.h"
#include "fs/ext/ext_reader.h"

namespace zova {
namespace {

// Descriptors are judged at the classic size.
constexpr uint32_t kExtDescriptorBytes = 32;
// The bytes of a directory block judged from the sector on.
constexpr size_t kExtDirLookBytes = 4096;

// A table whose descriptors in the sector check out, the bytes after it
// held for the look ahead.
std::optional<SpecialSectorMatch> GroupDescriptors(const SpecialSectorBytes& s) {
  ExtDescriptorHints hints;
  const CopyState v =
      ExtCheckGroupDescriptors(s.held, std::min<size_t>(s.held.size(), s.sectorBytes), kExtDescriptorBytes, hints);
  if (v != kCopyValid && v != kCopyValidSecond && v != kCopyCorrected) return std::nullopt;
  return SpecialSectorMatch{.viewMode = kExtViewDescriptors32};
}

std::optional<SpecialSectorMatch> DirEntries(const SpecialSectorBytes& s) {
  uint32_t dot = 0;
  uint32_t dotDot = 0;
  const size_t n = std::min(s.held.size(), kExtDirLookBytes);
  if (!ExtCheckDirBlock(s.held.first(n), 0, n, dot, dotDot)) return std::nullopt;
  return SpecialSectorMatch{.viewMode = kExtViewDirectory};
}

}  // namespace

void RegisterExtSpecialSectors() {
  RegisterSpecialSectorTest(kSpecialExtGroupDescriptors, GroupDescriptors);
  RegisterSpecialSectorTest(kSpecialExtDirEntries, DirEntries);
}

}  // namespace zova
