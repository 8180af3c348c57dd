// Found APFS nodes as a scan lists them, each 48 bytes of the input
// (position block, object id, transaction id, first key, type word, level,
// subtype, block shift, and the block and key of one record the object-map
// node lists), claimed by the found object maps and cut into batches of
// tree groups: claims, tops and record targets must end and stay within the
// list, and every batch must name an existing group.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_found_blocks.h"

namespace {

using namespace zova;

constexpr size_t kNodeBytes = 48;
constexpr size_t kMaxNodes = 4096;
constexpr int64_t kStart = 1 << 20;
constexpr uint32_t kBlockSize = 4096;
// Small block numbers and ids, so that records meet the listed nodes.
constexpr uint64_t kBlockMask = 0xFF;
constexpr uint64_t kIdMask = 0x3F;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ApfsFoundBlock> blocks;
  std::map<int64_t, std::vector<ApfsOmapRecord>> records;
  const ApfsGeometry g{kStart, kBlockSize, 0};
  for (size_t at = 0; at + kNodeBytes <= size && blocks.size() < kMaxNodes; at += kNodeBytes) {
    const uint8_t* p = data + at;
    ApfsFoundBlock b;
    const uint64_t block = LoadLe64(p) & kBlockMask;
    b.position = kStart + int64_t(block * kBlockSize) + int64_t(p[40] & 1) * 512;
    b.oid = LoadLe64(p + 8) & kIdMask;
    b.xid = LoadLe64(p + 16) & 7;
    b.firstKey = LoadLe64(p + 24) & kIdMask;
    b.typeWord = LoadLe16(p + 32);
    b.level = LoadLe16(p + 34) & 7;
    b.subtype = p[36];
    b.blockShift = p[37] & 0x1F;
    blocks.push_back(b);
    records[b.position].push_back(ApfsOmapRecord{LoadLe16(p + 38) & kIdMask, p[41] & 7u, p[42] & kBlockMask});
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const ApfsFoundBlock& a, const ApfsFoundBlock& b) { return a.position < b.position; });
  blocks.erase(std::unique(blocks.begin(), blocks.end(),
                           [](const ApfsFoundBlock& a, const ApfsFoundBlock& b) { return a.position == b.position; }),
               blocks.end());
  ApfsFoundGrouping grouping(blocks, g);
  grouping.Claim([&](int32_t n, std::vector<ApfsOmapRecord>& out) {
    if (n < 0 || size_t(n) >= blocks.size()) __builtin_trap();
    out = records[blocks[size_t(n)].position];
    return true;
  });
  for (int32_t n = 0; n < int32_t(blocks.size()); ++n) {
    const int32_t top = grouping.Top(n);
    if (top < -1 || top >= int32_t(blocks.size())) __builtin_trap();
  }
  // Each listed record's target, as the found-object folders show it.
  for (const auto& [position, list] : records) {
    const int32_t u = ApfsFindFoundBlock(blocks, position);
    for (const ApfsOmapRecord& r : list) {
      const int32_t t = grouping.Target(u, r);
      if (t < -1 || t >= int32_t(blocks.size()) || (t >= 0 && u < 0)) __builtin_trap();
      if (t >= 0) grouping.ClaimHolds(u, t);
    }
  }
  std::vector<ApfsGroupIds> groups(2);
  groups[0].present = {{1, 1}, {2, 3}};
  groups[1].mapped = {3};
  const std::vector<ApfsFoundBatch> batches =
      grouping.Batches([&](int32_t n) { return blocks[size_t(n)].oid == 5; }, groups);
  for (const ApfsFoundBatch& batch : batches)
    if (batch.join >= int32_t(groups.size()) || batch.leaves.empty()) __builtin_trap();
  return 0;
}
