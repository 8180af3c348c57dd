#include "fs/ntfs/ntfs_attr_list_build.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_tool_hooks.h"

namespace zova {
namespace {

constexpr char kSaveTitle[] = "Create Attribute List for NTFS File";
constexpr char16_t kDefaultName[] = u"attrlist.bin";
constexpr uint8_t kNameOffset = 26;

int Compare(const NtfsAttrListEntry& a, const NtfsAttrListEntry& b) {
  if (a.type != b.type) return a.type < b.type ? -1 : 1;
  if (const int c = Utf16NameCompare(a.name, b.name)) return c;
  return a.lowestVcn < b.lowestVcn ? -1 : a.lowestVcn > b.lowestVcn ? 1 : 0;
}

size_t EntryBytes(const NtfsAttrListEntry& e) { return (kNameOffset + 2 * e.name.size() + 7) / 8 * 8; }

}  // namespace

void NtfsAttrListInsert(std::vector<NtfsAttrListEntry>& list, const NtfsAttrListEntry& entry) {
  const auto at = std::find_if(list.begin(), list.end(), [&](const NtfsAttrListEntry& e) { return Compare(entry, e) <= 0; });
  list.insert(at, entry);
}

bool NtfsAttrListAddRecord(std::vector<NtfsAttrListEntry>& list, std::span<uint8_t> record, uint32_t number) {
  std::vector<NtfsAttrListEntry> found;
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || NtfsAttrType(a) == kNtfsAttrAttributeList) continue;
    NtfsAttrListEntry e;
    e.type = NtfsAttrType(a);
    e.name = NtfsAttrName(a);
    e.lowestVcn = NtfsAttrIsNonResident(a) ? NtfsAttrLowestVcn(a) : 0;
    e.record = number;
    e.sequence = NtfsRecordSequenceField(record);
    e.attrId = LoadLe16(a.data() + kNtfsAttrIdAt);
    found.push_back(e);
  }
  if (list.size() + found.size() > size_t(kNtfsAttrListMaxEntries)) return false;
  for (const NtfsAttrListEntry& e : found) NtfsAttrListInsert(list, e);
  return true;
}

std::vector<uint8_t> NtfsAttrListBytes(const std::vector<NtfsAttrListEntry>& list) {
  std::vector<uint8_t> out;
  for (const NtfsAttrListEntry& e : list) {
    const size_t at = out.size();
    out.resize(at + EntryBytes(e), 0);
    uint8_t* p = out.data() + at;
    StoreLe32(p + kNtfsListTypeAt, e.type);
    StoreLe16(p + kNtfsListLengthAt, uint16_t(EntryBytes(e)));
    p[kNtfsListNameLengthAt] = uint8_t(e.name.size());
    p[kNtfsListNameOffsetAt] = kNameOffset;
    StoreLe64(p + kNtfsListStartVcnAt, uint64_t(e.lowestVcn));
    StoreLe64(p + kNtfsListRecordAt, uint64_t(e.record) | uint64_t(e.sequence) << 48);
    StoreLe16(p + kNtfsListIdAt, e.attrId);
    for (size_t i = 0; i < e.name.size(); ++i) StoreLe16(p + kNameOffset + 2 * i, e.name[i]);
  }
  return out;
}

void NtfsCreateAttrList(NtfsReader& reader, std::span<const uint32_t> records) {
  std::vector<NtfsAttrListEntry> list;
  std::vector<uint8_t> record(reader.mftRecordSize, 0);
  for (const uint32_t n : records) {
    FsStatus s = kFsOk;
    if (!NtfsReadMftRecord(reader, n, record, s, ReadOptions{}, 0) || !NtfsRecordIsInUse(record)) continue;
    if (!NtfsAttrListAddRecord(list, record, n)) {
      NtfsNotice(kMsgTooManyAttributes);
      return;
    }
  }
  std::u16string path = kDefaultName;
  if (!NtfsToolAsk().FileDialog(0, kSaveTitle, true, path)) return;
  const int handle = DosCreateWide(path.c_str(), 0);
  if (handle == kDosNoHandle) {
    NtfsNotice(kMsgCouldNotCreate, path);
    return;
  }
  const std::vector<uint8_t> bytes = NtfsAttrListBytes(list);
  uint32_t written = 0;
  const bool ok = DosWriteHandle(uint16_t(handle), bytes.data(), uint32_t(bytes.size()), &written) &&
                  written == bytes.size();
  DosCloseHandle(uint16_t(handle));
  if (!ok) NtfsNotice(kMsgCouldNotWriteTo, path);
}

}  // namespace zova
