#include "fs/ntfs/editor/ntfs_entries.h"

#include <algorithm>

#include "fs/common/ntfs_record.h"
#include "fs/ntfs/editor/ntfs_text.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_index_node.h"

namespace zova {
namespace {

// $I30 entry: the key is a $FILE_NAME value at kNtfsEntryKeyAt.
constexpr size_t kEntryMftAt = 0;
constexpr size_t kEntryModifiedAt = kNtfsEntryKeyAt + 16;
constexpr size_t kEntrySizeAt = kNtfsEntryKeyAt + 48;
constexpr size_t kEntryAttributesAt = kNtfsEntryKeyAt + 56;
constexpr size_t kEntryNameLengthAt = kNtfsEntryKeyAt + kNtfsFileNameLengthAt;
constexpr size_t kEntryNameAt = kNtfsEntryKeyAt + kNtfsFileNameTextAt;
constexpr uint32_t kDirectoryBit = 1u << 28;
constexpr int32_t kNameColumn = 9;  // under the column header's "Name"
constexpr int32_t kNameCells = 18;
constexpr int32_t kSizeColumn = 27;
constexpr int32_t kLetterCells = 22;
constexpr int32_t kSubNodeColumn = 66;
constexpr int32_t kEndMarkColumn = 8;
constexpr size_t kSubNodeBytes = 8;

constexpr int32_t kListRecordColumn = 38;
constexpr int32_t kListVcnColumn = 54;

// A node's header up to its flags byte.
constexpr size_t kNodeHeaderBytes = 13;

}  // namespace

int32_t NtfsIndexNode(std::span<const uint8_t> block, bool resident) {
  const size_t header = resident ? kNtfsRootHeader : kNtfsIndxHeader;
  if (block.size() < header + kNodeHeaderBytes) return -1;
  const uint64_t first = header + (resident ? uint64_t(NtfsLe32(block, header + kNtfsIndexFirstEntryAt))
                                            : uint64_t(NtfsLe16(block, header + kNtfsIndexFirstEntryAt)));
  return first < block.size() ? int32_t(first) : -1;
}

std::span<const uint8_t> NtfsEntryBytes(std::span<const uint8_t> bytes, const NtfsEntrySpan& entry) {
  if (entry.offset < 0 || size_t(entry.offset) >= bytes.size()) return {};
  const size_t room = bytes.size() - size_t(entry.offset);
  return bytes.subspan(size_t(entry.offset), std::min(room, size_t(std::max(entry.length, 0))));
}

std::vector<NtfsEntrySpan> NtfsIndexEntries(std::span<const uint8_t> node, int32_t first) {
  std::vector<NtfsEntrySpan> out;
  if (first < 0) return out;
  for (size_t at = size_t(first); at + kNtfsIndexEntryHeader <= node.size();) {
    const uint16_t length = NtfsLe16(node, at + kNtfsEntryLengthAt);
    const bool last = NtfsLe16(node, at + kNtfsEntryFlagsAt) & kNtfsEntryLast;
    if (!last && length < kNtfsIndexEntryMin) break;
    out.push_back(NtfsEntrySpan{int32_t(at), length, last});
    if (last || length > node.size() - at) break;
    at += length;
  }
  return out;
}

std::vector<NtfsEntrySpan> NtfsAttrListEntries(std::span<const uint8_t> list) {
  std::vector<NtfsEntrySpan> out;
  for (size_t at = 0; list.size() - at >= kNtfsListEntryMin;) {
    const uint16_t length = NtfsLe16(list, at + kNtfsListLengthAt);
    if (length < kNtfsListEntryMin || length > list.size() - at) break;
    const size_t nameEnd = size_t(NtfsByte(list, at + kNtfsListNameOffsetAt)) +
                           2 * size_t(NtfsByte(list, at + kNtfsListNameLengthAt));
    if (NtfsByte(list, at + kNtfsListNameLengthAt) && nameEnd > length) break;
    out.push_back(NtfsEntrySpan{int32_t(at), length, false});
    at += length;
  }
  return out;
}

void NtfsIndexEntryLine(TextLine& line, std::span<const uint8_t> node, const NtfsEntrySpan& entry) {
  const std::span<const uint8_t> e = NtfsEntryBytes(node, entry);
  if (entry.last) {
    line.Put(kEndMarkColumn, u"[End of entries mark]");
    return;
  }
  ArgRecord mft;
  mft.u32(NtfsLe32(e, kEntryMftAt));
  line.Format(0, "%7lu", mft);
  const uint32_t attributes = NtfsLe32(e, kEntryAttributesAt);
  const bool directory = attributes & kDirectoryBit;
  NtfsPutName(line, kNameColumn, e, kEntryNameAt, NtfsByte(e, kEntryNameLengthAt), kNameCells, !directory);
  int32_t column = kSizeColumn;
  if (directory) {
    column = line.Put(column, u"      [dir] ");
  } else {
    ArgRecord size;
    size.u64(NtfsLe64(e, kEntrySizeAt));
    column = line.Format(column, " %10I ", size);
  }
  column = line.Put(column, NtfsAttrLetters(attributes, kLetterCells));
  column = NtfsPutFileDate(line, column, NtfsLe64(e, kEntryModifiedAt));
  const bool subNode = NtfsByte(e, kNtfsEntryFlagsAt) & kNtfsEntryHasSubNode;
  if (subNode && e.size() >= kSubNodeBytes && size_t(entry.length) == e.size()) {
    ArgRecord vcn;
    vcn.u64(NtfsLe64(e, e.size() - kSubNodeBytes));
    line.Format(std::max(kSubNodeColumn, column), "/sub: %Id", vcn);  // after the date, not over it
  }
}

void NtfsAttrListEntryLine(TextLine& line, std::span<const uint8_t> list, const NtfsEntrySpan& entry) {
  const std::span<const uint8_t> e = NtfsEntryBytes(list, entry);
  NtfsPutAttrLead(line, NtfsLe16(e, kNtfsListIdAt), NtfsLe32(e, kNtfsListTypeAt), e,
                  NtfsByte(e, kNtfsListNameOffsetAt), NtfsByte(e, kNtfsListNameLengthAt));
  ArgRecord record;
  record.u32(NtfsLe32(e, kNtfsListRecordAt)).u32(NtfsLe16(e, kNtfsListRecordAt + 6));
  line.Format(kListRecordColumn, "%lu (%lu)", record);
  ArgRecord vcn;
  vcn.u64(NtfsLe64(e, kNtfsListStartVcnAt));
  line.Format(kListVcnColumn, "start vcn: %I", vcn);
}

}  // namespace zova
