// The NTFS volume calculation over a state read from an "[ntfsscan3.1]" log
// section (outside input): every volume rated from its fragments, a volume
// made at each fragment's best start and rated too, every start candidate
// of every fragment confirmed against the INDX records and the record-0
// positions (in a single-volume pass also the INDX records of no known
// directory), the start a record-0 fragment gives itself, and the page of
// each volume. Whatever the log holds, nothing overflows or reads past a
// table, and the ratings stay per mille.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "fs/ntfs/scan/ntfs_scan_calc.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_results.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"

namespace {

using namespace zova;

constexpr uint32_t kLineLimit = 300;
constexpr size_t kMostFragments = 256;  // candidates checked per input

bool PerMille(int16_t v) { return v >= 0 && v <= 1000; }

void CheckRatings(const NtfsVolCandidate& v) {
  if (!PerMille(v.refPermille) || !PerMille(v.plainRefPermille) || !PerMille(v.extraRefPermille) ||
      !PerMille(v.startPermille) || !PerMille(v.startPermille2) || !PerMille(v.foundPermille) || v.checkCount < 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t taken = std::min<size_t>(size, 1 << 16);
  const std::string body = "[ntfsscan3.1]\r\n" + std::string(reinterpret_cast<const char*>(data), taken);
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  TextReader reader{};
  if (!TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  NtfsLogLoad load = NtfsScanLoadLog(&reader, line.data(), 512);
  TextReaderClose(&reader);
  if (!load.state) return 0;
  NtfsScanState& s = *load.state;
  NtfsScanProcessVolumes(s, true);
  // A volume at each fragment's best start, as the search would make it.
  for (size_t i = 0; i < s.table.frags.size() && i < kMostFragments; ++i) {
    const MftFragment& f = s.table.frags[i];
    NtfsVolCandidate v;
    v.fileSize = f.fileSize;
    v.clusterSize = f.clusterSize;
    v.start = f.starts && f.starts->count > 0 ? f.starts->rows[0].key : NtfsFragMftRangeStart(f);
    NtfsVolAddOrUpdate(s, v, false);
  }
  for (int32_t n = 0; n < s.volumes.Count(); ++n) {
    NtfsEvaluateVolume(s, n);
    CheckRatings(s.volumes.vols[size_t(n)]);
    const int32_t page = NtfsVolumePage(s, s.volumes.vols[size_t(n)], nullptr, false);
    if (page < -1 || page > 2) std::abort();
  }
  // A single-volume pass, on odd sizes, also counts the INDX records of no
  // known directory.
  NtfsCalcJob job;
  job.mode = (size & 1) ? kFsPassSingle : kFsPassComplete;
  for (const MftFragment& f : s.table.frags)
    if (f.first == 0 || f.first == 1)
      job.positions.push_back({f.position - int64_t(f.first) * f.fileSize, kPositionRecordZero, 1});
  if (job.mode == kFsPassSingle)
    for (const int64_t p : s.indxOffsets) job.positions.push_back({p, kPositionAnyOwner, 0});
  std::sort(job.positions.begin(), job.positions.end(),
            [](const NtfsCalcPosition& a, const NtfsCalcPosition& b) { return a.position < b.position; });
  for (size_t i = 0; i < s.table.frags.size() && i < kMostFragments; ++i) {
    const MftFragment& f = s.table.frags[i];
    for (int32_t k = 0; k < NtfsFragCandidateCount(f, true); ++k) {
      FsFragmentWindow running;
      const FsFragmentCheckAnswer a = NtfsCandidateRange(s, job, f, k, running, {INT64_MIN / 4, INT64_MAX / 4});
      if (a.starts < 0 || (a.starts > 0 && (a.item.Empty() || !a.inside || running.Empty()))) std::abort();
    }
  }
  return 0;
}
