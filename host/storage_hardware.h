#pragma once
// The machine's storage hardware and its drivers.
//
// ATA: every hard disk of the machine, then every --cdrom image (as an
// ATAPI CD-ROM drive), takes the next device position in the order primary
// master, primary slave, secondary master, secondary slave of one IDE
// controller after the other. The first controller runs in legacy mode
// (1F0h/3F6h, 170h/376h); further ones, for a fifth unit and beyond, run in
// PCI native mode at the ports their BARs give. Each controller is a PCI
// function (bus 0, device 1 upward, function 0) with its bus-master
// registers at BAR4; without ATA units there is no controller. At most 31
// controllers (124 units) exist; units beyond them have no ATA position.
//
// MSCDEX serves the --cdrom images as the drive letters after the machine's
// last DOS drive, and the ASPI manager serves the --scsi disks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ata_device.h"
#include "host/dos_services.h"
#include "host/emulated_disk.h"
#include "host/ide_controller.h"
#include "host/machine_options.h"
#include "host/pci_config.h"
#include "host/real_mode_regs.h"
#include "host/scsi_target.h"

namespace zova {

class AspiManager;
class Machine;
class Mscdex;

constexpr size_t kMaxIdeControllers = 31;
constexpr size_t kUnitsPerController = 4;

// Drive numbers (0 = A:) of the --cdrom images, in order, after the last
// drive DOS maps; -1 for an image past Z:.
std::vector<int> CdromDriveNumbers(const MachineOptions& options);
// What DOS needs to know of these drivers: the "SCSIMGR$" device whose IOCTL
// read gives the ASPI entry point (with --scsi disks), and the CD letters as
// drives of a redirector.
void AddStorageDrivers(const MachineOptions& options, DosConfig& config);
// The hard disk (index into the machine's disks) at an ATA command block
// and device position, or -1.
int AtaDiskIndexAt(uint16_t commandBase, uint8_t device);

class StorageHardware {
 public:
  explicit StorageHardware(Machine& machine);
  ~StorageHardware();
  StorageHardware(const StorageHardware&) = delete;
  StorageHardware& operator=(const StorageHardware&) = delete;

  // Opens the CD images and SCSI disks, places every unit, maps the ports
  // and hooks int 2Fh for MSCDEX. False with a message when an image or a
  // SMART file cannot be used.
  bool attach(std::string& error);
  // The CD images and SCSI disks it opened.
  std::vector<const EmulatedDisk*> images() const;
  // The medium of the SCSI disk the ASPI manager serves at an address, or
  // null (a CD, or no unit there).
  EmulatedDisk* scsiUnitMedium(uint8_t adapter, uint8_t target, uint8_t lun) const;

 private:
  bool openImages(std::string& error);
  bool placeAtaUnits(std::string& error);
  void installMscdex();
  void installAspi();

  Machine& machine_;
  PciConfigSpace pci_;
  std::vector<std::unique_ptr<EmulatedDisk>> cdImages_;
  std::vector<std::unique_ptr<EmulatedDisk>> scsiDisks_;
  std::vector<std::unique_ptr<ScsiTarget>> targets_;
  std::vector<std::unique_ptr<AtaDevice>> ataUnits_;
  std::vector<std::unique_ptr<IdeController>> controllers_;
  std::unique_ptr<Mscdex> mscdex_;
  std::unique_ptr<AspiManager> aspi_;
};

}  // namespace zova
