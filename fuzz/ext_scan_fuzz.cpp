// The ext scanner's outside input from random bytes: an "[extfsscan]" log
// section read through a memory reader whose line buffer is exactly
// lineLimit + 1 bytes, or bytes handed to the block tests (superblocks,
// directory and extent blocks, inode runs and tables) as a scanned block;
// then a full volume calculation over what was found. The first byte
// chooses the case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fs/ext/scan/ext_scan_module.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scan_section.h"
#include "scan/scan_track.h"

namespace {

constexpr uint32_t kFullPass = 0x10;
constexpr int kCalcSteps = 256;

template <class T, class Less>
void CheckSorted(const std::vector<T>& v, Less less) {
  for (size_t i = 1; i < v.size(); ++i)
    if (less(v[i], v[i - 1])) std::abort();
}

void Check(const zova::ExtScanModule& m) {
  const auto byPosition = [](const auto& a, const auto& b) { return a.position <= b.position; };
  CheckSorted(m.superblocks, byPosition);
  CheckSorted(m.extents, byPosition);
  if (m.dirByPosition.size() != m.dirs.size() || m.dirByInode.size() != m.dirs.size()) std::abort();
  if (m.tableIndex.size() != m.tables.size() || m.volumeIndex.size() != m.volumes.size()) std::abort();
  if (int32_t(m.volumes.size()) > zova::kExtScanMaxVolumes) std::abort();
  for (size_t i = 1; i < m.volumeIndex.size(); ++i)
    if (zova::ExtScanVolumeCompare(m.volumes[size_t(m.volumeIndex[i - 1])].key,
                                   m.volumes[size_t(m.volumeIndex[i])].key) > 0)
      std::abort();
  for (const zova::ExtScanInodeTable& t : m.tables) {
    if (t.refCount < 0 || (t.refCount > 0 && !t.refs)) std::abort();
    if (t.firstClass > zova::kExtScanClasses || t.secondClass > zova::kExtScanClasses) std::abort();
    if (t.inodeSize != 0 && t.phase >= t.inodeSize) std::abort();
  }
  for (const zova::ExtScanSuperblockRef& r : m.superblocks)
    if (r.item >= int32_t(m.volumes.size())) std::abort();
  // Placements from "blkv" lines name tables the section has.
  for (const zova::ExtScanPlacement& x : m.placements)
    if (x.table < 0 || x.table >= int32_t(m.tables.size()) || x.firstInode < 1) std::abort();
  for (const zova::ExtScanVolume& v : m.volumes)
    if (v.candidateLink < 0 || v.candidateLink > int32_t(m.candidates.size())) std::abort();
}

// A full recalculation over what the section holds, in a bounded number of
// steps: its placements name the section's tables and are confirmed twice.
void Recalculate(zova::ExtScanModule& m) {
  if (!m.StartPass(kFullPass, -1, zova::kCalcModeComplete)) return;
  for (int step = 0; step < kCalcSteps && m.CalcStep(); ++step) {
  }
  for (const zova::ExtScanPlacement& x : m.placements)
    if (x.table < 0 || x.table >= int32_t(m.tables.size()) || x.firstInode < 1 || x.count < 2) std::abort();
  Check(m);
}

void Log(zova::fuzz::Input& in) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  auto* module = static_cast<zova::ExtScanModule*>(zova::MakeExtScanModule(*state));
  if (!zova::fuzz::LoadSectionText(*state, *module, "[extfsscan]\r\n" + in.Text(1 << 16))) std::abort();
  Check(*module);
  Recalculate(*module);
  module->InitResults();
  module->CalculateResults();
  zova::DeviceScanStateFree(*state);
}

void Block(zova::fuzz::Input& in, const uint8_t* data, size_t size) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  state->sectorBytes = 512;
  state->deviceBytes = int64_t(size);
  auto* m = static_cast<zova::ExtScanModule*>(zova::MakeExtScanModule(*state));
  m->InitResults();
  const int64_t base = int64_t(in.Byte()) * 4096;
  const uint32_t n = uint32_t(std::min<size_t>(size, 1 << 20));
  m->FindInodeRuns(data, n, base);
  for (uint32_t o = 0; o + 512 <= n; o += 512) {
    m->TestDirBlock(data + o, n - o, base + o);
    m->TestExtentBlock(data + o, n - o, base + o);
  }
  for (uint32_t o = 0; o + 373 <= n; o += 512) m->TestSuperblock(data + o, n - o, base + o, state->sectorBytes);
  Check(*m);
  Recalculate(*m);
  m->CalculateResults();
  zova::DeviceScanStateFree(*state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0) {
    Log(in);
  } else {
    const size_t skip = size < 2 ? size : 2;
    Block(in, data + skip, size - skip);
  }
  return 0;
}
