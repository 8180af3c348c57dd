// The Btrfs scanner's outside input from random bytes: a "[btrfsscan]" log
// section read through a memory reader whose line buffer is exactly
// lineLimit + 1 bytes, or bytes handed to the tree-block and superblock
// tests as a scanned block. The first byte chooses the case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/scan/btrfs_scan_module.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scan_section.h"

namespace {

void Check(const zova::BtrfsScanModule& m) {
  const size_t n = m.candidates.size();
  // Sizes are compared first because the loops below use the index lists as subscripts.
  if (m.searchIndex.size() != n || m.globalRank.size() != n || m.groupRank.size() != n) std::abort();
  if (m.groupIndex.size() != m.groups.size() || m.nodeIndex.size() > m.nodes.size()) std::abort();
  for (const zova::BtrfsStartCandidate& c : m.candidates)
    if (c.group < 0 || c.group >= int32_t(m.groups.size()) || c.nodeCount <= 0 || c.groupClass > 2) std::abort();
  // globalRank runs from most nodes to fewest, ties allowed: counts 9, 4, 4 pass, while 4, 9
  // aborts.
  for (size_t i = 1; i < m.globalRank.size(); ++i)
    if (m.candidates[size_t(m.globalRank[i - 1])].nodeCount < m.candidates[size_t(m.globalRank[i])].nodeCount)
      std::abort();
  // Positions must strictly rise, so two indexed nodes at one position abort too.
  for (size_t i = 1; i < m.nodeIndex.size(); ++i)
    if (m.nodes[size_t(m.nodeIndex[i - 1])].position >= m.nodes[size_t(m.nodeIndex[i])].position) std::abort();
  // Unlike for candidates, a negative group passes here. A nonzero shift of 10 to 16 means 1 KiB
  // to 64 KiB.
  for (const zova::BtrfsScanNode& x : m.nodes)
    if (x.d.group >= int32_t(m.groups.size()) || (x.d.sizeShift != 0 && (x.d.sizeShift < 10 || x.d.sizeShift > 16)))
      std::abort();
}

void Log(zova::fuzz::Input& in) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  auto* module = static_cast<zova::BtrfsScanModule*>(zova::MakeBtrfsScanModule(*state));
  // A failed load aborts, so whatever text follows the header, the section must still be accepted.
  if (!zova::fuzz::LoadSectionText(*state, *module, "[btrfsscan]\r\n" + in.Text(1 << 16))) std::abort();
  Check(*module);
  module->InitResults();
  module->CalculateResults();
  zova::DeviceScanStateFree(*state);
}

void Block(zova::fuzz::Input& in, const uint8_t* data, size_t size) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  state->sectorBytes = 512;
  // The base below is at most 255 * 65536 = 16711680, well under the added 1 GiB, so the positions
  // passed on lie inside the device.
  state->deviceBytes = int64_t(size) + (int64_t(1) << 30);
  auto* m = static_cast<zova::BtrfsScanModule*>(zova::MakeBtrfsScanModule(*state));
  m->InitResults();
  const int64_t base = int64_t(in.Byte()) * 65536;
  const uint32_t n = uint32_t(std::min<size_t>(size, 1 << 20));
  // Each step needs 512 bytes left: with n = 1300, offsets 0 and 512 run, and the last 276 bytes
  // start no test.
  for (uint32_t o = 0; o + 512 <= n; o += 512) {
    bool primary = false;
    if (zova::CopyStateValid(zova::BtrfsSuperblockTest(data + o, n - o, primary)))
      m->SuperblockVote(data + o, n - o, primary, base + o, state->sectorBytes);
    if (n - o >= zova::kBtrfsScanMinNode) m->AddNode(data + o, n - o, base + o);
  }
  Check(*m);
  m->CalculateResults();
  zova::DeviceScanStateFree(*state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0) {
    Log(in);
  } else {
    // The first two bytes choose the case and the base. With size 1, skip is 1 and the block is
    // empty, so size - skip can't wrap.
    const size_t skip = size < 2 ? size : 2;
    Block(in, data + skip, size - skip);
  }
  return 0;
}
