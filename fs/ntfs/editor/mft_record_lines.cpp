#include "fs/ntfs/editor/mft_record_lines.h"

#include <algorithm>

#include "editor/codepage_choice.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/editor/ntfs_entries.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

enum class Form : uint8_t { kTime, kLetters, kHex32, kHex64, kSize, kHex32Wide, kByte, kName, kParent, kVersion, kFlags16 };

struct ValueField {
  const char* label;
  uint16_t offset;
  Form form;
};

constexpr ValueField kStdInfoFields[] = {
    {"File creation time", 0, Form::kTime},      {"File modification time", 8, Form::kTime},
    {"Last MFT modification", 16, Form::kTime},  {"Last access", 24, Form::kTime},
    {"MSDOS file permissions", 32, Form::kLetters}, {"Max number of versions", 36, Form::kHex32},
    {"Version number", 40, Form::kHex32},        {"Class Id", 44, Form::kHex32},
    {"Owner Id", 48, Form::kHex32},              {"Security Id", 52, Form::kHex32},
    {"Quota Charged", 56, Form::kHex64},         {"Update Sequence Number", 64, Form::kHex64},
};
constexpr ValueField kFileNameFields[] = {
    {"FileName", kNtfsFileNameTextAt, Form::kName}, {"Directory", 0, Form::kParent},
    {"Creation time", 8, Form::kTime},              {"Last modified time", 16, Form::kTime},
    {"Last MFT modification", 24, Form::kTime},     {"Last access", 32, Form::kTime},
    {"Allocated size", 40, Form::kSize},            {"Size", 48, Form::kSize},
    {"Attributes", 56, Form::kLetters},             {"0x3C uint32", 60, Form::kHex32Wide},
    {"POSIX", kNtfsFileNameSpaceAt, Form::kByte},
};
constexpr ValueField kVolumeInfoFields[] = {
    {"0x00 uint32", 0, Form::kHex32}, {"0x04 uint32", 4, Form::kHex32}, {"Version", 8, Form::kVersion},
    {"Flags", 10, Form::kFlags16},    {"0x00 uint32", 12, Form::kHex32},
};

struct HeaderField {
  const char* label;
  uint8_t offset;
  uint8_t size;
};
constexpr HeaderField kNonResidentFields[] = {
    {"Flags", kNtfsAttrFlagsAt, 2},
    {"first vcluster", kNtfsAttrLowestVcnAt, 8},
    {"last vcluster", kNtfsAttrHighestVcnAt, 8},
    {"compr. unit", kNtfsAttrCompressionUnitAt, 2},
    {"allocated", kNtfsAttrAllocatedSizeAt, 8},
    {"data size", kNtfsAttrDataSizeAt, 8},
    {"initialized", kNtfsAttrInitializedSizeAt, 8},
    {"compressed size", 64, 8},
};
constexpr int32_t kPlainHeaderFields = 7;

// Header detail lines that show more than one number.
constexpr int32_t kSignatureLine = 0;
constexpr int32_t kBaseRecordLine = 10;

constexpr size_t kStdInfoModifiedAt = 8;
constexpr int32_t kFileNameCells = 79;
constexpr int32_t kLetterCells = 32;
constexpr size_t kParentSequenceAt = 6;
constexpr size_t kCompressedSizeAt = 64;
constexpr uint32_t kDumpBytesPerLine = 16;
constexpr int32_t kDumpOffsetColumn = 4;
constexpr int32_t kDumpHexColumn = 13;
constexpr int32_t kDumpTextColumn = 60;

size_t FormBytes(Form form) {
  switch (form) {
    case Form::kTime:
    case Form::kHex64:
    case Form::kSize:
    case Form::kParent: return 8;
    case Form::kLetters:
    case Form::kHex32:
    case Form::kHex32Wide: return 4;
    case Form::kByte: return 1;
    case Form::kName:
    case Form::kVersion:
    case Form::kFlags16: return 2;
  }
  return 0;
}

void PutValue(TextLine& line, std::span<const uint8_t> value, const ValueField& f) {
  const int32_t at = NtfsFieldLabel(line, f.label);
  if (size_t(f.offset) + FormBytes(f.form) > value.size()) return;
  ArgRecord args;
  switch (f.form) {
    case Form::kTime: NtfsPutFileTime(line, at, NtfsLe64(value, f.offset)); return;
    case Form::kLetters: line.Put(at, NtfsAttrLetters(NtfsLe32(value, f.offset), kLetterCells)); return;
    case Form::kName:
      NtfsPutName(line, at, value, f.offset, NtfsByte(value, kNtfsFileNameLengthAt), kFileNameCells, true);
      return;
    case Form::kHex32: line.Format(at, "0x%lx", args.u32(NtfsLe32(value, f.offset))); return;
    case Form::kHex64: line.Format(at, "0x%Ix", args.u64(NtfsLe64(value, f.offset))); return;
    case Form::kSize: line.Format(at, "%I", args.u64(NtfsLe64(value, f.offset))); return;
    case Form::kHex32Wide: line.Format(at, "0x%08lx", args.u32(NtfsLe32(value, f.offset))); return;
    case Form::kByte: line.Format(at, "%lu", args.u32(NtfsByte(value, f.offset))); return;
    case Form::kParent:
      args.u32(NtfsLe32(value, f.offset)).u32(NtfsLe16(value, f.offset + kParentSequenceAt));
      line.Format(at, "%lu (%lu)", args);
      return;
    case Form::kVersion:
      args.i32(NtfsByte(value, f.offset)).i32(NtfsByte(value, f.offset + 1));
      line.Format(at, "%l.%l", args);
      return;
    case Form::kFlags16: line.Format(at, "0x%016hb", args.u16(NtfsLe16(value, f.offset))); return;
  }
}

