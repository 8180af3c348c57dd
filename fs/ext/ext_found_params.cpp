// An ext parameter record from a volume item of the ext scanner, asked for
// through the volume core's view of the scanner.
#include <algorithm>

#include "base/checked_math.h"
#include "fs/ext/ext_found_fields.h"
#include "fs/ext/ext_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// Turns a volume item of the ext scanner into an ExtParams record, asking for one field at a time,
// filling in a missing block count or descriptor size and deriving the smallest and largest volume
// size.
constexpr uint32_t kDescriptorSize64 = 64;
constexpr uint32_t kDescriptorSize32 = 32;

}  // namespace

// Fails on a null scan or out, or an item out of range; out is written only at the end, so a
// failure leaves it untouched.
bool ExtModule::ParamsFromScanResult(DeviceObject&, ScanModule* scan, bool, int32_t item, bool, ExtParams* out) {
  if (!scan || !out || item < 0 || item >= scan->ItemField(item, kExtFoundItemCount)) return false;
  const auto field = [&](ExtFoundField f) { return scan->ItemField(item, f); };
  ExtParams p{};
  p.volumeStart = field(kExtFoundStart);
  p.blockSize = uint32_t(field(kExtFoundBlockSize));
  p.blockCount = field(kExtFoundBlocksCount);
  const int64_t reach = field(kExtFoundReach);
  // The reach is a last block number, so 9 means 10 blocks; a negative one leaves the count at 0.
  if (p.blockCount == 0 && reach >= 0) p.blockCount = reach + 1;
  p.blocksPerGroup = uint32_t(field(kExtFoundBlocksPerGroup));
  p.inodesPerGroup = uint32_t(field(kExtFoundInodesPerGroup));
  p.inodeCount = int32_t(field(kExtFoundInodesCount));
  p.inodeSize = uint32_t(field(kExtFoundInodeSize));
  p.is64Bit = field(kExtFound64Bit) != 0;
  p.descriptorSize = uint32_t(field(kExtFoundDescriptorSize));
  // Without 64-bit numbers the item's own descriptor size is overridden.
  if (!p.is64Bit)
    p.descriptorSize = kDescriptorSize32;
  else if (p.descriptorSize == 0)
    p.descriptorSize = kDescriptorSize64;
  p.descriptorTableBlock = field(kExtFoundDescriptorTableBlock);
  p.incompatFeatures = uint32_t(field(kExtFoundIncompatFeatures));
  p.roCompatFeatures = uint32_t(field(kExtFoundRoCompatFeatures));
  p.groupsPerFlex = uint32_t(field(kExtFoundGroupsPerFlex));
  p.firstMetaGroup = uint32_t(field(kExtFoundFirstMetaGroup));
  p.uuidCrc32c = uint32_t(field(kExtFoundUuidCrc32c));
  p.uuidCrc16 = uint16_t(field(kExtFoundUuidCrc16));
  p.smallestSize = SaturatingMul(int64_t(p.blockSize), p.blockCount);
  const int64_t maximal = field(kExtFoundMaximalReach);
  // With 4096-byte blocks, a count of 10 and a maximal reach of 19, the sizes are 40960 and 81920;
  // a negative reach makes both 40960.
  p.largestSize = std::max(p.smallestSize, maximal >= 0 ? SaturatingMul(int64_t(p.blockSize), SaturatingAdd(maximal, int64_t(1))) : 0);
  *out = p;
  return true;
}

}  // namespace zova
