// The create command and the partition type of a volume's file system.
#include "partition/edit_ask.h"
#include "partition/edit_entry.h"
#include "partition/edit_place.h"
#include "partition/edit_rules.h"
#include "partition/fs_facts.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kSmallGptDisk = 16 * kGiB;
constexpr int64_t kSmallGptGap = 32 * kMiB;
constexpr int64_t kGptGap = 128 * kMiB;
constexpr int64_t kMbrLimitSectors = int64_t(kMbrLimit);
constexpr int64_t kHalfMbrLimit = kMbrLimitSectors / 2;
constexpr int64_t kMbrLastBeforeLimit = 0xFFFFEFFF;
constexpr int64_t kLogicalMaxLength = 0xFFFFF000;
constexpr int64_t kPrimaryMaxLength = 0xFFFFF800;
constexpr uint8_t kTypeRaw = 0x06;
constexpr const char* kCannotCreate = "Cannot create partition in the selected location.";
constexpr const char* kKindNames[] = {"Primary partition (MBR)", "Logical disk (MBR)", "Extended partition (MBR)",
                                      "GUID partition (GPT)"};

// For values that are not negative: with a unit of 2048, 2049 becomes 4096 and 4096 stays.
int64_t RoundUp(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }
int64_t RoundDown(int64_t v, int64_t unit) { return v / unit * unit; }

// Where a gap lies, as its start was moved: the disk with nothing kept in
// reserve, the disk with an alignment unit kept for a logical disk's EBR,
// the start of the extended partition, or further into it.
enum class GapPlace { kDisk, kDiskReserve, kExtendedStart, kExtended };

// The container of a gap: the disk (its MBR or GPT) or the extended partition.
int32_t ContainerOf(const PartitionModel& m, const PartitionRecord& r) {
  // Returns a record index: 0 is the disk, another positive value the main extended partition, and
  // -1 a gap in which nothing can be created.
  if (r.kind == kKindDeviceRoot) return 0;
  const int32_t g = r.entry.group;
  if (g < 0 || g >= m.RecordCount()) return -1;
  const int32_t k = m.records[g].kind;
  if (g == 0 || k == kKindGpt) return 0;
  if (k == kKindMainExtended || (k == kKindTable && m.mainExtended >= 0)) return m.mainExtended;
  return -1;
}

// Looks for a logical disk that hangs directly on the main extended partition and starts behind
// the gap. The create command then gives up one alignment unit at the gap's end.
bool LogicalInFirstEbrAfter(const PartitionModel& m, int64_t start) {
  for (const PartitionRecord& r : m.records)
    if (r.kind == kKindLogical && r.entry.parent == m.mainExtended && r.start > start) return true;
  return false;
}

int32_t KindChoice(const PartPlaceKinds& k) {
  PartChoice c;
  c.text = "Create unformatted (Raw) partition.";
  c.items = kKindNames;
  c.count = 4;
  c.enabledMask = k.allowed;
  c.preset = k.preset;
  c.limits = kMbrLimitsText;
  c.helpId = 0x1044;
  const int32_t picked = PartChoose(c);
  // The answer is checked against the mask again, so an item that was not enabled counts as
  // cancelled, like the -1 of a missing hook.
  return picked >= 0 && picked < c.count && (k.allowed & KindBit(picked)) ? picked : -1;
}

}  // namespace

// The record index must be valid, as it is not checked here. A file system without facts gives 0.
int32_t PartMbrTypeForFs(PartitionList& list, int32_t record) {
  const PartitionModel& m = list.model;
  const PartitionRecord& r = m.records[record];
  const FsFacts* f = FsFactsOf(PartFsType(m, r));
  if (!f) return 0;
  if (!f->createdPartitionTypeOf) return f->createdPartitionType;
  uint8_t boot[kMbrSectorBytes];
  const bool read = r.start % m.sectorSize == 0 && PartReadSector(list, boot, r.start / m.sectorSize);
  // The callback gets null when the partition does not start on a sector boundary or the read
  // failed, and then has to decide by the size alone.
  return f->createdPartitionTypeOf(read ? boot : nullptr, r.size);
}