template <size_t N>
void PutTableLine(TextLine& line, std::span<const uint8_t> value, const ValueField (&table)[N], int32_t i) {
  if (i >= 0 && size_t(i) < N) PutValue(line, value, table[i]);
}

bool HasCompressedSize(std::span<const uint8_t> attr) {
  return (NtfsAttrFlags(attr) & kNtfsAttrCompressed) && NtfsAttrRunsOffset(attr) >= kNtfsCompressedHeaderBytes;
}

void PutResidentSummary(TextLine& line, std::span<const uint8_t> record, std::span<const uint8_t> attr) {
  const std::span<const uint8_t> value = NtfsAttrValue(attr);
  const uint32_t type = NtfsAttrType(attr);
  if (type == kNtfsAttrStandardInfo) {
    if (value.size() >= kStdInfoModifiedAt + 8)
      NtfsPutFileTime(line, kNtfsValueColumn, NtfsLe64(value, kStdInfoModifiedAt));
    return;
  }
  if (type == kNtfsAttrFileName) {
    if (!NtfsIsFileNameAttr(attr)) return;
    const bool directory = NtfsLe16(record, kNtfsFileFlags) & kNtfsRecordDirectory;
    NtfsPutName(line, kNtfsValueColumn, value, kNtfsFileNameTextAt, NtfsByte(value, kNtfsFileNameLengthAt),
                kFileNameCells, !directory);
    return;
  }
  ArgRecord args;
  line.Format(kNtfsValueColumn, "size:%l", args.u32(NtfsAttrValueLength(attr)));
}

void PutNonResidentSummary(TextLine& line, std::span<const uint8_t> attr) {
  ArgRecord args;
  args.u64(NtfsLe64(attr, kNtfsAttrDataSizeAt)).u64(NtfsLe64(attr, kNtfsAttrAllocatedSizeAt));
  const int32_t at = line.Format(kNtfsValueColumn, "Size:%I Alloc:%I", args);
  if (!HasCompressedSize(attr)) return;
  ArgRecord comp;
  line.Format(at, " Comp:%I", comp.u64(NtfsLe64(attr, kCompressedSizeAt)));
}

}  // namespace

void MftHeaderLine(TextLine& line, std::span<const uint8_t> record) {
  const bool longHeader = NtfsLe16(record, kNtfsUsaOffset) >= kNtfsLongHeaderUsa;
  ArgRecord args;
  args.i32(int32_t(NtfsLe16(record, kNtfsUsaCount)) - 1)
      .i32(longHeader ? int32_t(NtfsLe32(record, kNtfsFileOwnNumber)) : -1)
      .i32(NtfsLe16(record, kNtfsFileSequence));
  line.Format(0, " /%4l sectors/ MFT No: %l (%l)", args);
}

void MftHeaderDetailLine(TextLine& line, std::span<const uint8_t> record, int32_t detail) {
  const MftHeaderField f = MftHeaderFields(record, detail);
  if (!f.size) return;
  const int32_t at = NtfsFieldLabel(line, f.label);
  if (size_t(f.offset) + size_t(f.size) > record.size()) return;
  ArgRecord args;
  if (detail == kBaseRecordLine)
    args.u32(NtfsLe32(record, kNtfsFileBaseRef)).u16(NtfsLe16(record, kNtfsFileBaseSequence));
  else if (detail == kSignatureLine)
    args.bytes(record.data(), 4);
  else
    args.slot(NtfsFieldAt(record, size_t(f.offset), size_t(f.size)), size_t(f.size));
  line.Format(at, f.format, args);
}

void MftAttrLine(TextLine& line, std::span<const uint8_t> record, const MftSlot& slot) {
  if (slot.kind == MftSlotKind::kEnd) {
    line.Put(0, u"    [End of attributes mark]");
    return;
  }
  const std::span<const uint8_t> attr = MftSlotAttr(record, slot);
  if (attr.empty()) {
    line.Put(0, u"    [Invalid/Unsupported attribute]");
    return;
  }
  NtfsPutAttrLead(line, NtfsLe16(attr, kNtfsAttrIdAt), NtfsAttrType(attr), attr,
                  NtfsLe16(attr, kNtfsAttrNameOffsetAt), NtfsAttrNameLength(attr));
  if (NtfsAttrIsNonResident(attr))
    PutNonResidentSummary(line, attr);
  else
    PutResidentSummary(line, record, attr);
}

