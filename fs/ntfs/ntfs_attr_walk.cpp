#include "fs/ntfs/ntfs_attr_walk.h"

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

constexpr size_t kMinRecordBytes = 33;  // a header and an end marker at the least
constexpr size_t kMinAttrRoom = 24;     // bytes an attribute header needs left
constexpr size_t kMarkerBytes = 4;      // what must stay after an attribute for the end marker
constexpr size_t kMinLength = 8;
constexpr size_t kRecoverAlign = 8;
constexpr size_t kMinRecoverRoom = 59;  // a non-resident header and a run
constexpr size_t kMinRecoverRuns = 3;   // one run entry and the end marker
constexpr size_t kRecoverTail = 8;      // the end marker and padding after the runs

bool PlausibleLength(uint32_t length, size_t room) { return length % 4 == 0 && length >= kMinLength && length <= room; }

// Takes the attribute at w.at with room bytes left.
std::span<uint8_t> Examine(NtfsAttrWalk& w, size_t room, bool lengthMultipleOf4) {
  if (LoadLe32(w.record.data() + w.at) == kNtfsAttrEnd) {
    w.atEnd = true;
    return {};
  }
  if (room < kMinAttrRoom) {
    w.damaged = true;
    w.at = NtfsAttrWalk::kNone;
    return {};
  }
  const uint32_t length = LoadLe32(w.record.data() + w.at + kNtfsAttrLengthAt);
  const bool plausible = lengthMultipleOf4 ? PlausibleLength(length, room) : length >= kMinLength && length <= room;
  if (!plausible) {
    w.damaged = true;
    w.at = NtfsAttrWalk::kNone;
    return {};
  }
  const std::span<uint8_t> attr = w.record.subspan(w.at, length);
  if (NtfsAttrHeaderValid(attr)) return attr;
  w.damaged = true;
  return {};
}

bool StartWalk(NtfsAttrWalk& w) {
  w.at = NtfsAttrWalk::kNone;
  w.atEnd = false;
  const size_t size = w.record.size();
  if (size < kMinRecordBytes) {
    w.damaged = true;
    return false;
  }
  const uint16_t first = LoadLe16(w.record.data() + kNtfsFileFirstAttr);
  if (size - kMarkerBytes < first) {
    w.damaged = true;
    return false;
  }
  w.at = first;
  return true;
}

// The runs of a would-be header, decoded narrow, must cover lowest..highest
// exactly; their bytes up to and including the end marker, or 0.
size_t CoveringRunBytes(std::span<const uint8_t> runs, int64_t lowest, int64_t highest) {
  NtfsRunCursor c{runs};
  int64_t vcn = lowest;
  for (;;) {
    NtfsRunKind kind = NtfsRunKind::kNormal;
    int64_t length = 0;
    const int r = NtfsDecodeRun(c, false, kind, length);
    if (r == 0) return vcn == highest + 1 ? c.pos : 0;
    if (r < 0 || length <= 0 || vcn > highest || length > highest + 1 - vcn) return 0;
    vcn += length;
  }
}

// Restores the unnamed non-resident $DATA header that an end marker
// overwrote at w.at; false when the bytes there are not one.
bool ResurrectData(NtfsAttrWalk& w) {
  if (w.at % kRecoverAlign != 0) return false;
  const size_t room = (w.record.size() - w.at) / kRecoverAlign * kRecoverAlign;
  if (room < kMinRecoverRoom) return false;
  uint8_t* a = w.record.data() + w.at;
  const uint64_t lowest = LoadLe64(a + kNtfsAttrLowestVcnAt);
  const uint64_t highest = LoadLe64(a + kNtfsAttrHighestVcnAt);
  if ((lowest >> 32) || (highest >> 32) || highest < lowest) return false;
  const bool compressed = LoadLe16(a + kNtfsAttrFlagsAt) & kNtfsAttrCompressed;
  const size_t runsAt = LoadLe16(a + kNtfsAttrRunsOffsetAt);
  if (runsAt < (compressed ? kNtfsCompressedHeaderBytes : kNtfsNonResidentHeaderBytes)) return false;
  if (runsAt + kMinRecoverRuns > room - kRecoverTail) return false;
  const std::span<const uint8_t> runs(a + runsAt, room - kRecoverTail - runsAt);
  const size_t runBytes = CoveringRunBytes(runs, int64_t(lowest), int64_t(highest));
  if (!runBytes) return false;
  const size_t length = (runsAt + runBytes + kRecoverAlign - 1) / kRecoverAlign * kRecoverAlign;
  StoreLe32(a + kNtfsAttrTypeAt, kNtfsAttrData);
  StoreLe32(a + kNtfsAttrLengthAt, uint32_t(length));
  a[kNtfsAttrNonResidentAt] = 1;
  return true;
}

}  // namespace

std::span<uint8_t> NtfsFirstAttr(NtfsAttrWalk& w) {
  if (!StartWalk(w)) return {};
  return Examine(w, w.record.size() - w.at, true);
}

std::span<uint8_t> NtfsNextAttr(NtfsAttrWalk& w) {
  if (!NtfsAttrWalkGoesOn(w)) return {};
  const size_t room = w.record.size() - w.at;
  const uint32_t length = room >= kMinLength ? LoadLe32(w.record.data() + w.at + kNtfsAttrLengthAt) : 0;
  if (room < kMarkerBytes || !PlausibleLength(length, room - kMarkerBytes)) {
    w.damaged = true;
    w.at = NtfsAttrWalk::kNone;
    return {};
  }
  w.at += length;
  return Examine(w, room - length, false);
}

std::span<uint8_t> NtfsFirstAttrRecovering(NtfsAttrWalk& w) {
  w.notInUse = w.record.size() > kNtfsFileFlags + 1 && !NtfsRecordIsInUse(w.record);
  if (!StartWalk(w)) return {};
  if (LoadLe32(w.record.data() + w.at) != kNtfsAttrEnd) return Examine(w, w.record.size() - w.at, true);
  w.damaged = true;
  w.notInUse = true;
  if (!ResurrectData(w)) {
    w.atEnd = true;
    return {};
  }
  w.damaged = false;
  return NtfsFirstAttr(w);
}

}  // namespace zova
