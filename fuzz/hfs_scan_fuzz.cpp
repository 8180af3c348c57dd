// The HFS+ scanner's outside input from random bytes: a "[hfsscan]" log
// section read through a memory reader whose line buffer is exactly
// lineLimit + 1 bytes, or bytes handed to the node search as a scanned
// block of a device that holds the same bytes (runs built, leaf records
// walked). The first byte chooses the case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/hfs/scan/hfs_scan_module.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scan_section.h"
#include "scan/raw_ext_index.h"

namespace {

// Sorted(slot) gives the run number at a place in the sorted order, which must rise by node size,
// then phase, then position; equal runs may stand side by side. Starting at slot 1 lets an empty
// or one-run set pass.
void CheckRuns(const zova::HfsScanRunSet& runs) {
  for (int32_t slot = 1; slot < runs.Count(); ++slot) {
    const zova::HfsScanRun& a = runs.At(runs.Sorted(slot - 1));
    const zova::HfsScanRun& b = runs.At(runs.Sorted(slot));
    if (a.nodeSize > b.nodeSize || (a.nodeSize == b.nodeSize && a.phase > b.phase)) std::abort();
    if (a.nodeSize == b.nodeSize && a.phase == b.phase && a.position > b.position) std::abort();
  }
  for (int32_t n = 0; n < runs.Count(); ++n) {
    const zova::HfsScanRun& r = runs.At(n);
    if (r.referenceCount < 0 || (r.referenceCount > 0 && !r.references)) std::abort();
    // A phase is a remainder within the node size: with nodes of 4096 bytes, 4095 passes and 4096
    // aborts. Runs with node size 0 are exempt.
    if (r.nodeSize != 0 && r.phase >= r.nodeSize) std::abort();
  }
}

void Log(zova::fuzz::Input& in) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  auto* module = static_cast<zova::HfsScanModule*>(zova::MakeHfsScanModule(*state));
  // The header is always put in front, so the load has to succeed whatever text follows, even
  // none.
  if (!zova::fuzz::LoadSectionText(*state, *module, "[hfsscan]\r\n" + in.Text(1 << 16))) std::abort();
  if (module->VolumeCount() > zova::kHfsScanMaxCandidates || module->RunCount() > zova::kHfsScanMaxRuns) std::abort();
  if (int32_t(module->volumeIndex.size()) != module->VolumeCount()) std::abort();
  // The index must list volumes by rising start, equal starts allowed. Its length was compared
  // with the volume count just before.
  for (size_t i = 1; i < module->volumeIndex.size(); ++i)
    if (module->volumes[size_t(module->volumeIndex[i - 1])].key.volumeStart >
        module->volumes[size_t(module->volumeIndex[i])].key.volumeStart)
      std::abort();
  CheckRuns(module->runs);
  module->InitResults();
  module->CalculateResults();
  zova::DeviceScanStateFree(*state);
}

void Block(zova::fuzz::Input& in, const uint8_t* data, size_t size) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  state->sectorBytes = 512;
  state->deviceBytes = int64_t(size);
  state->run.scanBufferSize = 1 << 16;
  state->rawTypes.typeCount = 21;
  zova::RawExtRegister(*state, 20, "txt", 0, 0);
  // The block starts on one of the first eight sectors: a byte of 13 gives 13 % 8 = 5, so offset
  // 2560.
  const int64_t offset = int64_t(in.Byte() % 8) * 512;
  if (int64_t(size) <= offset) return;
  zova::HfsScanRunSet runs;
  zova::HfsRunBuilder builder(
      runs, *state,
      [data, size](int64_t position, uint8_t* buffer, uint32_t count, bool) {
        // Clearing first leaves zeros behind a short read. With 1000 bytes of data, a read of 1024
        // at 512 copies 488, returns 488 and leaves 536 zeros.
        std::memset(buffer, 0, count);
        if (position < 0 || position >= int64_t(size)) return uint32_t(0);
        const uint32_t n = uint32_t(std::min<int64_t>(count, int64_t(size) - position));
        std::memcpy(buffer, data + position, n);
        return n;
      },
      nullptr);
  builder.FindNodes(data + offset, uint32_t(size - size_t(offset)), 0, offset);
  CheckRuns(runs);
  zova::DeviceScanStateFree(*state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0) {
    Log(in);
  } else {
    // Two bytes are control bytes, the case taken above and the block offset Block takes from the
    // same Input, so the device's data starts after them. A one-byte input gives an empty device,
    // and Block returns early.
    const size_t skip = size < 2 ? size : 2;
    Block(in, data + skip, size - skip);
  }
  return 0;
}
