/*
 * Picks FILE header fields whose reading depends on others. Neither function checks the span's
 * length, so callers pass at least 48 bytes.
 */
#include "fs/common/ntfs_record.h"

namespace zova {

int64_t NtfsRecordOwnNumber(std::span<const uint8_t> r) {
  if (LoadLe16(r.data() + kNtfsUsaOffset) < kNtfsLongHeaderUsa) return -1;
  return LoadLe32(r.data() + kNtfsFileOwnNumber);
}

uint16_t NtfsReferenceSequence(std::span<const uint8_t> r) {
  const uint16_t sequence = NtfsRecordSequenceField(r);
  if (NtfsRecordIsInUse(r) || sequence == 0) return sequence;
  // A freed record storing 5 is still referenced as 4; 1 steps back to 0xFFFF, skipping 0.
  return sequence > 1 ? uint16_t(sequence - 1) : uint16_t(0xFFFF);
}

}  // namespace zova
