#include "fs/ntfs/ntfs_raid_record.h"

#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"

namespace zova {

FsFacts::NumberedRecord NtfsRaidRecord(std::span<const uint8_t> bytes) {
  FsFacts::NumberedRecord record;
  if (bytes.size() < kNtfsFileHeaderBytes || NtfsRecordSignature(bytes) != kNtfsSigFile) return record;
  record.signature = true;
  record.number = LoadLe32(bytes.data() + kNtfsFileOwnNumber);
  if (LoadLe16(bytes.data() + kNtfsUsaOffset) < kNtfsLongHeaderUsa) return record;
  const uint32_t size = NtfsRecordUsaSize(bytes, 0);
  // A record read whole must have every sector end on its sequence number:
  // one that does not is torn, not a record this layout makes readable.
  uint32_t covered = size;
  if (size <= bytes.size() && !NtfsCheckFixups(bytes, 0, covered)) return record;
  record.bytes = size;
  return record;
}

}  // namespace zova
