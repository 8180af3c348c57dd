// The record navigation's jumps: a record's $I30 index as one stream (the
// record with its root first, the index blocks after it), the directory
// entry that names a file, Go to File record, and the Enter links of the
// editor's MFT record, index and attribute-list views.
#include <algorithm>
#include <cstring>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

// Index entry: the file reference, then the $FILE_NAME key from byte 16,
// whose file-attribute flags lie at 0x38.
constexpr size_t kEntryKeyAt = 16;
constexpr size_t kFileNameFlagsAt = 0x38;
constexpr size_t kEntryFlagsAt = kEntryKeyAt + kFileNameFlagsAt;

NtfsNavQuestions g_defaultNav;
NtfsNavQuestions* g_nav = &g_defaultNav;
// "Go to File record" starts at the number last entered, for the whole run.
int64_t g_lastFileRecord = 0;

uint32_t RecordOfRef(uint64_t ref) { return uint32_t(std::min<uint64_t>(ref & kNtfsRecordNumberMask, UINT32_MAX)); }

}  // namespace

bool NtfsNavQuestions::FileRecordNumber(View*, int64_t, int64_t&) { return false; }
NtfsNavQuestions& NtfsNavAsk() { return *g_nav; }
void SetNtfsNavQuestions(NtfsNavQuestions* questions) { g_nav = questions ? questions : &g_defaultNav; }

bool NtfsReaderNav::NtfsOpenOn(FileRef& file, NtfsAttrTable&& table, int32_t stream, int32_t viewMode) {
  FsStatus status = kFsOk;
  if (stream >= 0 && (!NtfsAttrGroupHead(table, stream) || !NtfsAttrEnsureLoaded(table, stream, ReadOptions{}, status)))
    return false;
  FileRef opened;
  NtfsFileRefInit(opened, device, this, false);
  auto* h = static_cast<NtfsFileHandle*>(opened.handle);
  if (!h) return false;
  const int64_t number = table.baseRecord.number == kNtfsNoRecord ? -1 : int64_t(table.baseRecord.number);
  h->table = std::move(table);
  if (stream >= 0) {
    h->stream = stream;
    NtfsHandleFill(*this, *h, number);
  } else {
    h->rawRecord = true;
    h->size = h->blockSize = mftRecordSize;
    h->blockCount = 1;
  }
  h->displayName = NtfsRecordName(h->table, NtfsRecordNameRequest{}, -1).name;
  opened.viewMode = viewMode;
  FileRefClose(file);
  file = opened;
  return true;
}

bool NtfsReaderNav::NtfsOpenTable(NtfsAttrTable& table, const NtfsRecordRef& ref) {
  if (ref.position < 0 && (ref.number == kNtfsNoRecord || int64_t(ref.number) >= mftRecordCount)) return false;
  FsStatus status = kFsOk;
  return NtfsAttrTableOpen(table, *this, ref, status, ReadOptions{}, 0);
}

bool NtfsReaderNav::NtfsOpenIndexOfRecord(FileRef& file, const NtfsRecordRef& ref) {
  NtfsAttrTable table;
  if (!NtfsOpenTable(table, ref) || NtfsAttrFind(&table, kNtfsAttrIndexRoot, kNtfsNameI30) < 0) return false;
  const int32_t allocation = NtfsAttrFind(&table, kNtfsAttrIndexAllocation, kNtfsNameI30);
  FsStatus status = kFsOk;
  int32_t head = allocation;
  const bool paired = allocation >= 0 && NtfsAttrGroupHead(table, head) &&
                      NtfsAttrEnsureLoaded(table, head, ReadOptions{}, status) && table.entries[size_t(head)].NonResident() &&
                      indexRecordSize > 0;
  if (!NtfsOpenOn(file, std::move(table), -1, NtfsTemplateForKind(kNtfsViewIndex))) return false;
  auto* h = static_cast<NtfsFileHandle*>(file.handle);
  if (!paired) return true;
  // The record holding the root first, then the blocks of the allocation.
  h->secondStream = head;
  h->blockSize = indexRecordSize;
  h->size = NtfsAttrEndVcn(h->table.entries[size_t(head)]) * int64_t(clusterSize) + mftRecordSize;
  h->blockCount = (h->size - mftRecordSize) / indexRecordSize + 1;
  return true;
}

