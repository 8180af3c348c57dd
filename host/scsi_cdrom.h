#pragma once
// A CD/DVD-ROM drive (device type 05h, removable) with an ISO image as its
// disc, for the ATAPI packet interface: READ CAPACITY, READ (10) and (12),
// READ TOC (formats 0 and 1, LBA or MSF addresses) and GET CONFIGURATION
// with the current profile, besides the commands every target serves. It has
// no write commands, and READ CD (raw sectors) is not offered: an ISO image
// holds the user data of its blocks only.
#include "host/scsi_target.h"

namespace zova {

class ScsiCdrom final : public ScsiTarget {
 public:
  explicit ScsiCdrom(EmulatedDisk& disc);
  uint8_t peripheralType() const override { return 0x05; }

 private:
  bool decode(std::span<const uint8_t> cdb, ScsiRequest& out) override;
  bool removable() const override { return true; }
  const char* productName() const override { return "EMULATED CD-ROM"; }

  bool readToc(std::span<const uint8_t> cdb, ScsiRequest& out);
  bool getConfiguration(std::span<const uint8_t> cdb, ScsiRequest& out);
};

}  // namespace zova
