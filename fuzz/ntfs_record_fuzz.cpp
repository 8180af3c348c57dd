// A FILE record and the bytes behind it, as a scan may find them on a
// damaged disk: the header repair and fixups, both attribute walks, the
// record analysis, every run list the record holds (decoded, searched and
// changed through the write support), the header builders, and LZNT1 over
// the bytes after the record. Nothing may crash or read outside the
// buffers, and what is decoded must keep its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_lznt1.h"
#include "fs/ntfs/ntfs_record_analysis.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/ntfs_runlist_write.h"

namespace {

constexpr uint32_t kRecordSizes[] = {1024, 4096, 512, 2048};
constexpr size_t kMaxInput = 1 << 17;

// The list must cover its VCNs without gaps or overlap: with lowest 10 and lengths 4 and 6, the
// runs start at 10 and 14 and endVcn is 20. A negative LCN other than the sparse marker is
// accepted only when the decoder has set badLcn.
void CheckRuns(const zova::NtfsRunList& list, int64_t lowest) {
  int64_t vcn = lowest;
  for (const zova::NtfsRun& run : list.runs) {
    if (run.vcn != vcn || run.length <= 0) std::abort();
    if (run.lcn != zova::kNtfsLcnSparse && run.lcn < 0 && !list.badLcn) std::abort();
    vcn += run.length;
  }
  if (list.endVcn != vcn) std::abort();
}

// An empty part passes whatever its pointer is, so a span that was never set is accepted.
void Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  if (!part.empty() && (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size()))
    std::abort();
}

// The edits work on a copy of exactly the attribute's size, so the record being walked keeps its
// bytes and its next step is not disturbed.
void ChangeRuns(std::span<const uint8_t> attr) {
  std::vector<uint8_t> copy(attr.begin(), attr.end());
  int32_t kept = 0;
  // A refusal is a valid outcome. Success must leave a length field equal to the buffer's size and
  // runs that decode up to the highest VCN exactly.
  if (zova::NtfsWriteRuns(copy, 3, 77) == zova::kFsOk) {
    if (zova::NtfsAttrLength(copy) != copy.size()) std::abort();
    const zova::NtfsRunList list = zova::NtfsDecodeRunList(zova::NtfsAttrRuns(copy), zova::NtfsAttrLowestVcn(copy),
                                                           zova::NtfsAttrHighestVcn(copy));
    if (list.malformed || list.endVcn != zova::NtfsAttrHighestVcn(copy) + 1) std::abort();
  }
  zova::NtfsExtendLastRun(copy, 5);
  const int64_t lowest = zova::NtfsAttrLowestVcn(copy);
  // At INT64_MAX the addition would overflow, so the lowest VCN itself is passed there.
  zova::NtfsTruncateRuns(copy, kept, lowest < INT64_MAX ? lowest + 1 : lowest);
}