NtfsIndexHit NtfsReaderNav::NtfsFindIndexEntry(NtfsAttrTable& directory, std::u16string_view name) {
  NtfsIndexHit hit;
  NtfsDirIndexSource source(directory);
  NtfsIndexCursor c;
  FsStatus status = kFsOk;
  bool more = NtfsIndexOpenDir(c, source, ReadOptions{}, status, name);
  while (more && c.comparison == 1) more = NtfsIndexNext(c, status);
  if (more && c.comparison == 0) {
    if (c.vcn < 0) {
      const int32_t root = NtfsAttrFind(&directory, kNtfsAttrIndexRoot, kNtfsNameI30);
      const NtfsAttrEntry& e = directory.entries[size_t(root)];
      hit.block = 0;
      hit.offset = int32_t(e.offsetInRecord + e.fields.valueOffset + int64_t(c.offset));
    } else if (c.vcnsPerBlock > 0) {
      hit.block = c.vcn / c.vcnsPerBlock + 1;
      hit.offset = int32_t(c.offset);
    }
  }
  NtfsIndexClose(c);
  return hit;
}

bool NtfsReaderNav::NtfsOpenIndexAtEntry(FileRef& file, uint32_t directory, std::u16string_view name) {
  NtfsAttrTable table;
  if (name.empty() || !NtfsOpenTable(table, NtfsRecordRef{-1, directory})) return false;
  const NtfsIndexHit hit = NtfsFindIndexEntry(table, name);
  if (hit.block < 0) return false;
  FileRef opened;
  if (!NtfsOpenIndexOfRecord(opened, NtfsRecordRef{-1, directory})) return false;
  if (hit.block >= FsReaderBlockCount(opened.handle)) {
    FileRefClose(opened);
    return false;
  }
  opened.editorPosition = hit.block;
  opened.editorField = hit.offset;
  FileRefClose(file);
  file = opened;
  return true;
}

bool NtfsReaderNav::NtfsOpenIndexEntry(FileRef& file, uint32_t directory, int64_t position) {
  if (position < 0) return false;
  FileRef opened;
  if (!NtfsOpenIndexOfRecord(opened, NtfsRecordRef{-1, directory})) return false;
  const auto* h = static_cast<const NtfsFileHandle*>(opened.handle);
  int64_t block = 0, field = -1;
  if (position < int64_t(mftRecordSize)) {
    // Root positions count from the start of the root's value.
    const int32_t root = NtfsAttrFind(&h->table, kNtfsAttrIndexRoot, kNtfsNameI30);
    const NtfsAttrEntry& e = h->table.entries[size_t(root)];
    field = e.offsetInRecord + e.fields.valueOffset + position;
    if (field >= int64_t(mftRecordSize)) field = -1;
  } else if (indexRecordSize > 0) {
    block = (position - mftRecordSize) / indexRecordSize + 1;
    field = (position - mftRecordSize) % indexRecordSize;
  }
  if (field < 0 || block >= FsReaderBlockCount(opened.handle)) {
    FileRefClose(opened);
    return false;
  }
  opened.editorPosition = block;
  opened.editorField = int32_t(field);
  FileRefClose(file);
  file = opened;
  return true;
}

bool NtfsReaderNav::NtfsGotoDirEntry(FileRef& file, int64_t parent, uint32_t record) {
  NtfsAttrTable table;
  if (!NtfsOpenTable(table, NtfsRecordRef{-1, record})) return false;
  const NtfsRecordNameResult name = NtfsRecordName(table, NtfsRecordNameRequest{}, parent);
  if (!name.fromFileName) return false;
  const int64_t directory = parent >= 0 ? parent : name.parent;
  if (directory < 0 || directory > int64_t(UINT32_MAX)) return false;
  return NtfsOpenIndexAtEntry(file, uint32_t(directory), std::u16string_view(name.name).substr(0, size_t(name.length)));
}

