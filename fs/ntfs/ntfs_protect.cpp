/*
 * Prepares a multi-sector record for writing by checking its header and then exchanging the last
 * two bytes of each stride with a new sequence number.
 */
#include "fs/ntfs/ntfs_protect.h"

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_index_node.h"

namespace zova {
namespace {

// The multi-sector header ends here; the array follows it.
constexpr size_t kMinArrayOffset = 40;

// Where the record's contents start: the array must end before.
size_t ContentsStart(std::span<const uint8_t> r) {
  const uint32_t sig = NtfsRecordSignature(r);
  if (sig == kNtfsSigFile) return LoadLe16(r.data() + kNtfsFileFirstAttr);
  if (sig == kNtfsSigIndx) return kNtfsIndxHeader + LoadLe32(r.data() + kNtfsIndxHeader + kNtfsIndexFirstEntryAt);
  // Another signature gives 0, which no array end can stay within, so the record is refused.
  return 0;
}

}  // namespace

uint16_t NtfsNextSequence(uint16_t n) {
  const uint16_t next = uint16_t(n + 1);
  return next == 0 || next == 0xFFFF ? 1 : next;
}

bool NtfsProtectRecord(std::span<uint8_t> record) {
  const size_t size = record.size();
  if (size < kNtfsStride || size % kNtfsStride != 0 || size > kNtfsMaxRecordSize) return false;
  uint8_t* r = record.data();
  const size_t usa = LoadLe16(r + kNtfsUsaOffset);
  const size_t count = LoadLe16(r + kNtfsUsaCount);
  if (count != size / kNtfsStride + 1 || usa < kMinArrayOffset || usa % 2 != 0) return false;
  // The array must also end before byte 510, the first place a number is written, or it would
  // overwrite itself.
  if (usa + 2 * count > ContentsStart(record) || usa + 2 * count > kNtfsStride - 2) return false;
  const uint16_t number = NtfsNextSequence(LoadLe16(r + usa));
  StoreLe16(r + usa, number);
  for (size_t i = 1; i < count; ++i) {
    uint8_t* end = r + i * kNtfsStride - 2;
    // The old bytes are saved before the number covers them; reversed, they would be lost.
    r[usa + 2 * i] = end[0];
    r[usa + 2 * i + 1] = end[1];
    StoreLe16(end, number);
  }
  return true;
}

}  // namespace zova
