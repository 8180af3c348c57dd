/*
 * Runs the part of a SCSI command that does not depend on the device type and keeps the sense data
 * that explains a failure. A transport calls begin first, then returns the immediate data or moves
 * the accepted blocks with readBlocks and writeBlocks, and fetches the sense if a step fails. The
 * sense and the pending unit attention are the state carried from one command to the next, so the
 * order of the checks in begin matters.
 */
#include "host/scsi_target.h"

#include "host/byte_order.h"

namespace zova {

namespace {

constexpr uint8_t kSenseFixedCurrent = 0x70, kSenseValid = 0x80;
constexpr uint8_t kSenseAdditionalLength = 10;
constexpr uint8_t kAscUnrecoveredRead = 0x11, kAscRecordNotFound = 0x14, kAscqRecordNotFound = 0x01,
                  kAscWriteError = 0x0C, kAscWriteProtected = 0x27, kAscNotReady = 0x04, kAscPowerOnReset = 0x29;

// Standard INQUIRY data: 36 bytes, then the serial number in the vendor-
// specific bytes 36-55 as many drives give it, up to 96 bytes in all.
constexpr size_t kInquiryBytes = 96;
constexpr uint8_t kInquiryRemovable = 0x80, kInquirySpc3 = 0x05, kInquiryFormat2 = 0x02;
constexpr size_t kVendor = 8, kProduct = 16, kRevision = 32, kSerial = 36;
constexpr const char* kVendorName = "ZOVA";
constexpr uint8_t kEvpd = 0x01;

// The length of a CDB from its opcode's group.
size_t CdbLength(uint8_t opcode) {
  // The top three bits are the group: 12h is group 0 and takes 6 bytes, 28h is group 1 and takes
  // 10, A8h is group 5 and takes 12.
  switch (opcode >> 5) {
    case 0:
      return 6;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 10;
  }
}

// Longer text is cut and shorter text padded with spaces; no terminating zero is written.
void PutField(uint8_t* at, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) at[i] = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
}

bool ExemptFromUnitAttention(uint8_t opcode) {
  return opcode == kScsiInquiry || opcode == kScsiRequestSense || opcode == kScsiGetConfiguration;
}

}  // namespace

ScsiTarget::ScsiTarget(EmulatedDisk& medium, DriveTexts texts) : medium_(medium), texts_(std::move(texts)) {}

ScsiTarget::~ScsiTarget() = default;

// Replaces the whole sense, including an information field left by an earlier fault. The constant
// false lets a caller end its command with a single return statement.
bool ScsiTarget::checkCondition(uint8_t key, uint8_t asc, uint8_t ascq) {
  sense_ = ScsiSense{key, asc, ascq, false, 0};
  return false;
}

void ScsiTarget::Reply(std::vector<uint8_t> data, uint32_t allocation, ScsiRequest& out) {
  if (data.size() > allocation) data.resize(allocation);
  out.dataIn = std::move(data);
}

bool ScsiTarget::begin(std::span<const uint8_t> cdb, ScsiRequest& out) {
  out = ScsiRequest{};
  if (cdb.empty()) return checkCondition(kSenseIllegalRequest, kAscInvalidOpcode);
  const uint8_t opcode = cdb[0];
  // The handlers index the CDB at fixed offsets without checks of their own, so they rely on this
  // test.
  if (cdb.size() < CdbLength(opcode)) return checkCondition(kSenseIllegalRequest, kAscInvalidField);
  // Must come before the sense is cleared below, or the command would find nothing to report.
  if (opcode == kScsiRequestSense) {
    requestSense(cdb, out);
    return true;
  }
  // The command that meets the pending condition is not carried out; the initiator has to send it
  // again.
  if (unitAttention_ && !ExemptFromUnitAttention(opcode)) {
    unitAttention_ = false;
    return checkCondition(kSenseUnitAttention, kAscPowerOnReset);
  }
  // From here on the sense describes this command only, so a success leaves no sense behind.
  sense_ = ScsiSense{};
  switch (opcode) {
    case kScsiTestUnitReady:
      return true;
    case kScsiInquiry:
      return inquiry(cdb, out);
    default:
      return decode(cdb, out);
  }
}

