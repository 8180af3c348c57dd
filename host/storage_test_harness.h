#pragma once
// Test harness for the storage hardware: a headless machine on a manual
// clock with the disks, CD images and SCSI disks a test gives it, reached
// through its ports and through real-mode calls made as the program makes
// them (DPMI 0300h/0301h with the record in program memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/ata_registers.h"
#include "host/clock.h"
#include "host/emulated_disk_test_files.h"
#include "host/machine.h"
#include "host/test_temp_folder.h"

namespace zova::storagetest {

constexpr uint16_t kPrimary = 0x1F0, kPrimaryControl = 0x3F6;
constexpr uint16_t kSecondary = 0x170, kSecondaryControl = 0x376;
constexpr uint16_t kLegacyBusMaster = 0xC020;

// The ISO 9660 fixture made by xorriso, unpacked into the folder.
inline std::string FixtureIso(const TempDiskFiles& files) {
  const std::string path = files.dir() + "/fixture.iso";
  test::UnpackXz("local/hfsplus-hybrid-apm512.iso.xz", path);
  return path;
}

class StorageMachine {
 public:
  // C: is /tmp and no other drive is mapped, so the first CD drive is D:.
  // `beforeAttach` runs on the machine before its disks attach.
  explicit StorageMachine(MachineOptions options, std::function<void(Machine&)> beforeAttach = {})
      : machine_(Prepare(std::move(options)), clock_, 0) {
    if (beforeAttach) beforeAttach(machine_);
    std::string error;
    attached_ = machine_.attachDisks(error);
    EXPECT_TRUE(attached_) << error;
  }

  Machine& machine() { return machine_; }
  LowMemory& mem() { return machine_.memory(); }
  ManualClock& clock() { return clock_; }

  uint8_t in8(uint16_t port) { return uint8_t(machine_.ports().read(port, 1)); }
  uint16_t in16(uint16_t port) { return uint16_t(machine_.ports().read(port, 2)); }
  uint32_t in32(uint16_t port) { return machine_.ports().read(port, 4); }
  void out8(uint16_t port, uint8_t v) { machine_.ports().write(port, v, 1); }
  void out16(uint16_t port, uint16_t v) { machine_.ports().write(port, v, 2); }
  void out32(uint16_t port, uint32_t v) { machine_.ports().write(port, v, 4); }

  // INT vector through DPMI 0300h; false when the call was refused.
  bool interrupt(uint8_t vector, RealModeRegs& r) { return simulate(0x0300, vector, r, {}); }
  // A far call of segment:offset through DPMI 0301h with words on the stack.
  bool farCall(uint16_t segment, uint16_t offset, RealModeRegs& r, std::vector<uint16_t> stack) {
    r.cs = segment;
    r.ip = offset;
    return simulate(0x0301, 0, r, std::move(stack));
  }

 private:
  static MachineOptions Prepare(MachineOptions o) {
    o.headless = true;
    o.drives[2] = "/tmp";
    return o;
  }

  bool simulate(uint16_t function, uint8_t vector, RealModeRegs& r, std::vector<uint16_t> stack) {
    const StartupInfo info = machine_.startupInfo();
    DpmiRegs d;
    d.setAx(function);
    d.setBx(vector);
    d.setCx(uint16_t(stack.size()));
    d.es = info.dataSelector;
    d.edi = reinterpret_cast<uintptr_t>(&r);
    d.ss = info.dataSelector;
    d.esp = reinterpret_cast<uintptr_t>(stack.data());
    machine_.int31(d);
    return !d.carry;
  }

  ManualClock clock_;
  Machine machine_;
  bool attached_ = false;
};

// The task-file sequences of a host driver on one channel.
class AtaHost {
 public:
  AtaHost(PortBus& bus, uint16_t command, uint16_t control) : bus_(bus), cmd_(command), ctl_(control) {}
  AtaHost(StorageMachine& m, uint16_t command, uint16_t control) : AtaHost(m.machine().ports(), command, control) {}

