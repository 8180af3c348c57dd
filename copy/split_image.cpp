#include "copy/split_image.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "raid/definition.h"
#include "raid/set.h"

namespace zova {
namespace {

constexpr int32_t kTwoDigitParts = 100;
constexpr int32_t kDecimalParts = 999;
constexpr int32_t kBase36Offset = 11960;
constexpr char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";

// Where the extension's dot stands in the file-name part, or npos. An
// extension of one character is not taken as one: "image.x" becomes
// "image.x.01".
size_t ExtensionDot(const std::u16string& base) {
  const size_t name = base.find_last_of(u"\\/:");
  const size_t dot = base.rfind(u'.');
  if (dot == std::u16string::npos || (name != std::u16string::npos && dot < name)) return std::u16string::npos;
  return base.size() - dot > 2 ? dot : std::u16string::npos;
}

std::u16string Digits(int32_t value, int32_t count) {
  std::u16string out(size_t(count), u'0');
  for (int32_t i = count - 1; i >= 0; --i, value /= 10) out[size_t(i)] = kDigits[value % 10];
  return out;
}

std::u16string Base36(int32_t value) {
  const int32_t v = value + kBase36Offset;
  return {kDigits[v / 1296 % 36], kDigits[v / 36 % 36], kDigits[v % 36]};
}

}  // namespace

std::u16string SplitPartName(const std::u16string& base, int32_t parts, int32_t number) {
  const size_t dot = ExtensionDot(base);
  if (parts < kTwoDigitParts) {
    if (dot == std::u16string::npos) return base + u"." + Digits(number, 2);
    return base.substr(0, dot + 2) + Digits(number, 2);
  }
  const std::u16string stem = dot == std::u16string::npos ? base : base.substr(0, dot);
  return stem + u"." + (number <= kDecimalParts ? Digits(number, 3) : Base36(number));
}

std::u16string SplitDefinitionName(const std::u16string& base) {
  const size_t dot = ExtensionDot(base);
  return (dot == std::u16string::npos ? base : base.substr(0, dot)) + u".ini";
}

SplitPlan SplitImagePlan(int64_t length, int64_t partBytes, uint32_t blockSize) {
  const int64_t b = std::max<uint32_t>(blockSize, 1);
  SplitPlan plan;
  int64_t p = partBytes / b * b;
  if (partBytes > 0 && p == 0) p = b;
  if (p <= 0 || length <= 0 || p > length) return plan;
  const int64_t parts = length / p + (length % p != 0);
  if (parts > kSplitMaxParts) return plan;
  plan.partBytes = p;
  plan.parts = int32_t(parts);
  return plan;
}

bool SplitSetBuild(RaidSet& set, const std::u16string& base, int64_t length, const SplitPlan& plan,
                   uint32_t blockSize) {
  const int64_t b = std::max<uint32_t>(blockSize, 1);
  if (!RaidSetInit(set) || plan.parts <= 0) return false;
  set.type = RaidType::Jbod;
  set.flags = kRaidImageFlags;
  set.stripe = kSplitStripe;
  set.delay = 1;
  set.bytesPerSector = uint32_t(b);
  for (int32_t n = 1; n <= plan.parts; ++n) {
    const int64_t left = length - int64_t(n - 1) * plan.partBytes;
    const int64_t sectors = (std::min(left, plan.partBytes) + b - 1) / b;
    const std::u16string name = SplitPartName(base, plan.parts, n);
    const int32_t index = RaidAddImageMember(set, name.c_str(), true, 0, sectors);
    if (index < 0) {
      DevListRelease(set);
      return false;
    }
    DeviceListEntry& e = set.members[size_t(index)];
    e.flags = kMemberOpenForReads | kMemberOpenForWrites | kMemberImage;
    e.descriptor.geometry.bytesPerSector = uint32_t(b);
    set.bytesPerSector = uint32_t(b);
  }
  RaidSetSize(set, true);
  return set.totalSectors > 0;
}

std::u16string SplitImageBase(const RaidSet& set) {
  const int32_t parts = set.MemberCount();
  if (set.type != RaidType::Jbod || parts <= 0) return {};
  const std::u16string first = set.members[0].descriptor.widePath;
  const size_t dot = first.rfind(u'.');
  const size_t name = first.find_last_of(u"\\/:");
  if (dot == std::u16string::npos || (name != std::u16string::npos && dot < name)) return {};
  // The part names keep the extension's first character below 100 parts;
  // any second character stands for the rest of it.
  const std::u16string stem = first.substr(0, dot);
  std::u16string candidates[] = {stem, stem + u"." + first.substr(dot + 1, 1) + u"x"};
  for (const std::u16string& base : candidates) {
    bool all = true;
    for (int32_t n = 1; n <= parts && all; ++n)
      all = SplitPartName(base, parts, n) == set.members[size_t(n - 1)].descriptor.widePath;
    if (all) return base;
  }
  return {};
}

int64_t SplitImagePresentBytes(const RaidSet& set) {
  int64_t total = 0;
  for (const DeviceListEntry& e : set.members) {
    const int64_t declared = e.size * set.bytesPerSector;
    const int handle = DosOpenWide(e.descriptor.widePath, kDosModeRead);
    if (handle == kDosNoHandle) break;
    const int64_t size = DosFileSizeHandle(uint16_t(handle));
    DosCloseHandle(uint16_t(handle));
    total += std::clamp<int64_t>(size, 0, declared);
    if (size < declared) break;
  }
  return total;
}

SplitDefinitionResult SplitImageWriteDefinition(DeviceObject& device) {
  if (!IsCompositeDevice(device) || !device.raidSet.path[0]) return SplitDefinitionResult::kNotSplit;
  const int handle = DosCreateNewWide(device.raidSet.path, 0);
  if (handle == kDosNoHandle) return SplitDefinitionResult::kCouldNotCreate;
  char16_t path[kDevPathUnits] = {};
  std::copy(std::begin(device.raidSet.path), std::end(device.raidSet.path), path);
  RaidWriteOptions o;
  o.baseFile = path;
  o.handle = uint16_t(handle);
  o.section = kRaidSection;
  o.rawPaths = true;
  const bool written = RaidInfoWrite(device.raidSet, o) > 0;
  DosCloseHandle(uint16_t(handle));
  return written ? SplitDefinitionResult::kWritten : SplitDefinitionResult::kCouldNotWrite;
}

}  // namespace zova
