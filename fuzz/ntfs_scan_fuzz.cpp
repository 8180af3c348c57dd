// The NTFS scanner's outside input from random bytes: an "[ntfsscan3.1]"
// log section read through a memory reader whose line buffer is exactly
// lineLimit + 1 bytes, or bytes handed to the record hook as a scanned
// block (FILE, BAAD and INDX records at every 512-byte step, traced through
// what the block holds), followed by the volume processing. The first byte
// chooses the case. Whatever the input, the tables stay within their
// bounds and keep their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/text_reader.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace zova;

constexpr uint32_t kLineLimit = 300;
constexpr uint32_t kStep = 512;

void Check(const NtfsScanState& s) {
  const MftFragTable& t = s.table;
  if (t.Count() > NtfsScanSettingsInForce().maxMftRuns || t.posIndex.size() != t.frags.size()) std::abort();
  for (size_t i = 1; i < t.posIndex.size(); ++i)
    if (t.frags[size_t(t.posIndex[i - 1])].position > t.frags[size_t(t.posIndex[i])].position) std::abort();
  for (const MftFragment& f : t.frags) {
    if (f.count < 0 || f.dirRefs.size() > f.dirs.size() + 1) std::abort();
    if (f.starts && (f.starts->count < 0 || f.starts->count > f.starts->capacity)) std::abort();
    if (!MftFragStartsInStep(f)) std::abort();
  }
  if (s.indx.size() > size_t(kIndxRecordsCap) || s.volumes.sorted.size() > s.volumes.vols.size()) std::abort();
  for (int32_t i = 1; i < s.starts->count; ++i)
    if (s.starts->rows[size_t(i - 1)].votes < s.starts->rows[size_t(i)].votes) std::abort();
}

void Log(fuzz::Input& in) {
  const std::string body = "[ntfsscan3.1]\r\n" + in.Text(1 << 16);
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  TextReader reader{};
  if (!TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  NtfsLogLoad load = NtfsScanLoadLog(&reader, line.data(), 512);
  TextReaderClose(&reader);
  if (!load.state) std::abort();
  Check(*load.state);
  NtfsScanProcessVolumes(*load.state, true);
  Check(*load.state);
}

void Records(const uint8_t* data, size_t size) {
  auto s = NtfsScanStateCreate();
  s->deviceBytes = int64_t(size) + (int64_t(1) << 30);
  s->rangeEndByte = s->deviceBytes;
  s->search.grid.inc = 8;
  for (size_t at = 0; at + 4 <= size; at += kStep) {
    const uint32_t w = LoadLe32(data + at);
    if (w == kNtfsSigFile || w == kNtfsSigBaad || w == kNtfsSigIndx)
      NtfsScanProcessRecord(*s, data + at, uint32_t(size - at), 0, int64_t(at));
  }
  NtfsScanResolveStarts(*s);
  NtfsScanProcessVolumes(*s, true);
  Check(*s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Input in(data + 1, size - 1);
  if (data[0] & 1)
    Log(in);
  else
    Records(data + 1, size - 1);
  return 0;
}