void MftAttrDetailLine(TextLine& line, std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                       MftKind kind, int32_t i, const MftTextForm& form) {
  const std::span<const uint8_t> value = NtfsAttrIsNonResident(attr) ? std::span<const uint8_t>{} : NtfsAttrValue(attr);
  switch (kind) {
    case MftKind::kStdInfo: PutTableLine(line, value, kStdInfoFields, i); return;
    case MftKind::kFileName: PutTableLine(line, value, kFileNameFields, i); return;
    case MftKind::kVolumeInfo: PutTableLine(line, value, kVolumeInfoFields, i); return;
    case MftKind::kAttrList: {
      const std::vector<NtfsEntrySpan> entries = NtfsAttrListEntries(value);
      if (i >= 0 && size_t(i) < entries.size()) NtfsAttrListEntryLine(line, value, entries[size_t(i)]);
      return;
    }
    case MftKind::kIndexRoot: {
      const std::vector<NtfsEntrySpan> entries = NtfsIndexEntries(value, NtfsIndexNode(value, true));
      if (i >= 0 && size_t(i) < entries.size()) NtfsIndexEntryLine(line, value, entries[size_t(i)]);
      return;
    }
    case MftKind::kNonResident: MftRunLine(line, attr, i); return;
    case MftKind::kDump: MftDumpLine(line, record, attrAt, attr, i, form); return;
    case MftKind::kHeader:
    case MftKind::kNone: return;
  }
}

void MftRunLine(TextLine& line, std::span<const uint8_t> attr, int32_t i) {
  const int32_t headerLines = kPlainHeaderFields + (HasCompressedSize(attr) ? 1 : 0);
  if (i < 0) return;
  if (i < headerLines) {
    const HeaderField& f = kNonResidentFields[i];
    ArgRecord args;
    line.Format(NtfsFieldLabel(line, f.label), "%Id", args.u64(NtfsFieldAt(attr, f.offset, f.size)));
    return;
  }
  const std::span<const uint8_t> runs = NtfsAttrRuns(attr);
  NtfsRunCursor c{runs};
  int64_t vcn = NtfsAttrLowestVcn(attr);
  for (int32_t k = headerLines;; ++k) {
    const size_t at = c.pos;
    int64_t length = 0;
    NtfsRunKind kind = NtfsRunKind::kNormal;
    if (NtfsNextRun(c, length, kind) != 0) {
      if (k == i && at < runs.size() && runs[at] == 0) line.Put(0, u"         [end of list]");
      return;
    }
    if (k == i) {
      ArgRecord args;
      args.u64(uint64_t(vcn)).u64(uint64_t(length)).u64(uint64_t(kind == NtfsRunKind::kSparse ? -1 : c.lcn));
      line.Format(0, " %10+I: %10I cluster(s) @ %10I", args);
      return;
    }
    vcn += length;
  }
}

void MftDumpLine(TextLine& line, std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                 int32_t i, const MftTextForm& form) {
  const int64_t start = int64_t(attrAt) + NtfsAttrValueOffset(attr);
  const int64_t end = std::min({start + int64_t(NtfsAttrValueLength(attr)), int64_t(attrAt) + int64_t(attr.size()),
                                int64_t(record.size())});
  const int64_t lineStart = (start / kDumpBytesPerLine + i) * kDumpBytesPerLine;
  const int64_t from = std::max(start, lineStart);
  const int64_t to = std::min(end, lineStart + kDumpBytesPerLine);
  if (i < 0 || from >= to) return;
  ArgRecord offset;
  line.Format(kDumpOffsetColumn, "%04lx:", offset.u32(uint32_t(lineStart)));
  for (int64_t p = from; p < to; ++p) {
    ArgRecord pair;
    line.Format(kDumpHexColumn + 3 * int32_t(p - lineStart), "%02X", pair.u32(record[size_t(p)]));
  }
  char16_t text[kDumpBytesPerLine + 1];
  if (form.unicode) {
    for (int64_t p = from; p + 1 < to; p += 2) {
      EditorUnitsToDisplayText(record.data() + p, 1, text);
      line.Put(kDumpTextColumn + int32_t((p - lineStart) >> 1), std::u16string_view(text, 1));
    }
    return;
  }
  const int32_t n = EditorBytesToDisplayText(record.data() + from, int32_t(to - from), form.codepageRow, text);
  line.Put(kDumpTextColumn + int32_t(from - lineStart), std::u16string_view(text, size_t(n)));
}

}  // namespace zova