// NtfsAttrWalkGoesOn ends the loop, not an empty span: a step may yield nothing and the walk still
// go on.
void Walk(std::span<uint8_t> record, bool recovering) {
  zova::NtfsAttrWalk w{record};
  size_t steps = 0;
  for (auto a = recovering ? zova::NtfsFirstAttrRecovering(w) : zova::NtfsFirstAttr(w); zova::NtfsAttrWalkGoesOn(w);
       a = zova::NtfsNextAttr(w)) {
    // Empty steps count too. A 1024-byte record allows 129 steps, and the 130th aborts as a walk
    // that does not advance.
    if (++steps > record.size() / 8 + 1) std::abort();
    if (a.empty()) continue;
    Inside(a, record);
    zova::NtfsParseAttrHeader(a);
    zova::NtfsAttrName(a);
    zova::NtfsIsFileNameAttr(a);
    zova::NtfsIsI30Root(a);
    zova::NtfsIsEfsAttr(a);
    // Resident attributes carry no run list, so they take the conversion and resize calls and skip
    // the run checks. The requested size grows as 13, 26, 39, mixing aligned and unaligned values.
    if (!zova::NtfsAttrIsNonResident(a)) {
      zova::NtfsMakeNonResidentAttr(a);
      zova::NtfsResizeResidentAttr(a, uint32_t(steps * 13));
      continue;
    }
    const zova::NtfsRunList list =
        zova::NtfsDecodeRunList(zova::NtfsAttrRuns(a), zova::NtfsAttrLowestVcn(a), zova::NtfsAttrHighestVcn(a));
    CheckRuns(list, zova::NtfsAttrLowestVcn(a));
    zova::NtfsRunListInsideVolume(list, 1 << 20);
    // Any VCN from 0 up will do as the answer, since damaged runs may map one cluster twice.
    for (const zova::NtfsRun& run : list.runs)
      if (run.lcn >= 0 && zova::NtfsVcnOfLcn(a, run.lcn) < 0) std::abort();
    ChangeRuns(a);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // Bits 0 and 1 choose the record size and bit 2 whether the header repair is told it: a first
  // byte of 5 means 4096 bytes, size given.
  const uint32_t recordSize = kRecordSizes[data[0] & 3];
  const bool givenSize = data[0] & 4;
  // A short input gives a short record and nothing behind it. With 2000 bytes and a record size of
  // 1024, 975 bytes remain behind.
  std::vector<uint8_t> record(data + 1, data + 1 + std::min<size_t>(size - 1, recordSize));
  const std::span<const uint8_t> behind(data + 1 + record.size(), size - 1 - record.size());

  // Fixups are applied to a copy, so the steps below start from the bytes as they were read.
  std::vector<uint8_t> applied = record;
  zova::NtfsApplyFixups(applied, zova::kNtfsSigFile, recordSize);
  uint32_t covered = uint32_t(record.size());
  zova::NtfsCheckFixups(record, zova::kNtfsSigFile, covered);
  zova::NtfsRecordUsaSize(record, 0);
  zova::NtfsNormalizeRecordHeader(record, zova::kNtfsSigFile, givenSize ? recordSize : 0);

  // Walk and the analysis take writable spans, so each pass gets fresh copies and the second
  // starts from the same bytes as the first.
  for (bool recovering : {false, true}) {
    std::vector<uint8_t> copy = record;
    Walk(copy, recovering);
    std::vector<uint8_t> analysed = record;
    zova::MftRecordSummary s;
    s.firstLcn = 4;
    zova::NtfsAnalyzeMftRecord(analysed, recovering, s);
    if (s.highestLcn < 0) std::abort();
    // The summary's spans must point into the analysed buffer itself, or be empty.
    Inside(s.dataAttr, analysed);
    Inside(s.contentAttr, analysed);
    Inside(s.i30Allocation, analysed);
  }

  // The bytes behind the record as an attribute list: the table they
  // announce must stay sorted, its groups whole.
  zova::NtfsAttrTable table;
  int64_t left = 0;
  zova::FsStatus listStatus = zova::kFsOk;
  zova::NtfsParseAttrList(table, behind, left, listStatus, zova::kFsOk);
  if (left < 0 || size_t(left) > behind.size()) std::abort();
  // Each jump must land on the head of a group, and the group must end within the table. A group
  // of 3 at entry 0 leads to entry 3; a count of 0 still advances by one, so the loop ends.
  for (size_t i = 0; i < table.entries.size(); i += size_t(std::max(1, table.entries[i].groupCount)))
    if (table.entries[i].continuation || i + size_t(table.entries[i].groupCount) > table.entries.size()) std::abort();

  std::vector<uint8_t> out(16 * zova::kLznt1ChunkBytes);
  // The added 1 keeps the output from being empty; its length runs from 1 byte to the full buffer.
  const int status = zova::NtfsLznt1Decompress(std::span<uint8_t>(out).first(behind.size() % out.size() + 1), behind);
  if (status != 0 && status != -1) std::abort();
  const int64_t chunk = zova::Lznt1ChunkOffset(behind, uint32_t(behind.size() * 3));
  if (chunk < -1) std::abort();
  return 0;
}