bool PartCreateCommand(PartitionList& list, int32_t record) {
  PartitionModel& m = list.model;
  if (m.style == kStyleHybrid) {
    PartAskText("Hybrid partitioning is not supported.", kPartNotice);
    return false;
  }
  if (record < 0 || record >= m.RecordCount() ||
      !(m.records[record].kind == kKindGap || m.records[record].kind == kKindDeviceRoot)) {
    PartAskText(kCannotCreate, kPartNotice);
    return false;
  }
  const PartitionRecord r = m.records[record];
  const int64_t ss = m.sectorSize;
  const int64_t a = PartAlignmentSectors(list);
  const int64_t disk = m.sectorCount;
  int64_t first = r.start / ss;
  int64_t end = (r.start + r.size) / ss;
  const int64_t mib = kMiB / ss;
  // Keeps the last MiB free on disks of 1 GiB and more. With 2097152 sectors of 512 bytes, end
  // becomes at most 2095104. A gap that starts within the last two MiB is not cut.
  if (disk * ss >= kGiB && first + 2 * mib < disk && end > disk - mib) end = disk - mib;
  end = RoundDown(end, a);
  const int32_t container = ContainerOf(m, r);
  if (container < 0) {
    PartAskText(kCannotCreate, kPartNotice);
    return false;
  }
  const bool inExtended = container != 0;
  const bool tables = m.style == kStyleMbr || m.style == kStyleGpt;
  GapPlace place = GapPlace::kDiskReserve;
  if (first == 0) {
    first += a;
    place = GapPlace::kDisk;
  } else if ((tables || inExtended) && first - m.records[container].start / ss <= 1) {
    // The gap begins at or right behind the table sector, so a - 1 reaches the next unit: with a =
    // 2048, sector 1 becomes 2048. Adding the full unit would make the rounding below skip to
    // 4096.
    first += a - 1;
    place = inExtended ? GapPlace::kExtendedStart : GapPlace::kDisk;
  } else if (inExtended) {
    // Leaves at least one unit in front of the logical disk for its EBR: with a = 2048, a gap at
    // 10000 moves to 12048 and is rounded up to 12288.
    first += a;
    place = GapPlace::kExtended;
  }
  if (inExtended && LogicalInFirstEbrAfter(m, r.start)) end -= a;
  first = RoundUp(first, a);
  // Both ends are multiples of a by now, so at least two units must remain. One of them may still
  // go to the reserve, and the query below keeps a positive length.
  if (end - 1 < first + a) {
    PartAskText(kCannotCreate, kPartError);
    return false;
  }
  const int64_t reserve = place == GapPlace::kDiskReserve ? a : 0;
  PartPlaceKinds kinds;
  if (m.style == kStyleUnknown || m.style == kStyleNone) {
    // Without a known table there are no entries to ask about, so all four kinds are offered. GPT
    // is preset once the disk reaches the MBR sector limit.
    kinds.allowed = KindBit(kPlacePrimary) | KindBit(kPlaceLogical) | KindBit(kPlaceExtended) | KindBit(kPlaceGpt);
    kinds.preset = disk >= kMbrLimitSectors ? kPlaceGpt : kPlacePrimary;
  } else {
    PartPlaceRequest query;
    query.type = kTypeRaw;
    query.start = first + reserve;
    query.length = end - query.start;
    query.tag = part_tag::kCreate;
    // This call passes kinds to learn what is allowed at the place. The call at the end passes
    // null and creates the partition.
    if (!PartPlaceMbrPartition(list, query, &kinds)) return false;
    // An extended partition is placed as a primary one with another type, so it is allowed
    // wherever a primary is, provided that none exists yet.
    if (m.mainExtended < 0 && (kinds.allowed & KindBit(kPlacePrimary))) kinds.allowed |= KindBit(kPlaceExtended);
  }
  const int32_t kind = KindChoice(kinds);
  if (kind < 0) return false;
  int64_t start = first;
  int64_t last = end - 1;
  int32_t type = kTypeRaw;
  if (kind == kPlaceGpt) {
    int64_t usableFirst = 0, usableLast = 0;
    GptUsableRange(list, usableFirst, usableLast);
    // Two zeros mean that no usable range is known, and the limits of the gap stay.
    if (usableFirst != 0 || usableLast != 0) {
      start = std::max(start, usableFirst);
      last = std::min(last, usableLast);
      // The first aligned place of the usable area.
      if (start - usableFirst < a) {
        const int64_t gap = RoundUp((disk * ss < kSmallGptDisk ? kSmallGptGap : kGptGap) / ss, a);
        // The first partition of a GPT disk starts behind a gap: with 512-byte sectors at 65536
        // below 16 GiB, otherwise at 262144. The start stays if less than one unit would be left
        // behind the gap.
        if (gap > start && gap + a <= last) start = gap;
      }
    }
  } else if (kind == kPlaceExtended) {
    type = kMbrTypeExtended;
  } else if (kind == kPlaceLogical) {
    start += reserve;
  } else if (place == GapPlace::kExtended) {
    // The unit kept for an EBR is given back, since only a logical disk needs it.
    start -= a;
  }
  if (kind != kPlaceGpt) {
    // A range from the lower half that reaches the MBR limit is cut to end before it. The next
    // line then caps the length, which is limited separately from the end.
    if (start <= kHalfMbrLimit && last >= kMbrLimitSectors - 1) last = kMbrLastBeforeLimit;
    last = std::min(last, start + (kind == kPlaceLogical ? kLogicalMaxLength : kPrimaryMaxLength) - 1);
  }
  int64_t count = last - start + 1;
  // Checked again because the usable range and the MBR limits may have shortened the space since
  // the first check.
  if (count < a) {
    PartAskText(kCannotCreate, kPartError);
    return false;
  }
  DeviceObject* device = list.device ? list.device->Object() : nullptr;
  // The user may change both values, so the count is tested once more. Without the hook the
  // command ends here.
  if (!PartSelectSectors(device, start, count) || count <= 0) return false;
  PartPlaceRequest q;
  q.type = type;
  q.start = start;
  q.length = count;
  q.kind = kind == kPlaceExtended ? kPlacePrimary : kind;
  q.tag = part_tag::kCreate;
  return PartPlaceMbrPartition(list, q, nullptr);
}

}  // namespace zova
