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
  if (LoadLe16(bytes.data() + kNtfsUsaOffset) >= kNtfsLongHeaderUsa) record.bytes = NtfsRecordUsaSize(bytes, 0);
  return record;
}

}  // namespace zova
