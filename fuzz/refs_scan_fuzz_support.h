#pragma once
// What the ReFS and APFS scanner fuzz targets share: a scanner's log section
// read from random text through a reader whose line buffer is exactly
// lineLimit + 1 bytes, or random bytes handed to it as a scanned block; then
// its node index, lists and candidates are checked and its results ranked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/mem.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scan_section.h"
#include "scan/vote_scan_module.h"

namespace zova::fuzz {

template <class Module>
void CheckVoteModule(Module& m, uint32_t listLimit) {
  if (m.positionIndex.size() != m.nodes.size()) std::abort();
  for (size_t i = 1; i < m.positionIndex.size(); ++i)
    if (m.nodes[size_t(m.positionIndex[i - 1])].position >= m.nodes[size_t(m.positionIndex[i])].position) std::abort();
  for (const auto& n : m.nodes)
    if (n.list.size() > listLimit) std::abort();
  const VoteCandidates& c = m.candidates;
  if (c.rank.size() != c.items.size() || c.searchIndex.size() != c.items.size()) std::abort();
  for (size_t i = 1; i < c.rank.size(); ++i) {
    const int32_t a = c.items[size_t(c.rank[i - 1])].nodeCount, b = c.items[size_t(c.rank[i])].nodeCount;
    if (a < b || (a == b && c.rank[i - 1] > c.rank[i])) std::abort();
  }
  m.InitResults();
  m.CalculateResults();
  m.FoundCount();
  m.MemoryUsage(false);
}

template <class Module>
void FuzzSection(Input& in, const char* header, ScanModuleBase* (*make)(DeviceScanState&), uint32_t listLimit) {
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<Module*>(make(*state));
  if (!LoadSectionText(*state, *m, std::string(header) + "\r\n" + in.Text(1 << 16))) std::abort();
  CheckVoteModule(*m, listLimit);
  DeviceScanStateFree(*state);
}

// The bytes as a block of the scan buffer at a random sector, offered twice:
// the second time adds nothing.
template <class Module>
void FuzzBlock(Input& in, const uint8_t* data, size_t size, ScanModuleBase* (*make)(DeviceScanState&),
               uint32_t listLimit) {
  if (size < 512) return;
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  state->sectorBytes = 512;
  state->run.scanBuffer = static_cast<uint8_t*>(MemAlloc(uint32_t(size)));
  if (!state->run.scanBuffer) return;
  std::memcpy(state->run.scanBuffer, data, size);
  state->run.scanBufferSize = uint32_t(size);
  state->run.bufferFilled = uint32_t(size);
  auto* m = static_cast<Module*>(make(*state));
  const int64_t sector = int64_t(in.Word()) << 8;
  const uint32_t valid = uint32_t(size) / 512 * 512;
  m->ProcessBlock(ScanBufferBlock(*state, valid, 0, sector, sector));
  const size_t nodes = m->nodes.size();
  const size_t candidates = m->candidates.items.size();
  m->ProcessBlock(ScanBufferBlock(*state, valid, 0, sector, sector));
  if (m->nodes.size() != nodes || m->candidates.items.size() != candidates) std::abort();
  CheckVoteModule(*m, listLimit);
  DeviceScanStateFree(*state);
}

}  // namespace zova::fuzz