bool NtfsReaderNav::NtfsOpenRecordBest(FileRef& file, int64_t number) {
  if (number < 0 || number >= mftRecordCount) return false;
  const NtfsRecordRef ref{-1, uint32_t(number)};
  if (NtfsOpenIndexOfRecord(file, ref)) return true;
  NtfsAttrTable table;
  if (NtfsOpenTable(table, ref)) {
    const int32_t data = NtfsAttrFind(&table, kNtfsAttrData, {});
    if (data >= 0 && NtfsOpenOn(file, std::move(table), data, EditorDefaultViewMode())) return true;
  }
  return NtfsOpenRecord(file, number, -1);
}

bool NtfsReaderNav::NtfsGotoRecordDialog(View* owner) {
  if (!editorFile || mftRecordCount <= 0) return false;
  int64_t value = std::clamp<int64_t>(g_lastFileRecord, 0, mftRecordCount - 1);
  if (!NtfsNavAsk().FileRecordNumber(owner, mftRecordCount - 1, value)) return false;
  if (value < 0 || value >= mftRecordCount) return false;
  g_lastFileRecord = value;
  return NtfsOpenRecord(*editorFile, value, -1);
}

int64_t NtfsReaderNav::NtfsOwnRecord(const FileRef* file, int64_t block) {
  if (!file || file->reader != this) return -1;
  const auto* h = dynamic_cast<const NtfsFileHandle*>(file->handle);
  if (!h || h->table.baseRecord.number == kNtfsNoRecord) return -1;
  const int64_t b = h->table.baseRecord.number;
  // The MFT itself: the record on show.
  const NtfsAttrEntry* s = h->stream >= 0 && size_t(h->stream) < h->table.entries.size()
                               ? &h->table.entries[size_t(h->stream)]
                               : nullptr;
  if (b == 0 && !h->rawRecord && s && s->type == kNtfsAttrData && s->name.empty() && block > 0) return block;
  return b;
}

bool NtfsReaderNav::NtfsFileEntryJump(FileRef& file, int16_t command, const FileRef* object) {
  if (!object || object->reader != this) return false;
  const auto* h = dynamic_cast<const NtfsFileHandle*>(object->handle);
  if (!h || h->table.baseRecord.number == kNtfsNoRecord) return false;
  const NtfsRecordRef ref = h->table.baseRecord;
  if (command == kCmdGotoFsEntry) return NtfsOpenRecord(file, ref.number, -1);
  const bool inUse = h->table.record.size() >= kNtfsFileHeaderBytes && NtfsRecordIsInUse(h->table.record);
  if (inUse && !h->displayName.empty()) {
    // The name it was opened by, without a stream's suffix.
    const std::u16string name = h->displayName.substr(0, h->displayName.find(u':'));
    if (h->nameParent >= 0 && NtfsOpenIndexAtEntry(file, uint32_t(h->nameParent), name)) return true;
    if (NtfsGotoDirEntry(file, h->nameParent, ref.number)) return true;
  }
  return NtfsOpenRecord(file, ref.number, -1);
}