  uint8_t status() { return in8(uint16_t(cmd_ + kAtaStatusRegister)); }
  uint8_t altStatus() { return in8(ctl_); }
  uint8_t reg(uint16_t offset) { return in8(uint16_t(cmd_ + offset)); }
  uint8_t error() { return reg(kAtaErrorRegister); }
  void setReg(uint16_t offset, uint8_t v) { bus_.write(uint16_t(cmd_ + offset), v, 1); }
  void control(uint8_t v) { bus_.write(ctl_, v, 1); }
  void select(int device) { setReg(kAtaDeviceRegister, device ? 0xF0 : 0xE0); }
  void load28(uint32_t lba, uint8_t count, int device = 0) {
    setReg(kAtaCountRegister, count);
    setReg(kAtaLbaLowRegister, uint8_t(lba));
    setReg(kAtaLbaMidRegister, uint8_t(lba >> 8));
    setReg(kAtaLbaHighRegister, uint8_t(lba >> 16));
    setReg(kAtaDeviceRegister, uint8_t((device ? 0xF0 : 0xE0) | ((lba >> 24) & 0x0F)));
  }
  void load48(uint64_t lba, uint16_t count, int device = 0) {
    setReg(kAtaDeviceRegister, device ? 0xF0 : 0xE0);
    for (int half = 1; half >= 0; --half) {
      setReg(kAtaCountRegister, uint8_t(count >> (8 * half)));
      setReg(kAtaLbaLowRegister, uint8_t(lba >> (24 * half)));
      setReg(kAtaLbaMidRegister, uint8_t(lba >> (24 * half + 8)));
      setReg(kAtaLbaHighRegister, uint8_t(lba >> (24 * half + 16)));
    }
  }
  void command(uint8_t c) { setReg(kAtaStatusRegister, c); }
  std::vector<uint8_t> readBlock(size_t bytes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes; i += 2) {
      const uint16_t w = uint16_t(bus_.read(cmd_, 2));
      out.push_back(uint8_t(w));
      out.push_back(uint8_t(w >> 8));
    }
    return out;
  }
  void writeBlock(const uint8_t* data, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 2) bus_.write(cmd_, uint16_t(data[i] | data[i + 1] << 8), 2);
  }
  // A PACKET command with this byte count limit: the data of every DRQ
  // block, the byte count of each, and the status, error and interrupt
  // reason at the end.
  struct PacketResult {
    std::vector<uint8_t> data;
    std::vector<uint16_t> blockBytes;
    uint8_t status = 0, error = 0, reason = 0;
  };
  PacketResult packet(int device, std::vector<uint8_t> cdb, uint16_t limit) {
    cdb.resize(12, 0);
    select(device);
    setReg(kAtaFeaturesRegister, 0);
    setReg(kAtaCountRegister, 0);
    setReg(kAtaLbaLowRegister, 0);
    setReg(kAtaLbaMidRegister, uint8_t(limit));
    setReg(kAtaLbaHighRegister, uint8_t(limit >> 8));
    command(kAtaCmdPacket);
    PacketResult r;
    if ((status() & kAtaStatusDrq) && reg(kAtaCountRegister) == kAtapiReasonCommand) {
      writeBlock(cdb.data(), cdb.size());
      while (status() & kAtaStatusDrq) {
        const uint16_t n = uint16_t(reg(kAtaLbaMidRegister) | reg(kAtaLbaHighRegister) << 8);
        r.blockBytes.push_back(n);
        std::vector<uint8_t> block = readBlock(n + (n & 1u));
        r.data.insert(r.data.end(), block.begin(), block.begin() + n);
      }
    }
    r.status = status();
    r.error = error();
    r.reason = reg(kAtaCountRegister);
    return r;
  }

  // Reads DRQ blocks of `bytes` while the device offers them, at most `blocks`.
  std::vector<uint8_t> pioIn(size_t blocks, size_t bytes) {
    std::vector<uint8_t> out;
    for (size_t b = 0; b < blocks && (status() & kAtaStatusDrq); ++b) {
      const std::vector<uint8_t> block = readBlock(bytes);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }

 private:
  uint8_t in8(uint16_t port) { return uint8_t(bus_.read(port, 1)); }

  PortBus& bus_;
  uint16_t cmd_, ctl_;
};

// A disk image of `sectors` patterned sectors.
inline std::string PatternedDisk(const TempDiskFiles& files, const std::string& name, size_t sectors,
                                 size_t sectorSize = 512) {
  return files.write(name, TempDiskFiles::Pattern(sectors * sectorSize));
}

inline DiskSpec Disk(const std::string& path, bool writable = false, const std::string& faults = "",
                     uint32_t sectorSize = 512) {
  DiskSpec spec;
  spec.path = path;
  spec.writable = writable;
  spec.faultFile = faults;
  spec.sectorSize = sectorSize;
  spec.sectorSizeGiven = sectorSize != 512;
  return spec;
}

}  // namespace zova::storagetest
