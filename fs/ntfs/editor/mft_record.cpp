#include "fs/ntfs/editor/mft_record.h"

#include <algorithm>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/editor/ntfs_entries.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

constexpr uint32_t kVolumeInformation = 0x70;
constexpr int32_t kLongHeaderLines = 15;
constexpr int32_t kShortHeaderLines = 13;
constexpr uint32_t kShortStdInfo = 48;
constexpr int32_t kShortStdInfoLines = 8;
constexpr int32_t kLongStdInfoLines = 12;
constexpr int32_t kFileNameLines = 11;
constexpr int32_t kVolumeInfoLines = 5;
constexpr int32_t kNonResidentLines = 7;
constexpr int32_t kDumpBytesPerLine = 16;

constexpr MftHeaderField kHeaderFields[] = {
    {"file ID (\"FILE\")", 0, 4, "%-4c"},
    {"fixups offset", 4, 2, "0x%04hx"},
    {"fixups number", 6, 2, "%hu"},
    {"$LogFile seq. num", 8, 8, "0x%016Ix"},
    {"sequence number", 16, 2, "%hu"},
    {"hard links number", 18, 2, "%hu"},
    {"attributes offset", 20, 2, "0x%04hx"},
    {"flags", 22, 2, "%016hbb"},
    {"used size", 24, 4, "0x%08x"},
    {"record size", 28, 4, "0x%08x"},
    {"base MFT rec", 32, 8, "%lu (%hu)"},
    {"next attr id", 40, 2, "%hu"},
    {"0x2A uint16", 42, 2, "0x%04hx"},
    {"this MFT number", 44, 4, "%lu"},
    {"update seq. num", 0, 2, "%h"},
};
constexpr int32_t kShortUsnLine = 12;
constexpr int32_t kLongUsnLine = 14;

uint16_t UsaOffset(std::span<const uint8_t> record) { return NtfsLe16(record, kNtfsUsaOffset); }
bool LongHeader(std::span<const uint8_t> record) { return UsaOffset(record) >= kNtfsLongHeaderUsa; }

int32_t RunLineCount(std::span<const uint8_t> attr) {
  const bool compressed = (NtfsAttrFlags(attr) & kNtfsAttrCompressed) &&
                          NtfsAttrRunsOffset(attr) >= kNtfsCompressedHeaderBytes;
  NtfsRunCursor c{NtfsAttrRuns(attr)};
  int32_t runs = 0;
  int64_t length = 0;
  NtfsRunKind kind = NtfsRunKind::kNormal;
  while (NtfsNextRun(c, length, kind) == 0) ++runs;
  return kNonResidentLines + (compressed ? 1 : 0) + runs + 1;
}

int32_t DumpLineCount(std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr) {
  const int64_t start = int64_t(attrAt) + NtfsAttrValueOffset(attr);
  const int64_t end = std::min({start + int64_t(NtfsAttrValueLength(attr)), int64_t(attrAt) + int64_t(attr.size()),
                                int64_t(record.size())});
  if (end <= start) return 0;
  return int32_t((end - 1) / kDumpBytesPerLine - start / kDumpBytesPerLine + 1);
}

int32_t RootEntryCount(std::span<const uint8_t> value) {
  const int32_t first = NtfsIndexNode(value, true);
  return first < 0 ? 0 : int32_t(NtfsIndexEntries(value, first).size());
}

}  // namespace

std::vector<MftSlot> MftRecordSlots(std::span<uint8_t> record) {
  std::vector<MftSlot> slots;
  NtfsAttrWalk w{record};
  size_t tried = std::min<size_t>(NtfsLe16(record, kNtfsFileFirstAttr), record.size());
  for (std::span<uint8_t> a = NtfsFirstAttr(w);; a = NtfsNextAttr(w)) {
    if (w.at == NtfsAttrWalk::kNone) {
      if (slots.empty() || slots.back().kind != MftSlotKind::kInvalid || slots.back().offset != int32_t(tried))
        slots.push_back(MftSlot{int32_t(tried), 0, MftSlotKind::kInvalid});
      break;
    }
    if (w.atEnd) {
      slots.push_back(MftSlot{int32_t(w.at), 0, MftSlotKind::kEnd});
      break;
    }
    const uint32_t length = NtfsLe32(record, w.at + kNtfsAttrLengthAt);
    slots.push_back(a.empty() ? MftSlot{int32_t(w.at), 0, MftSlotKind::kInvalid}
                              : MftSlot{int32_t(w.at), int32_t(a.size()), MftSlotKind::kAttribute});
    tried = std::min<size_t>(w.at + length, record.size());
  }
  return slots;
}

