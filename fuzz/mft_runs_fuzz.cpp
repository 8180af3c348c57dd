// The MFT-run file (mftruns.ini) from random bytes, read through a memory
// reader whose line buffer is exactly lineLimit + 1 bytes; the table it
// gives then goes through every MFT tool that needs no device: the
// classification against the file's candidate (Related pass, index list,
// summary), the overlap unmarking, the status line and the rebuilt $DATA.
// Whatever the input, the tables stay within their bounds and the lists
// name only fragments that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_mft_dump.h"
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace zova;

constexpr uint32_t kLineLimit = 300;

void CheckList(const MftFragTable& t, const FragIndexList& list) {
  for (const int32_t r : list.refs)
    if (r >= t.Count() || (r < 0 && size_t(PseudoIndex(r)) >= t.pseudo.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t choice = in.Byte();
  const std::string body = "[mftruns]\r\n" + in.Text(1 << 16);
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  TextReader reader{};
  if (!TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  MftRunsLoad load = LoadNtfsScanLog(&reader, line.data(), 512, nullptr);
  TextReaderClose(&reader);
  if (!load.section.state) std::abort();
  MftFragTable& t = load.section.state->table;
  if (t.Count() > NtfsScanSettingsInForce().maxMftRuns || t.posIndex.size() != t.frags.size()) std::abort();
  for (const MftFragment& f : t.frags)
    if (!MftFragStartsInStep(f)) std::abort();
  const NtfsVolCandidate* c = load.section.haveCandidate && (choice & 1) ? &load.section.candidate : nullptr;
  FragIndexList list = FragIndexListAlloc(t);
  MftFragSummary sum;
  MftFragClassifyArgs a;
  a.list = &list;
  a.summary = &sum;
  a.filter = &t.filter;
  a.candidate = c;
  a.unmark = true;
  a.mark = choice & 2;
  MftFragClassifyAll(t, a);
  CheckList(t, list);
  if (choice & 4)
    MftFragUnmarkIntersections(list, t, true);
  else
    MftFragUnmarkDuplicates(list, t, false);
  MftFragStatsFor(t, t.filter.statusMask, c, choice & 8);
  const FragIndexList marked = MftFragCountFor(kFragSortNumber, t);
  CheckList(t, marked);
  if (c) {
    const MftRebuildOutcome o = MftRebuildDataRuns(*c, t, marked, c->start, nullptr);
    if (o.attr.size() % 8 != 0) std::abort();
  }
  return 0;
}
