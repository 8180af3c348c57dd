/*
 * Answers the capacity, read and write commands of a fixed disk, after the base class's begin has
 * checked the CDB length and served the shared commands. Capacity is returned as immediate data;
 * reads and writes are only validated here and described in the request, and the blocks move later
 * through readBlocks or writeBlocks.
 */
#include "host/scsi_disk.h"

#include <algorithm>

#include "host/byte_order.h"

namespace zova {

namespace {

constexpr size_t kCapacity10Bytes = 8, kCapacity16Bytes = 32;
constexpr uint8_t kServiceActionMask = 0x1F;

}  // namespace

ScsiDisk::ScsiDisk(EmulatedDisk& disk) : ScsiTarget(disk, EmulatedDriveTexts("ZOVA EMULATED DISK", disk.path())) {}

bool ScsiDisk::decode(std::span<const uint8_t> cdb, ScsiRequest& out) {
  const uint64_t lastLba = medium().totalSectors() - 1;
  switch (cdb[0]) {
    case kScsiReadCapacity10: {
      std::vector<uint8_t> d(kCapacity10Bytes, 0);
      // A last block beyond 32 bits reads as FFFFFFFFh here; the 16-byte form below gives it in
      // full.
      WriteBe32(&d[0], uint32_t(std::min<uint64_t>(lastLba, UINT32_MAX)));
      WriteBe32(&d[4], blockSize());
      Reply(std::move(d), kCapacity10Bytes, out);
      return true;
    }
    case kScsiServiceActionIn16: {
      // The opcode is shared by several service actions, told apart by the low five bits of byte
      // 1.
      if ((cdb[1] & kServiceActionMask) != kScsiReadCapacity16Action)
        return checkCondition(kSenseIllegalRequest, kAscInvalidField);
      std::vector<uint8_t> d(kCapacity16Bytes, 0);
      WriteBe64(&d[0], lastLba);
      WriteBe32(&d[8], blockSize());
      Reply(std::move(d), ReadBe32(&cdb[10]), out);
      return true;
    }
    case kScsiRead10:
    case kScsiWrite10:
      return acceptBlocks(ReadBe32(&cdb[2]), ReadBe16(&cdb[7]), cdb[0] == kScsiWrite10, out);
    case kScsiRead16:
    case kScsiWrite16:
      return acceptBlocks(ReadBe64(&cdb[2]), ReadBe32(&cdb[10]), cdb[0] == kScsiWrite16, out);
    default:
      return checkCondition(kSenseIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace zova
