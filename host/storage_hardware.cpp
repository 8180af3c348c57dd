/*
 * Builds the emulated IDE, CD-ROM and SCSI hardware of a machine from its options. attach opens
 * the images, places the ATA and ATAPI units on controllers, and then hooks the MSCDEX and ASPI
 * entries into real-mode memory. The objects refer to one another by reference or raw pointer
 * while the members of StorageHardware own them. Drive numbers and unit positions are computed by
 * shared helpers, so that the free functions here agree with what attach sets up.
 */
#include "host/storage_hardware.h"

#include <algorithm>

#include "host/aspi_manager.h"
#include "host/ata_disk.h"
#include "host/atapi_drive.h"
#include "host/bios_data.h"
#include "host/iso_image.h"
#include "host/machine.h"
#include "host/machine_layout.h"
#include "host/mscdex.h"
#include "host/scsi_cdrom.h"
#include "host/scsi_disk.h"
#include "host/smart_data.h"

namespace zova {

namespace {

constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kRetfOpcode = 0xCB;
constexpr const char* kAspiDeviceName = "SCSIMGR$";
constexpr uint8_t kFirstIdeDevice = 1;
// Native controllers' ports: 40h apart, the bus-master block at +20h.
constexpr uint16_t kNativePortBase = 0xC000;
constexpr uint16_t kPortsPerController = 0x40;
constexpr uint16_t kBusMasterInBlock = 0x20;

// Controller 0 keeps the default legacy ports and takes only a bus-master block, at C020h.
// Controller 1 has its base at C040h: primary C040h and C048h, secondary C050h and C058h, bus
// master C060h.
IdeControllerPorts PortsOfController(size_t k) {
  IdeControllerPorts p;
  const uint16_t base = uint16_t(kNativePortBase + k * kPortsPerController);
  p.busMaster = uint16_t(base + kBusMasterInBlock);
  if (k == 0) return p;  // legacy ports
  p.native = true;
  p.primaryCommand = base;
  p.primaryControlBlock = uint16_t(base + 0x08);
  p.secondaryCommand = uint16_t(base + 0x10);
  p.secondaryControlBlock = uint16_t(base + 0x18);
  return p;
}

}  // namespace

// Finds the disk at a command port and device number, or -1. It must follow the same unit order as
// placeAtaUnits. Only the machine's disks are searched, so a CD drive's position gives -1.
int AtaDiskIndexAt(uint16_t commandBase, uint8_t device) {
  Machine* machine = Machine::Current();
  if (!machine || device > 1) return -1;
  const size_t disks = std::min(machine->disks().size(), kMaxIdeControllers * kUnitsPerController);
  for (size_t p = 0; p < disks; ++p) {
    const IdeControllerPorts ports = PortsOfController(p / kUnitsPerController);
    // Units fill device 0 and 1 of the primary channel, then of the secondary: unit 3 is device 1
    // on the secondary.
    const bool secondary = p / 2 % 2;
    const uint16_t base = secondary ? ports.secondaryCommand : ports.primaryCommand;
    if (base == commandBase && p % 2 == device) return int(p);
  }
  return -1;
}

namespace {

// A far call of the real-mode code at `address`, as a handler chains to the
// one before it; code the machine does not know returns as an IRET would.
void CallRealMode(Machine& machine, uint32_t address, RealModeRegs& r) {
  // The call takes its target from cs:ip in the register block, so the caller's own values are
  // kept aside and put back; the other registers come back as the called code left them.
  const uint16_t cs = r.cs, ip = r.ip;
  r.cs = uint16_t(address >> 16);
  r.ip = uint16_t(address);
  DpmiRegs d;
  // DPMI function 0301h calls a real-mode procedure with a far return frame; CX = 0 copies no
  // stack words.
  d.setAx(0x0301);
  d.setCx(0);
  d.es = machine.startupInfo().dataSelector;
  d.edi = reinterpret_cast<uintptr_t>(&r);
  machine.int31(d);
  r.cs = cs;
  r.ip = ip;
}

}  // namespace

// Numbers the CD drives upwards from the highest drive in use: if that is 2, two discs get 3 and
// 4. A disc that would pass 25 gets -1 but keeps its place, so the result has the same indexes as
// options.cdroms.
std::vector<int> CdromDriveNumbers(const MachineOptions& options) {
  int last = -1;
  for (int d = 0; d < 26; ++d)
    if (options.drives[d] || options.absoluteDrives[d]) last = d;
  std::vector<int> numbers;
  for (size_t i = 0; i < options.cdroms.size(); ++i) {
    const int n = last + 1 + int(i);
    numbers.push_back(n < 26 ? n : -1);
  }
  return numbers;
}

// Marks each CD drive by its bit in the redirected set, and announces the ASPI device only when
// there are SCSI disks.
void AddStorageDrivers(const MachineOptions& options, DosConfig& config) {
  for (int d : CdromDriveNumbers(options))
    if (d >= 0) config.redirectedDrives |= 1u << d;
  if (options.scsi.empty()) return;
  // The IOCTL read gives the entry's far address: offset, then segment.
  config.devices.push_back(DosDeviceDriver{
      kAspiDeviceName,
      {uint8_t(kAspiEntryOffset), uint8_t(kAspiEntryOffset >> 8), uint8_t(kRomSegment), uint8_t(kRomSegment >> 8)}});
}

StorageHardware::StorageHardware(Machine& machine) : machine_(machine) {}

StorageHardware::~StorageHardware() = default;

// The images must be open before the units and services that refer to them are made. Both steps
// that can fail come before the first port is installed; on false, error says why.
bool StorageHardware::attach(std::string& error) {
  if (!openImages(error) || !placeAtaUnits(error)) return false;
  pci_.install(machine_.ports());
  installMscdex();
  installAspi();
  return true;
}

// The pointers stay owned by this object. The machine's own ATA disks are not in the list.
std::vector<const EmulatedDisk*> StorageHardware::images() const {
  std::vector<const EmulatedDisk*> all;
  for (const auto& disc : cdImages_) all.push_back(disc.get());
  for (const auto& disk : scsiDisks_) all.push_back(disk.get());
  return all;
}

// Null when no ASPI manager was installed or no unit answers at that address.
EmulatedDisk* StorageHardware::scsiUnitMedium(uint8_t adapter, uint8_t target, uint8_t lun) const {
  ScsiTarget* unit = aspi_ ? aspi_->targetAt(adapter, target, lun) : nullptr;
  return unit ? &unit->medium() : nullptr;
}

bool StorageHardware::openImages(std::string& error) {
  const MachineOptions& options = machine_.options();
  for (const std::string& path : options.cdroms) {
    std::unique_ptr<EmulatedDisk> disc = OpenCdImage(path, error);
    if (!disc) {
      error = "--cdrom " + path + ": " + error;
      return false;
    }
    cdImages_.push_back(std::move(disc));
  }
  if (options.scsi.size() > kAspiMaxTargets) {
    error = "the ASPI manager serves at most " + std::to_string(kAspiMaxTargets) + " SCSI disks";
    return false;
  }
  for (const ScsiSpec& scsi : options.scsi) {
    DiskSpec spec;
    spec.path = scsi.path;
    spec.writable = scsi.writable;
    spec.faultFile = scsi.faultFile;
    std::unique_ptr<EmulatedDisk> disk = EmulatedDisk::Open(spec, error);
    if (!disk) {
      error = "--scsi " + scsi.path + ": " + error;
      return false;
    }
    scsiDisks_.push_back(std::move(disk));
  }
  return true;
}

bool StorageHardware::placeAtaUnits(std::string& error) {
  const MachineOptions& options = machine_.options();
  DiskSet& disks = machine_.disks();
  for (size_t i = 0; i < disks.size(); ++i) {
    SmartAttributes smart = DefaultSmartAttributes();
    // The disk set may be longer than the option list; the extra disks keep the default
    // attributes.
    const std::string smartFile = i < options.disks.size() ? options.disks[i].smartFile : std::string();
    if (!smartFile.empty() && !LoadSmartAttributes(smartFile, smart, error)) return false;
    ataUnits_.push_back(std::make_unique<AtaDisk>(machine_.clock(), disks[i], smart, true));
  }
  // CD drives come after all disks, which the DMA test below and AtaDiskIndexAt depend on.
  for (std::unique_ptr<EmulatedDisk>& disc : cdImages_) {
    targets_.push_back(std::make_unique<ScsiCdrom>(*disc));
    ataUnits_.push_back(std::make_unique<AtapiDrive>(machine_.clock(), *targets_.back()));
  }
  // Units beyond the last controller's places exist but are attached to no channel.
  const size_t units = std::min(ataUnits_.size(), kMaxIdeControllers * kUnitsPerController);
  // Rounds up, so a last controller that is only partly filled is still created.
  for (size_t k = 0; k * kUnitsPerController < units; ++k) {
    const IdeControllerPorts ports = PortsOfController(k);
    controllers_.push_back(std::make_unique<IdeController>(machine_.memory(), ports));
    controllers_.back()->install(machine_.ports());
    pci_.addFunction(0, uint8_t(kFirstIdeDevice + k), 0, IdeControllerHeader(ports));
  }
  for (size_t p = 0; p < units; ++p) {
    AtaChannel& channel = controllers_[p / kUnitsPerController]->channel(int(p / 2 % 2));
    const bool dmaCapable = p < disks.size();  // the disks do DMA, the CD drives PIO only
    // The channel gets a plain pointer; ataUnits_ remains the owner.
    channel.attach(int(p % 2), ataUnits_[p].get(), dmaCapable);
  }
  return true;
}

void StorageHardware::installMscdex() {
  std::vector<CdDriveLetter> letters;
  const std::vector<int> numbers = CdromDriveNumbers(machine_.options());
  // A disc without a drive letter is left out here, though its ATAPI drive is still on the IDE
  // bus.
  for (size_t i = 0; i < cdImages_.size(); ++i)
    if (numbers[i] >= 0) letters.push_back({numbers[i], cdImages_[i].get()});
  if (letters.empty()) return;
  mscdex_ = std::make_unique<Mscdex>(machine_.memory(), std::move(letters));
  LowMemory& mem = machine_.memory();
  // Read before the vector is overwritten below; afterwards it would give our own entry and the
  // chain would loop.
  const uint32_t previous = ReadVector(mem, kMultiplexVector);
  mem.write8(LinearOf(kRomSegment, kMscdexEntryOffset), kIretOpcode);
  machine_.setRealModeEntry(kRomSegment, kMscdexEntryOffset,
                            [this, previous](RealModeRegs& r, std::span<const uint16_t>) {
                              // Calls that MSCDEX does not claim go on to the previous handler
                              // with the same register block.
                              if (!mscdex_->service(r)) CallRealMode(machine_, previous, r);
                            });
  WriteVector(mem, kMultiplexVector, kRomSegment, kMscdexEntryOffset);
}

void StorageHardware::installAspi() {
  if (scsiDisks_.empty()) return;
  std::vector<ScsiTarget*> targets;
  for (std::unique_ptr<EmulatedDisk>& disk : scsiDisks_) {
    // targets_ owns the units, and the manager gets plain pointers in the order of the SCSI
    // options.
    targets_.push_back(std::make_unique<ScsiDisk>(*disk));
    targets.push_back(targets_.back().get());
  }
  aspi_ = std::make_unique<AspiManager>(machine_.memory(), std::move(targets));
  // A far return, since programs reach this entry by a far call, unlike the interrupt entry above
  // that ends in IRET.
  machine_.memory().write8(LinearOf(kRomSegment, kAspiEntryOffset), kRetfOpcode);
  // The handler takes its arguments from the caller's stack and ignores the registers.
  machine_.setRealModeEntry(kRomSegment, kAspiEntryOffset,
                            [this](RealModeRegs&, std::span<const uint16_t> stack) { aspi_->entry(stack); });
}

}  // namespace zova
