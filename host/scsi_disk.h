#pragma once
// A SCSI direct-access disk (device type 00h) behind the ASPI manager: READ
// CAPACITY (10) and (16), READ and WRITE (10) and (16), besides the commands
// every target serves. Writes need a disk attached with rw.
#include "host/scsi_target.h"

namespace zova {

class ScsiDisk final : public ScsiTarget {
 public:
  explicit ScsiDisk(EmulatedDisk& disk);
  uint8_t peripheralType() const override { return 0x00; }

 private:
  bool decode(std::span<const uint8_t> cdb, ScsiRequest& out) override;
  bool removable() const override { return false; }
  const char* productName() const override { return "EMULATED DISK"; }
};

}  // namespace zova