bool NtfsReaderNav::NtfsEnterJump(FileRef& file, const NtfsNavRequest& r) {
  const int64_t b = NtfsOwnRecord(r.file, r.block ? *r.block : -1);
  const auto* own = r.file && r.file->reader == this ? dynamic_cast<const NtfsFileHandle*>(r.file->handle) : nullptr;
  switch (r.mode) {
    case NtfsNavMode::kEntryRecord:
      return r.value && NtfsOpenRecord(file, RecordOfRef(LoadLe64(r.value)), -1);
    case NtfsNavMode::kEntry: {
      if (!r.value) return false;
      const uint32_t target = RecordOfRef(LoadLe64(r.value));
      const bool directory = LoadLe32(r.value + kEntryFlagsAt) & kNtfsFileNameDirectory;
      if (directory && NtfsOpenIndexOfRecord(file, NtfsRecordRef{-1, target})) return true;
      NtfsAttrTable table;
      if (NtfsOpenTable(table, NtfsRecordRef{-1, target})) {
        const int32_t data = NtfsAttrFind(&table, kNtfsAttrData, {});
        if (data >= 0 && NtfsOpenOn(file, std::move(table), data, EditorDefaultViewMode())) return true;
      }
      return NtfsOpenRecord(file, target, -1);
    }
    case NtfsNavMode::kParent: {
      // Only the parent reference is read from the value; the name comes
      // from the record's own $FILE_NAME in that directory.
      if (!r.value || b < 0) return false;
      const int64_t parent = RecordOfRef(LoadLe64(r.value));
      return NtfsGotoDirEntry(file, parent, uint32_t(b)) ||
             NtfsOpenIndexOfRecord(file, NtfsRecordRef{-1, uint32_t(parent)});
    }
    case NtfsNavMode::kUpper:
      if (b < 0) return false;
      return NtfsGotoDirEntry(file, own ? own->nameParent : -1, uint32_t(b)) || NtfsOpenRecord(file, b, -1);
    case NtfsNavMode::kRecordFile: {
      NtfsAttrTable table;
      const NtfsRecordRef ref =
          b >= 0 ? NtfsRecordRef{-1, uint32_t(b)} : NtfsRecordRef{r.devicePosition, kNtfsNoRecord};
      if (!NtfsOpenTable(table, ref) || table.record.size() < kNtfsFileHeaderBytes) return false;
      int64_t base = int64_t(NtfsRecordBaseRef(table.record) & kNtfsRecordNumberMask);
      if (base == 0) base = NtfsRecordOwnNumber(table.record);
      if (base < 0) base = b;
      // The file itself: a directory's index, else its data, else its record.
      return base >= 0 && NtfsOpenRecordBest(file, base);
    }
    case NtfsNavMode::kAttribute:
    case NtfsNavMode::kListed: {
      const bool listed = r.mode == NtfsNavMode::kListed;
      const int64_t holder = listed ? int64_t(r.mftNumber) : b;
      NtfsAttrTable table;
      const NtfsRecordRef ref = holder >= 0 ? NtfsRecordRef{-1, uint32_t(holder)}
                                            : NtfsRecordRef{r.devicePosition, kNtfsNoRecord};
      if ((holder < 0 && r.devicePosition < 0) || !NtfsOpenTable(table, ref)) return false;
      // An entry of a list names the attribute in its own record; the
      // table of its base record holds it.
      const NtfsRecordRef segment = ref;
      if (listed && table.record.size() >= kNtfsFileHeaderBytes && !NtfsRecordIsBase(table.record)) {
        NtfsAttrTable base;
        if (NtfsOpenTable(base, NtfsRecordRef{-1, RecordOfRef(NtfsRecordBaseRef(table.record))}))
          table = std::move(base);
      }
      const int32_t stream = r.attrId >= 0 ? NtfsAttrFindById(table, segment, uint16_t(r.attrId)) : -1;
      if (stream < 0) return listed && holder >= 0 && NtfsOpenRecord(file, holder, -1);
      const NtfsAttrEntry& e = table.entries[size_t(stream)];
      const bool index = (e.type == kNtfsAttrIndexRoot || e.type == kNtfsAttrIndexAllocation) && e.name == kNtfsNameI30;
      if (index && NtfsOpenIndexOfRecord(file, table.baseRecord)) return true;
      const bool list = e.type == kNtfsAttrAttributeList && e.name.empty();
      const int32_t view = list ? NtfsTemplateForKind(kNtfsViewAttrList) : EditorDefaultViewMode();
      return NtfsOpenOn(file, std::move(table), stream, view) || (holder >= 0 && NtfsOpenRecord(file, holder, -1));
    }
  }
  return false;
}

}  // namespace zova