std::span<const uint8_t> MftSlotAttr(std::span<const uint8_t> record, const MftSlot& slot) {
  if (slot.kind != MftSlotKind::kAttribute) return {};
  return record.subspan(size_t(slot.offset), size_t(slot.length));
}

int32_t MftSlotEnd(std::span<const uint8_t> record, const std::vector<MftSlot>& slots, size_t i) {
  if (i + 1 < slots.size()) return std::max(slots[i + 1].offset, slots[i].offset);
  return int32_t(record.size());
}

MftKind MftAttrKind(std::span<const uint8_t> attr) {
  if (NtfsAttrIsNonResident(attr)) return MftKind::kNonResident;
  const bool unnamed = NtfsAttrNameLength(attr) == 0;
  switch (NtfsAttrType(attr)) {
    case kNtfsAttrStandardInfo: return unnamed ? MftKind::kStdInfo : MftKind::kDump;
    case kNtfsAttrAttributeList: return unnamed ? MftKind::kAttrList : MftKind::kDump;
    case kNtfsAttrFileName: return unnamed ? MftKind::kFileName : MftKind::kDump;
    case kVolumeInformation: return unnamed ? MftKind::kVolumeInfo : MftKind::kDump;
    case kNtfsAttrIndexRoot:
      return Utf16NameCompare(NtfsAttrName(attr), kNtfsNameI30) == 0 ? MftKind::kIndexRoot : MftKind::kDump;
    default: return MftKind::kDump;
  }
}

bool MftAttrExpandable(std::span<const uint8_t> attr) {
  return NtfsAttrIsNonResident(attr) || NtfsAttrValueLength(attr) > 0;
}

int32_t MftHeaderLineCount(std::span<const uint8_t> record) {
  return LongHeader(record) ? kLongHeaderLines : kShortHeaderLines;
}

int32_t MftDetailLineCount(std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                           MftKind kind) {
  switch (kind) {
    case MftKind::kHeader: return MftHeaderLineCount(record);
    case MftKind::kStdInfo: return NtfsAttrValueLength(attr) <= kShortStdInfo ? kShortStdInfoLines : kLongStdInfoLines;
    case MftKind::kAttrList: return int32_t(NtfsAttrListEntries(NtfsAttrValue(attr)).size());
    case MftKind::kFileName: return kFileNameLines;
    case MftKind::kVolumeInfo: return kVolumeInfoLines;
    case MftKind::kIndexRoot: return RootEntryCount(NtfsAttrValue(attr));
    case MftKind::kNonResident: return RunLineCount(attr);
    case MftKind::kDump: return DumpLineCount(record, attrAt, attr);
    case MftKind::kNone: return 0;
  }
  return 0;
}

MftRowPlace MftRowElement(const MftExpansion& expansion, int64_t block, int32_t row) {
  if (row <= 0) return MftRowPlace{0, -1};
  if (!expansion.In(block) || row <= expansion.row) return MftRowPlace{row, -1};
  if (row <= expansion.row + expansion.rows) return MftRowPlace{expansion.row, row - expansion.row - 1};
  return MftRowPlace{row - expansion.rows, -1};
}

int32_t MftRowCount(size_t slots, const MftExpansion& expansion, int64_t block) {
  return 1 + int32_t(slots) + (expansion.In(block) ? expansion.rows : 0);
}

MftHeaderField MftHeaderFields(std::span<const uint8_t> record, int32_t line) {
  const int32_t usnLine = LongHeader(record) ? kLongUsnLine : kShortUsnLine;
  if (line < 0 || line > usnLine) return MftHeaderField{};
  MftHeaderField f = kHeaderFields[line];
  if (line == usnLine) {
    f.offset = UsaOffset(record);
    f.size = 2;
  }
  return f;
}

}  // namespace zova
