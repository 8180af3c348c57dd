#pragma once
// The description of one item of an NTFS volume's tree (a directory node
// or a file entry of a node's listing): where its record lies, the record
// read and its attribute table built, and from them the item's name,
// attributes, times, size and the stream it stands for. Items known only
// from their parent's $I30 entry are described from that entry.
#include <cstdint>
#include <memory>

#include "volume/transfer.h"
#include "fs/ntfs/ntfs_attr_table.h"
#include "volume/vfs_entry_record.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_types.h"

namespace zova {

class NtfsListingCursor;
class NtfsVolumeBase;

constexpr int32_t kNtfsInfoNameUnits = 260;

// The Windows attributes an item keeps.
constexpr uint32_t kNtfsKeptAttributes = 0x4E27;
constexpr uint32_t kNtfsAttrFlagEncrypted = 0x4000;

// Display flag bits the description adds.
constexpr uint32_t kNtfsShowNotInUse = 0x10;
constexpr uint32_t kNtfsShowByPosition = 0x20;
constexpr uint32_t kNtfsShowNoParent = 0x80;

struct NtfsItemInfo {
  int64_t recordNumber = -1;
  uint32_t displayFlags = 0;
  uint32_t nameLength = 0;
  uint32_t attributes = 0;
  int64_t created = 0;
  int64_t accessed = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  int64_t size = 0;
  char16_t name[kNtfsInfoNameUnits] = {};
  NtfsRecordRef location;
  uint32_t sequence = 0;
  int32_t parent = -1;
  uint32_t source = 0;
  uint32_t stream = 0;  // StreamSelector
  NtfsRecordRef streamRecord;
  int32_t streamEntry = -1;
  uint32_t listingValue = 0;
  int32_t indexPosition = -1;
  VfsItemId item;
  FsStatus status = kFsOk;
  bool directory = false;
  int32_t streamColon = -1;  // for a stream, where its suffix starts in the name
};

// Where an item's record is: its source, index there and third word; the
// parent record is -1 when unknown.
struct NtfsItemPlace {
  int32_t source = 0;
  int32_t value = -1;
  uint32_t extra = 0;
  int32_t parent = -1;
};
NtfsItemPlace NtfsItemSource(const NtfsVolumeBase& volume, VfsItemId item);
// The record of (source, index): {-1, -1} when it cannot be located.
NtfsRecordRef RecordSourceLocate(const NtfsVolumeBase& volume, int32_t source, int32_t index);

// The two coarse dates of the four FILETIMEs (created, modified, record
// changed, accessed).
VfsDatePair NtfsDateRange(const int64_t times[4]);

// The size of a stream; sets or clears the encrypted bit of attributes.
int64_t NtfsStreamSize(const NtfsAttrTable& table, const NtfsAttrEntry* entry, uint32_t& attributes,
                       uint32_t clusterSize);

// The description of an item; table, when given, receives the file's
// attribute table (a file item only).
bool NtfsItemInfoGet(NtfsVolumeBase& volume, const NtfsListingCursor* cursor, VfsItemId item, ReadOptions flags,
                     NtfsItemInfo& info, NtfsAttrTable* table);

void NtfsInfoToEntry(const NtfsItemInfo& info, VfsEntryRecord& entry);
void NtfsInfoToFileRecord(const NtfsItemInfo& info, ItemFileRecord& record);

}  // namespace zova
