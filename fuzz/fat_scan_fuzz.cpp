// The FAT and exFAT scanners' outside input from random bytes: a
// "[fatscan]" or "[exfatscan]" log section read through a memory reader
// whose line buffer is exactly lineLimit + 1 bytes, or sectors handed to
// the FAT directory-run logic as a scanned block (candidates, tables and
// boot sectors proposed from them). The first byte chooses the case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/scan/exfat_scan_log.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fuzz/fuzz_input.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kLineLimit = 300;

void Log(zova::fuzz::Input& in) {
  const std::string body = "[fatscan]\r\n" + in.Text(1 << 16);
  std::vector<char> text(body.begin(), body.end());
  // The terminator lies outside the size given to the reader, which is body.size().
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader{};
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  zova::FatScanState state;
  state.maxCandidates = 4096;
  if (!zova::FatScanLoadLog(state, nullptr, &reader, line.data(), nullptr, nullptr)) std::abort();
  zova::TextReaderClose(&reader);
  // Both lists must be strictly ascending: a repeated value such as 7, 7 aborts as well as a wrong
  // order.
  for (size_t i = 1; i < state.dirclus.size(); ++i)
    if (state.dirclus[i - 1] >= state.dirclus[i]) std::abort();
  for (size_t i = 1; i < state.dirfrags.size(); ++i)
    if (state.dirfrags[i - 1] >= state.dirfrags[i]) std::abort();
  if (state.dirclus.size() != state.dirclusClusters.size()) std::abort();
  if (state.CandidateCount() > state.maxCandidates) std::abort();
}

constexpr int kCalcSteps = 256;

void ExfatLog(zova::fuzz::Input& in) {
  const std::string body = std::string(zova::kExfatScanHeader) + "\r\n" + in.Text(1 << 16);
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader{};
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  zova::DeviceScanState state;
  state.sectorBytes = kSector;
  auto* m = static_cast<zova::ExfatScanModule*>(zova::MakeExfatScanModule(state));
  if (!m) std::abort();
  // LoadSection starts from a line buffer that already holds the header and goes on through
  // state.logReader, so the header is read first and the pointer is set before the call. It is
  // cleared again before the reader closes, since the reader is a local the state must not keep.
  zova::TextReaderReadLine(&reader, line.data());  // the header
  state.logReader = &reader;
  if (!m->LoadSection(line.data(), 0)) std::abort();
  state.logReader = nullptr;
  zova::TextReaderClose(&reader);
  for (size_t i = 1; i < m->units.size(); ++i)
    if (m->units[i - 1].position >= m->units[i].position) std::abort();
  if (m->sorted.size() != m->volumes.size()) std::abort();
  for (const zova::ExfatScanVolume& v : m->volumes)
    if (v.key.clusterSize == 0) std::abort();
  // Equal heads are accepted here, unlike equal unit positions above.
  if (!std::is_sorted(m->fatHeads.begin(), m->fatHeads.end())) std::abort();
  // The loaded units and table through a calculation, a bounded number of
  // steps.
  state.modules.moduleFlags[size_t(zova::kExfatScanKind)] = m->calcCapabilities;
  // A refused start skips the steps. CalcStep ends the loop by returning false, and the cap stops
  // a long calculation after 256 steps.
  if (m->StartCalculation(zova::kFsPassComplete, zova::kFsOptFull, -1))
    for (int step = 0; step < kCalcSteps && m->CalcStep(); ++step) {
    }
  zova::ScanModuleDone(m);
}

void Sectors(zova::fuzz::Input& in, const uint8_t* data, size_t size) {
  // The division drops a partial last sector: 1300 bytes give 2 sectors, and fewer than 512 give
  // none.
  const size_t sectors = size / kSector;
  if (sectors == 0) return;
  zova::FatScanState state;
  state.bytesPerSector = kSector;
  state.maxCandidates = 64;
  const int64_t first = int64_t(in.Word()) * 16;
  const zova::FatScanBlock block{data, first, first + int64_t(sectors)};
  int64_t low = first;
  // The loop has no step of its own: FatScanSector takes p by reference and must move it forward,
  // or the loop would not end. low then becomes the place where the last call stopped.
  for (int64_t p = first; p < block.end;) {
    zova::FatScanSector(state, block, low, p);
    low = p;
  }
  for (const zova::FatScanCandidate& c : state.candidates)
    if (c.DataStart <= 2 || c.ClusterSectors == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  const uint8_t choice = in.Byte() % 3;
  if (choice == 0) {
    Log(in);
  } else if (choice == 2) {
    ExfatLog(in);
  } else {
    // Passes over the choice byte and the word Sectors takes from in, so those bytes do not also
    // count as sector data; shorter inputs leave no sectors.
    const size_t skip = size < 3 ? size : 3;
    Sectors(in, data + skip, size - skip);
  }
  return 0;
}
