// The FS-fragment volume-start search over key items and raw signature hits
// taken from the input: header (cluster value, pass mode, options), then
// item count and items (key, value, type), then hits (position, length word).
// Every search must end, whatever the values; what it found is assigned to
// candidate volumes, summarised and listed as a fragment selection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scan/fs_fragment_analysis.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_selection.h"
#include "scan/fs_fragment_summary.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace {

constexpr int32_t kTypes = 3;
constexpr int32_t kFirstType = 20;
constexpr size_t kMaxItems = 512;
constexpr int32_t kStepLimit = 200000;

// Copies the next value out in the machine's byte order; memcpy is used because p may be
// unaligned. With too few bytes left it returns false and moves nothing, so the tail stays for a
// smaller value.
template <class T>
bool Take(const uint8_t*& p, size_t& n, T& out) {
  if (n < sizeof(T)) return false;
  std::memcpy(&out, p, sizeof(T));
  p += sizeof(T);
  n -= sizeof(T);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zova;
  uint32_t cluster = 0;
  uint8_t mode = 0, options = 0, itemCount = 0;
  if (!Take(data, size, cluster) || !Take(data, size, mode) || !Take(data, size, options) ||
      !Take(data, size, itemCount))
    return 0;
  std::unique_ptr<DeviceScanState> state(DeviceScanStateCreate(nullptr));
  state->deviceBytes = int64_t(1) << 40;
  state->run.rangeEndByte = state->deviceBytes;
  // The same byte also sets the scanned length: 3 gives 12 GiB, and even 255 stays below the 1 TiB
  // device.
  state->run.scannedBytes = int64_t(options) << 32;
  state->rawTypes.typeCount = kFirstType + kTypes;
  int16_t entries[kTypes];
  const char* names[kTypes] = {"jpg", "docx", "pdf"};
  for (int32_t t = 0; t < kTypes; ++t) {
    RawFileType& type = state->rawTypes.types[size_t(kFirstType + t)];
    type.endType = t;
    type.lengthRequired = t == 2;
    type.lengthTolerance = t == 1 ? 0xFFFFFFFFu : 16;
    type.sigBase = t == 1 ? -4096 : 0;
    entries[t] = int16_t(RawExtRegister(*state, kFirstType + t, names[t], uint8_t(t), 0));
  }
  std::vector<KeyRec> items;
  // The size is tested before the copies are added, so the list can end up to three over the
  // limit.
  for (size_t i = 0; i < itemCount && items.size() < kMaxItems; ++i) {
    uint32_t key = 0, value = 0;
    uint8_t type = 0;
    if (!Take(data, size, key) || !Take(data, size, value) || !Take(data, size, type)) break;
    // A few identical copies of the item, as a damaged table repeats them.
    const int copies = 1 + (type >> 6);
    // The low two bits choose the type and 3 means untyped, while the top two set the copies: 0xC7
    // gives four untyped items.
    const int16_t entry = type % 4 == 3 ? int16_t(-1) : entries[type % 4];
    for (int k = 0; k < copies; ++k) items.push_back(KeyRec{key, value, entry});
  }
  std::sort(items.begin(), items.end(), [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  for (;;) {
    int64_t position = 0;
    uint32_t word = 0;
    uint8_t type = 0;
    if (!Take(data, size, position) || !Take(data, size, word) || !Take(data, size, type)) break;
    state->rawTypes.types[size_t(kFirstType + type % kTypes)].found.push_back({position, word, 0});
  }
  for (int32_t t = 0; t < kTypes; ++t) {
    auto& found = state->rawTypes.types[size_t(kFirstType + t)].found;
    std::sort(found.begin(), found.end(),
              [](const RawFoundFile& a, const RawFoundFile& b) { return a.position < b.position; });
  }
  FsFragmentSeed seed;
  seed.clusterValue = cluster;
  // seed keeps a bare pointer into items, so the vector must not grow or be reordered from here
  // on.
  seed.keyItems = items.data();
  seed.keyItemCount = int32_t(items.size());
  // Counts back over the flagged items at the end of the sorted list; everything before them
  // counts as primary, and a list of flagged items alone gives 0.
  int32_t primary = seed.keyItemCount;
  while (primary > 0 && (items[size_t(primary - 1)].value & kKeyRecRFlag)) --primary;
  seed.primaryKeyItems = primary;
  FsFragmentAnalysisParams params;
  FsFragmentParamsInit(params, nullptr, state.get(), mode % 6, options);
  params.check = [](const FsFragmentSeed&, int32_t, int32_t item, FsFragmentWindow& running,
                    FsFragmentWindow range) {
    // Untyped items: consistent at one start derived from their index.
    FsFragmentCheckAnswer a;
    // Seven starts are possible: items 0 and 7 agree on 0, item 3 gives 12288. A start outside
    // range returns the default answer.
    const int64_t s = int64_t(item % 7) * 4096;
    if (!range.Holds(s)) return a;
    a.item = {s, s + 1};
    a.starts = 1;
    a.inside = running.Empty() || running.Holds(s);
    // Narrows running to this single start, so later items count as inside only if they give the
    // same one.
    if (a.inside) running = a.item;
    return a;
  };
  ScanTable table;
  if (!ScanTableGrow(table, 2, 1)) return 0;
  seed.recordIndex = 0;
  auto c = FsFragmentAnalysis(params, 0, seed, &table);
  if (!c) return 0;
  // Ends when a step returns false or at kStepLimit. Finish then runs either way, and only
  // afterwards are the table's keys counted for the summaries.
  for (int32_t i = 0; i < kStepLimit && FsFragmentAnalysisStep(*c, i % 2 == 0); ++i) {
  }
  FsFragmentAnalysisFinish(c, table, params);
  ScanCalcPassEnd(table, params);
  for (int32_t k = 0; k < table.keys.count; ++k) FsFragmentVolumeSummary(state.get(), table, k);
  FsFragmentLink link;
  link.table = &table;
  // -1 stands for no candidate when the table ended up without keys.
  link.candidate = table.keys.count > 0 ? 0 : -1;
  link.classMask = 0x23F;
  ScanFragmentSelection selection;
  FsFragmentSelectionBuild(selection, link, cluster, 0, true, nullptr);
  FsFragmentSelectionFree(selection);
  return 0;
}