bool ScsiTarget::inquiry(std::span<const uint8_t> cdb, ScsiRequest& out) {
  if ((cdb[1] & kEvpd) || cdb[2] != 0) return checkCondition(kSenseIllegalRequest, kAscInvalidField);
  std::vector<uint8_t> d(kInquiryBytes, 0);
  d[0] = peripheralType();
  d[1] = removable() ? kInquiryRemovable : 0;
  d[2] = kInquirySpc3;
  d[3] = kInquiryFormat2;
  // Counts the bytes that follow this one: 96 - 5 = 91.
  d[4] = uint8_t(kInquiryBytes - 5);
  PutField(&d[kVendor], 8, kVendorName);
  PutField(&d[kProduct], 16, productName());
  PutField(&d[kRevision], 4, texts_.firmware);
  PutField(&d[kSerial], 20, texts_.serial);
  Reply(std::move(d), ReadBe16(&cdb[3]), out);
  return true;
}

// Reports the sense of the previous command (a pending unit attention
// first) and clears it.
void ScsiTarget::requestSense(std::span<const uint8_t> cdb, ScsiRequest& out) {
  if (unitAttention_) {
    unitAttention_ = false;
    checkCondition(kSenseUnitAttention, kAscPowerOnReset);
  }
  const ScsiSenseData d = senseData();
  Reply(std::vector<uint8_t>(d.begin(), d.end()), cdb[4], out);
  // Cleared after the copy is taken, so a second REQUEST SENSE reports no sense.
  sense_ = ScsiSense{};
}

ScsiSenseData ScsiTarget::senseData() const {
  ScsiSenseData d{};
  // The top bit tells the initiator that bytes 3 to 6 hold a block address.
  d[0] = uint8_t(kSenseFixedCurrent | (sense_.hasInformation ? kSenseValid : 0));
  d[2] = sense_.key;
  WriteBe32(&d[3], sense_.information);
  d[7] = kSenseAdditionalLength;
  d[12] = sense_.asc;
  d[13] = sense_.ascq;
  return d;
}

bool ScsiTarget::acceptBlocks(uint64_t lba, uint32_t count, bool write, ScsiRequest& out) {
  const uint64_t total = medium_.totalSectors();
  // Comparing with total - lba avoids the overflow that lba + count could have. With 100 blocks,
  // lba 90 takes a count of 10 but not 11, and lba 100 is refused even with a count of 0.
  if (lba >= total || count > total - lba) return checkCondition(kSenseIllegalRequest, kAscLbaOutOfRange);
  if (write && !medium_.writable()) return checkCondition(kSenseDataProtect, kAscWriteProtected);
  out.readBlocks = !write;
  out.writeBlocks = write;
  out.lba = lba;
  out.blocks = count;
  return true;
}

DiskTransfer ScsiTarget::readBlocks(uint64_t lba, uint32_t count, uint8_t* dst) {
  const DiskTransfer t = medium_.read(lba, count, dst);
  // The failing block lies just past those already done: a read from 100 that stops after 3 blocks
  // reports 103.
  if (!t.ok()) mediumFailure(t.error, lba + t.done);
  return t;
}

DiskTransfer ScsiTarget::writeBlocks(uint64_t lba, uint32_t count, const uint8_t* src) {
  const DiskTransfer t = medium_.write(lba, count, src);
  if (!t.ok()) mediumFailure(t.error, lba + t.done);
  return t;
}

// Translates a disk error into sense. The information field is set after the switch because
// checkCondition resets it; a block number above 32 bits is left out rather than cut short.
void ScsiTarget::mediumFailure(DiskError error, uint64_t lba) {
  switch (error) {
    case DiskError::kUncorrectable:
      checkCondition(kSenseMediumError, kAscUnrecoveredRead);
      break;
    case DiskError::kNotFound:
      checkCondition(kSenseMediumError, kAscRecordNotFound, kAscqRecordNotFound);
      break;
    case DiskError::kWriteProtected:
      checkCondition(kSenseDataProtect, kAscWriteProtected);
      break;
    case DiskError::kNotReady:
      checkCondition(kSenseNotReady, kAscNotReady);
      break;
    default:
      checkCondition(kSenseMediumError, kAscWriteError);
      break;
  }
  // The fixed format's information field holds 32 bits.
  sense_.hasInformation = lba <= UINT32_MAX;
  sense_.information = sense_.hasInformation ? uint32_t(lba) : 0;
}

}  // namespace zova
