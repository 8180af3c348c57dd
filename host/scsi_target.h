#pragma once
// A SCSI logical unit over an emulated disk, as the ATAPI drive and the
// ASPI manager carry its commands: a command descriptor block goes in, and
// either immediate data, a run of blocks to read or write, or CHECK
// CONDITION with sense data comes back. This class serves what every device
// type shares (TEST UNIT READY, REQUEST SENSE, INQUIRY, the block moves and
// the sense of a failed one); subclasses add their device type's commands.
//
// Sense for a disk fault: MEDIUM ERROR with 11h/00h (unrecovered read error)
// or 14h/01h (record not found), 0Ch/00h for a write the host refused, DATA
// PROTECT 27h/00h on a disk without rw, NOT READY 04h/00h when the host
// device went away; the information field holds the failing block. After a
// reset the next command other than INQUIRY, REQUEST SENSE or GET
// CONFIGURATION reports UNIT ATTENTION 29h/00h once.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/ata_identify.h"
#include "host/emulated_disk.h"

namespace zova {

constexpr uint8_t kScsiStatusGood = 0x00;
constexpr uint8_t kScsiStatusCheckCondition = 0x02;

constexpr uint8_t kSenseNoSense = 0x0, kSenseNotReady = 0x2, kSenseMediumError = 0x3, kSenseIllegalRequest = 0x5,
                  kSenseUnitAttention = 0x6, kSenseDataProtect = 0x7;
constexpr uint8_t kAscInvalidOpcode = 0x20, kAscLbaOutOfRange = 0x21, kAscInvalidField = 0x24;

constexpr uint8_t kScsiTestUnitReady = 0x00, kScsiRequestSense = 0x03, kScsiInquiry = 0x12, kScsiReadCapacity10 = 0x25,
                  kScsiRead10 = 0x28, kScsiWrite10 = 0x2A, kScsiReadToc = 0x43, kScsiGetConfiguration = 0x46,
                  kScsiRead16 = 0x88, kScsiWrite16 = 0x8A, kScsiServiceActionIn16 = 0x9E, kScsiRead12 = 0xA8;
constexpr uint8_t kScsiReadCapacity16Action = 0x10;

constexpr size_t kScsiSenseBytes = 18;
using ScsiSenseData = std::array<uint8_t, kScsiSenseBytes>;

struct ScsiSense {
  uint8_t key = kSenseNoSense;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool hasInformation = false;
  uint32_t information = 0;
};

// What an accepted command asks of its transport.
struct ScsiRequest {
  std::vector<uint8_t> dataIn;  // immediate data for the initiator, cut to its allocation length
  bool readBlocks = false;
  bool writeBlocks = false;
  uint64_t lba = 0;
  uint32_t blocks = 0;
};

class ScsiTarget {
 public:
  ScsiTarget(EmulatedDisk& medium, DriveTexts texts);
  virtual ~ScsiTarget();
  ScsiTarget(const ScsiTarget&) = delete;
  ScsiTarget& operator=(const ScsiTarget&) = delete;

  EmulatedDisk& medium() { return medium_; }
  uint32_t blockSize() const { return medium_.sectorSize(); }
  virtual uint8_t peripheralType() const = 0;

  // Decodes a CDB (at least as long as its opcode group's). False: the
  // command ends with CHECK CONDITION and sense() tells why.
  bool begin(std::span<const uint8_t> cdb, ScsiRequest& out);
  // The block moves of an accepted READ or WRITE; a failure sets the sense.
  DiskTransfer readBlocks(uint64_t lba, uint32_t count, uint8_t* dst);
  DiskTransfer writeBlocks(uint64_t lba, uint32_t count, const uint8_t* src);

  const ScsiSense& sense() const { return sense_; }
  // Fixed-format sense data (response code 70h, VALID with information).
  ScsiSenseData senseData() const;
  void resetOccurred() { unitAttention_ = true; }
  // Ends the command with CHECK CONDITION and this sense; always false.
  bool checkCondition(uint8_t key, uint8_t asc, uint8_t ascq = 0);

 protected:
  // Commands of the device type; false after checkCondition.
  virtual bool decode(std::span<const uint8_t> cdb, ScsiRequest& out) = 0;
  virtual bool removable() const = 0;
  virtual const char* productName() const = 0;

  // Block range check of a READ or WRITE; false after checkCondition.
  bool acceptBlocks(uint64_t lba, uint32_t count, bool write, ScsiRequest& out);
  static void Reply(std::vector<uint8_t> data, uint32_t allocation, ScsiRequest& out);

 private:
  bool inquiry(std::span<const uint8_t> cdb, ScsiRequest& out);
  void requestSense(std::span<const uint8_t> cdb, ScsiRequest& out);
  void mediumFailure(DiskError error, uint64_t lba);

  EmulatedDisk& medium_;
  DriveTexts texts_;
  ScsiSense sense_;
  bool unitAttention_ = false;
};

}  // namespace zova
