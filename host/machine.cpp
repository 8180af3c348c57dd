/*
 * Builds the emulated PC and answers the program's calls to it. The constructor fills low memory,
 * puts C++ services behind the real-mode interrupts and then makes itself the current machine.
 * attachDisks is a separate later step that brings in the disks and creates the storage hardware.
 * The free functions at the end reach the machine through Machine::Current() and give a failure or
 * an empty result when there is none.
 */
#include "host/machine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/bios_data.h"
#include "host/block_move.h"
#include "host/clock_hardware.h"
#include "host/dos_absolute.h"
#include "host/emulated_disk.h"
#include "host/console_hardware.h"
#include "host/machine_layout.h"
#include "host/storage_hardware.h"

namespace zova {

namespace {

Machine* g_current = nullptr;

// Machine keeps its clock by reference, so the default one needs static storage.
const SteadyHostClock kSteadyClock;
constexpr const char* kHostShell = "/bin/sh";
// The tick count and the midnight flag behind it.
constexpr uint32_t kTickFieldBytes = kBdaMidnightFlag + 1 - kBdaTickCount;
// The smallest move out of the first megabyte that streams past the cache:
// half the default disk transfer.
constexpr size_t kStreamMoveMin = 16384;
constexpr uint8_t kDiskVector = 0x13;
constexpr uint8_t kDosVector = 0x21;
// A function number in AH of int 21h (set interrupt vector), not a vector like the two above.
constexpr uint8_t kDosSetVector = 0x25;

// The host path of the running program, for argv[0] and the environment.
std::string HostProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string HostWorkingFolder() {
  std::error_code ec;
  // Links are resolved because the drive lookup compares this path by prefix with the --drive
  // folders, which are canonical too.
  const std::filesystem::path cwd = std::filesystem::canonical(std::filesystem::current_path(ec), ec);
  return ec ? std::string() : cwd.string();
}

// The ranges are half-open: 4 bytes at 10 and a range at 14 do not overlap, since 14 < 10 + 4 is
// false.
bool Overlaps(uint32_t a, size_t n, uint32_t b, size_t m) { return a < b + m && b < a + n; }

}  // namespace

Machine::Machine(MachineOptions options) : Machine(std::move(options), kSteadyClock, LocalTimeOfDayNs()) {}

// Members initialise in the order the class declares them. dosConfig() reads options_ while dos_
// is being built, so options_ must stay declared above dos_. previous_ picks up the old current
// machine before the body replaces it.
Machine::Machine(MachineOptions options, const HostClock& clock, uint64_t timeOfDayNs)
    : options_(std::move(options)),
      clock_(clock),
      ticks_(clock_, timeOfDayNs),
      realMode_(mem_),
      dpmi_(mem_, realMode_),
      wallStartNs_(WallClockNs()),
      clockStartNs_(clock_.nowNs()),
      dos_(mem_, dosConfig()),
      previous_(g_current) {
  InitInterruptVectors(mem_);
  InitBiosDataArea(mem_);
  buildProgramStartup();
  realMode_.setInterruptService(kDiskVector, [this](RealModeRegs& r) { BiosDiskService(disks_, mem_, r); });
  realMode_.setInterruptService(kAbsoluteReadVector, [this](RealModeRegs& r) { dos_.int25(r); });
  realMode_.setInterruptService(kAbsoluteWriteVector, [this](RealModeRegs& r) { dos_.int26(r); });
  ServeAbsoluteDiskStubs(realMode_);
  // AH and AL are copied first because int21 may change the registers it is given. The console
  // hears of a new vector after DOS has handled the call. console_ is still null here, so function
  // 25h must not be served until it is made below.
  realMode_.setInterruptService(kDosVector, [this](RealModeRegs& r) {
    const uint8_t function = r.ah(), vector = r.al();
    dos_.int21(r);
    if (function == kDosSetVector) console_->vectorChanged(vector);
  });
  clockHardware_ = std::make_unique<ClockHardware>(*this);
  console_ = std::make_unique<ConsoleHardware>(*this);
  refreshBiosTicks();
  g_current = this;
}

Machine::~Machine() {
  if (g_current == this) g_current = previous_;
}

Machine* Machine::Current() { return g_current; }

bool Machine::attachDisks(std::string& error) {
  if (options_.disks.empty()) {
    if (options_.hostBlockDevices) disks_.addHostBlockDevices();
  } else {
    for (const DiskSpec& spec : options_.disks)
      if (!disks_.add(spec, error)) return false;
  }
  // Drives on sectors name a disk by its index, so this check needs the complete set.
  if (!CheckAbsoluteDrives(options_.absoluteDrives, disks_, error)) return false;
  storage_ = std::make_unique<StorageHardware>(*this);
  return storage_->attach(error) && guardReadOnlyFiles(error);
}

EmulatedDisk* Machine::scsiUnitMedium(uint8_t adapter, uint8_t target, uint8_t lun) const {
  return storage_ ? storage_->scsiUnitMedium(adapter, target, lun) : nullptr;
}

bool Machine::guardReadOnlyFiles(std::string& error) {
  std::vector<const EmulatedDisk*> attached = storage_->images();
  for (size_t i = 0; i < disks_.size(); ++i) attached.push_back(&disks_[i]);
  // Two passes, because the read-only attachment may come after the writable one: with a.img,rw
  // and then a.img, a single pass would accept the first before it knew of the second.
  for (const EmulatedDisk* disk : attached)
    if (!disk->writable()) readOnlyFiles_.add(disk->identity());
  for (const EmulatedDisk* disk : attached) {
    if (disk->writable() && readOnlyFiles_.contains(disk->identity())) {
      error = disk->path() + " is attached both read-only and with rw; attach it once";
      return false;
    }
  }
  return true;
}

DosConfig Machine::dosConfig() {
  DosConfig config = DosConfigFor(options_, HostWorkingFolder());
  config.disks = &disks_;
  config.readOnlyFiles = &readOnlyFiles_;
  config.shell = kHostShell;
  AddStorageDrivers(options_, config);
  // DOS time is the wall time at start plus what clock_ has counted since: with a start of 1000
  // and the clock then at 40, a clock of 65 gives 1025. An injected clock therefore moves DOS time
  // too.
  config.wallClockNs = [this] { return wallStartNs_ + int64_t(clock_.nowNs() - clockStartNs_); };
  return config;
}

// argv_ and envp_ hold pointers into argvStrings_ and environment_.entries, so those strings must
// not change once the pointers are taken.
void Machine::buildProgramStartup() {
  const char* hostPath = std::getenv("PATH");
  const std::string program = HostProgramPath();
  // The limit is 0x100 * 16 = 4096 bytes, the room between the environment segment 0060h and the
  // PSP at 0160h.
  environment_ = MakeDosEnvironment(options_.drives, kHostShell, hostPath ? hostPath : "", program,
                                    size_t(kEnvironmentParagraphs) * 16);
  const std::vector<uint8_t> block = EnvironmentBlock(environment_);
  mem_.write(LinearOf(kEnvironmentSegment, 0), block.data(), uint32_t(block.size()));
  WritePsp(mem_, kPspSegment, kEnvironmentSegment, options_.programArgs);

  argvStrings_ = options_.programArgs;
  if (argvStrings_.empty()) argvStrings_.emplace_back();
  argvStrings_[0] = environment_.programPath;
  for (const std::string& a : argvStrings_) argv_.push_back(a.c_str());
  argv_.push_back(nullptr);
  for (const std::string& e : environment_.entries) envp_.push_back(e.c_str());
  envp_.push_back(nullptr);
}

StartupInfo Machine::startupInfo() const {
  StartupInfo info;
  info.dataSelector = dpmi_.descriptors().dataSelector();
  info.codeSelector = dpmi_.descriptors().codeSelector();
  info.transferBufferLinear = LinearOf(kTransferBufferSegment, 0);
  info.transferBufferSize = kTransferBufferSize;
  info.pspSegment = kPspSegment;
  info.argc = int(argvStrings_.size());
  info.argv = argv_.data();
  info.envp = envp_.data();
  return info;
}

uint32_t Machine::refreshBiosTicks() {
  const BiosTickReading now = ticks_.read();
  mem_.write32(kBdaTickCount, now.ticks);
  if (now.midnightPassed) mem_.write8(kBdaMidnightFlag, 1);
  // Long work reads the clock: the screen shows its progress meanwhile.
  if (console_) console_->clockRead();
  return now.ticks;
}

bool Machine::selectorMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset,
                           size_t n, MoveReader reader) {
  // An empty move succeeds without a look at either selector.
  if (n == 0) return true;
  DescriptorTable& table = dpmi_.descriptors();
  const std::optional<uint32_t> srcLinear = table.linearOf(srcSelector, srcOffset, n);
  // A program that reads the tick field straight from memory gets the current count, because the
  // field is updated before the copy.
  if (srcLinear && Overlaps(*srcLinear, n, kBdaTickCount, kTickFieldBytes)) refreshBiosTicks();
  const uint8_t* src = table.resolve(mem_, srcSelector, srcOffset, n);
  uint8_t* dst = table.resolve(mem_, dstSelector, dstOffset, n);
  if (!src || !dst) return false;
  // Large moves out of the first megabyte carry a disk's or a file's data.
  const bool toProgram = !table.linearOf(dstSelector, dstOffset, n);
  // 32768 bytes from low memory to the program stream when the reader is kOtherThreads; 8192 bytes
  // go through BlockMove whatever the reader.
  if (srcLinear && toProgram && n >= kStreamMoveMin && reader == MoveReader::kOtherThreads) StreamMove(dst, src, n);
  else BlockMove(dst, src, n);
  return true;
}

void DpmiInt31(DpmiRegs& r) {
  if (Machine* m = Machine::Current()) {
    m->int31(r);
    return;
  }
  r.carry = true;
  r.setAx(kDpmiErrUnsupported);
}

bool SelectorMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset, size_t n,
                  MoveReader reader) {
  Machine* m = Machine::Current();
  return m && m->selectorMove(srcSelector, srcOffset, dstSelector, dstOffset, n, reader);
}

StartupInfo ProgramStartupInfo() {
  const Machine* m = Machine::Current();
  return m ? m->startupInfo() : StartupInfo{};
}

}  // namespace zova
