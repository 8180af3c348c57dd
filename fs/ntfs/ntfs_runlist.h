#pragma once
// Mapping pairs: the run lists of non-resident attributes. Each entry is a
// header byte (low nibble: bytes of the run length, high nibble: bytes of
// the signed LCN delta, 0 for a sparse run), the length, then the delta
// from the previous run's LCN; a header byte 0 ends the list.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zova {

enum class NtfsRunKind : uint8_t { kNormal = 0, kSparse = 2 };

// The decoder's state: the bytes of the list, where the next entry starts,
// and the LCN each delta is added to.
struct NtfsRunCursor {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  int64_t lcn = 0;

  size_t Remaining() const { return bytes.size() - pos; }
};

// Decodes one entry: 1 a run, 0 the end marker (consumed), -1 malformed.
// Narrow mode allows at most 4 bytes per field. A length of 0 is passed on;
// lengths of 2^63 and more and an LCN that overflows are malformed.
int NtfsDecodeRun(NtfsRunCursor& c, bool wide, NtfsRunKind& kind, int64_t& length);

// The next run in wide mode: 0 for a run of positive length, -1 at the end
// marker or on a malformed or empty run.
int NtfsNextRun(NtfsRunCursor& c, int64_t& length, NtfsRunKind& kind);

// One run of a decoded list: VCNs vcn .. vcn + length - 1 at lcn, or sparse.
struct NtfsRun {
  int64_t vcn = 0;
  int64_t lcn = 0;  // kNtfsLcnSparse for a sparse run
  int64_t length = 0;

  friend bool operator==(const NtfsRun&, const NtfsRun&) = default;
};

constexpr int64_t kNtfsLcnUnmapped = -1;
constexpr int64_t kNtfsLcnSparse = -2;

// A segment's runs as a list. Decoding stops at the end marker, after the
// run that reaches past lastVcn, or at the first bad entry; a negative
// lowestVcn gives no runs.
struct NtfsRunList {
  std::vector<NtfsRun> runs;
  int64_t endVcn = 0;      // one past the last VCN the runs map
  bool malformed = false;  // a bad entry, an empty run or a VCN overflow ended the list
  bool badLcn = false;     // a run lies before cluster 0 or wraps the LCN range
  size_t bytesUsed = 0;    // up to and including the end marker when one was met
};

NtfsRunList NtfsDecodeRunList(std::span<const uint8_t> pairs, int64_t lowestVcn, int64_t lastVcn);

// True when every mapped run lies inside clusters 0 .. clusterCount - 1.
bool NtfsRunListInsideVolume(const NtfsRunList& list, int64_t clusterCount);

// The VCN that maps cluster lcn in this non-resident segment, with the run
// that holds it, or -1. The segment must overlap windowStart .. windowEnd
// (windowEnd 0: no upper bound).
int64_t NtfsFindVcnOfLcn(std::span<const uint8_t> attr, int64_t& runLcn, int64_t& runLength, int64_t windowEnd,
                         int64_t windowStart, int64_t lcn);
int64_t NtfsVcnOfLcn(std::span<const uint8_t> attr, int64_t lcn);

}  // namespace zova
