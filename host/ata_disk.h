#pragma once
// An ATA hard disk over an emulated disk: IDENTIFY DEVICE, READ/WRITE
// SECTORS (EXT) by PIO, READ/WRITE DMA (EXT) through the bus master, and
// SMART READ DATA / READ THRESHOLDS. Every other command is aborted.
//
// The disk's faults come back as ATA reports them: UNC (40h) for a sector
// that cannot be read, IDNF (10h) for one that is not found or lies past the
// end (the whole range is checked before any data moves; 28-bit commands
// reach sectors below 0FFFFFFFh only), with the LBA registers naming the
// failing sector. A write to a disk attached read-only ends at once, before
// any data, with error bit 40h, which ATA defines as write protected for
// write commands; a write the host refuses sets DF with ABRT. A 28-bit
// command whose device register has the LBA bit clear addresses by
// cylinder, head and sector in the IDENTIFY geometry.
#include <cstdint>
#include <vector>

#include "host/ata_device.h"
#include "host/ata_identify.h"
#include "host/emulated_disk.h"
#include "host/smart_data.h"

namespace zova {

class AtaDisk final : public AtaDevice {
 public:
  AtaDisk(const HostClock& clock, EmulatedDisk& disk, const SmartAttributes& smart, bool dmaCapable);

  void serviceDma(BusMaster& bm) override;

 private:
  struct Transfer {
    bool ext = false;   // 48-bit command
    bool chs = false;   // addressed by cylinder, head and sector
    uint64_t next = 0;  // first sector not yet read or written
    uint32_t left = 0;  // sectors not yet read or written
    std::vector<uint8_t> chunk;
    size_t handed = 0;  // bytes of the chunk passed on (reads) or filled (writes)
    DiskError error = DiskError::kNone;
    uint64_t errorLba = 0;
  };

  void execute(uint8_t code) override;
  void reset() override;

  void smart();
  // Decodes the address and count; false after failing the command.
  bool beginTransfer(bool ext, bool write);
  // The sector that cylinder, head and sector in the registers name; false
  // when the geometry has no such sector.
  bool chsAddress(uint64_t& lba) const;
  // Reads the next run of sectors into the chunk; the slow sectors' wait in ms.
  uint32_t fetch();
  void pioReadStep();
  void pioWriteStep();
  void dmaRead(BusMaster& bm);
  void dmaWrite(BusMaster& bm);
  void failTransfer();
  void reportAddress(uint64_t lba);

  EmulatedDisk& disk_;
  const uint32_t sectorSize_;
  const AtaChs chs_;
  const IdentifyData identify_;
  const SmartSector smartData_;
  const SmartSector smartThresholds_;
  bool dmaCapable_;
  Transfer x_;
};

}  // namespace zova
