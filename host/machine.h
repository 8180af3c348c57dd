#pragma once
// The emulated PC: low memory with the BIOS data area, the DPMI host, the
// real-mode services and the disks. One is made at start; tests make their
// own. The newest machine alive is the current one, which the program-side
// calls of host/dpmi.h act on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/cpu_interrupts.h"
#include "host/disk_set.h"
#include "host/dpmi.h"
#include "host/dos_services.h"
#include "host/dpmi_host.h"
#include "host/file_identity.h"
#include "host/io_ports.h"
#include "host/low_memory.h"
#include "host/machine_environment.h"
#include "host/machine_options.h"
#include "host/real_mode_dispatch.h"

namespace zova {

class ClockHardware;
class ConsoleHardware;
class StorageHardware;

class Machine {
 public:
  // Runs on the host's steady clock, its tick count starting at the local
  // time of day.
  explicit Machine(MachineOptions options);
  Machine(MachineOptions options, const HostClock& clock, uint64_t timeOfDayNs);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The newest machine still alive, or null.
  static Machine* Current();

  // The disks of --disk, or without any the host's readable block devices,
  // read-only. False with a message when a --disk cannot be used or a
  // --drive does not lie inside its disk. The disks, the --cdrom images and
  // the --scsi disks then go on the storage hardware (host/storage_hardware.h).
  // A file attached read-only (the same one by any name) may not be
  // attached writable besides.
  bool attachDisks(std::string& error);

  void int31(DpmiRegs& r) { dpmi_.call(r); }
  // int 21h issued in protected mode (host/dos_extender.cpp).
  void int21Protected(DpmiRegs& r);
  bool selectorMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset, size_t n,
                    MoveReader reader = MoveReader::kOtherThreads);
  StartupInfo startupInfo() const;

  // Real-mode code served by C++ (see RealModeDispatcher).
  void setInterruptService(uint8_t vector, InterruptService fn) { realMode_.setInterruptService(vector, std::move(fn)); }
  void setRealModeEntry(uint16_t segment, uint16_t offset, RealModeProcedure fn) {
    realMode_.setEntry(segment, offset, std::move(fn));
  }
  const RealModeCallback* realModeCallback(uint16_t segment, uint16_t offset) const {
    return dpmi_.callbackAt(segment, offset);
  }
  ProtectedModeVector protectedModeVector(uint8_t vector) const { return dpmi_.protectedModeVector(vector); }

  // Low memory as the services see it. The BIOS tick count in it is brought
  // up to date by refreshBiosTicks (and by every program read of it).
  LowMemory& memory() { return mem_; }
  uint32_t refreshBiosTicks();
  const HostClock& clock() const { return clock_; }
  const MachineOptions& options() const { return options_; }
  DiskSet& disks() { return disks_; }
  // The medium of the --scsi disk at an ASPI address, or null.
  EmulatedDisk* scsiUnitMedium(uint8_t adapter, uint8_t target, uint8_t lun) const;
  // Every image and device attached without rw.
  const ReadOnlyFiles& readOnlyFiles() const { return readOnlyFiles_; }
  PortBus& ports() { return ports_; }
  InterruptFlag& interruptFlag() { return interruptFlag_; }
  const InterruptFlag& interruptFlag() const { return interruptFlag_; }
  // The screen, keyboard and mouse; the terminal opens when the program
  // first uses one of them (never with --headless).
  ConsoleHardware& console() { return *console_; }
  DosServices& dos() { return dos_; }

 private:
  void buildProgramStartup();
  bool guardReadOnlyFiles(std::string& error);
  DosConfig dosConfig();

  MachineOptions options_;
  const HostClock& clock_;
  BiosTickCounter ticks_;
  LowMemory mem_;
  RealModeDispatcher realMode_;
  DpmiHost dpmi_;
  DiskSet disks_;
  ReadOnlyFiles readOnlyFiles_;  // of every attached image and device, for DOS's opens
  PortBus ports_;
  // Wall-clock time at start, which DOS's date and time run on from there.
  int64_t wallStartNs_;
  uint64_t clockStartNs_;
  DosServices dos_;
  DosEnvironment environment_;
  std::vector<std::string> argvStrings_;
  std::vector<const char*> argv_;
  std::vector<const char*> envp_;
  InterruptFlag interruptFlag_;
  std::unique_ptr<ClockHardware> clockHardware_;  // CMOS clock and int 1Ah
  std::unique_ptr<StorageHardware> storage_;      // ATA, PCI, MSCDEX, ASPI: made by attachDisks
  std::unique_ptr<ConsoleHardware> console_;  // last: it uses everything above
  Machine* previous_;
};

}  // namespace zova
