#pragma once
// An ATAPI CD-ROM drive on an ATA channel: IDENTIFY PACKET DEVICE, DEVICE
// RESET, and PACKET commands by PIO, whose 12-byte packets go to the drive's
// SCSI target. IDENTIFY DEVICE is aborted with the packet signature (LBA
// mid/high 14h/EBh) in the registers, as packet devices answer it.
//
// Each DRQ block carries at most the byte count limit the host wrote to LBA
// mid/high (whole 2048-byte blocks when the limit allows); a limit of 0 for
// a command with data is refused with ILLEGAL REQUEST. A failed packet sets
// the sense key in the error register's upper four bits (with ABRT for an
// illegal request); the data phase of a READ stops at the failing block. A
// reset (SRST or DEVICE RESET) leaves DRDY clear, and the drive reports a
// unit attention at its next command.
#include <cstdint>
#include <vector>

#include "host/ata_device.h"
#include "host/ata_identify.h"
#include "host/scsi_target.h"

namespace zova {

class AtapiDrive final : public AtaDevice {
 public:
  AtapiDrive(const HostClock& clock, ScsiTarget& target);

 private:
  void execute(uint8_t code) override;
  void reset() override;

  void writeSignature();
  void deviceReset();
  void packetReceived();
  // One DRQ block of data for the host.
  void offerBlock(const uint8_t* data, size_t bytes, Step next);
  void sendReply();
  void readStep();
  // Reads the next run of blocks of a READ; the slow blocks' wait in ms.
  uint32_t fetch();
  void finishPacket(bool ok);

  ScsiTarget& target_;
  const IdentifyData identify_;
  size_t limit_ = 0;  // the host's byte count limit
  ScsiRequest request_;
  size_t sent_ = 0;  // of request_.dataIn
  std::vector<uint8_t> chunk_;
  size_t handed_ = 0;
  uint64_t nextLba_ = 0;
  uint32_t leftBlocks_ = 0;
  bool readFailed_ = false;
};

}  // namespace zova
