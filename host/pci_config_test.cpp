/*
 * Checks configuration space through the ports, as a program would see it. ConfigRead performs one
 * address and data cycle, Scan builds the list of functions from it, and the tests compare that
 * list and single registers with what a StorageMachine built from a few disk images provides.
 */
#include "host/pci_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/io_ports.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::Disk;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

uint32_t ConfigRead(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg) {
  PortOut32(kPciAddressPort,
            kPciEnable | uint32_t(bus) << 16 | uint32_t(device) << 11 | uint32_t(function) << 8 | (reg & 0xFCu));
  const uint32_t value = PortIn32(kPciDataPort);
  // Leaves the enable bit clear, so a later data read without a new address gives all ones.
  PortOut32(kPciAddressPort, 0);
  return value;
}

struct Found {
  uint8_t bus, device, function;
  std::vector<uint32_t> header;  // 64 dwords
};

// The program's scan: every bus, device and function; functions 1-7 only
// behind a multi-function function 0.
std::vector<Found> Scan() {
  std::vector<Found> found;
  for (int bus = 0; bus < 256; ++bus) {
    for (int device = 0; device < 32; ++device) {
      for (int function = 0; function < 8; ++function) {
        // Vendor FFFFh means nothing answers; without function 0 the whole device is skipped,
        // while a gap among functions 1-7 is just passed over.
        if ((ConfigRead(uint8_t(bus), uint8_t(device), uint8_t(function), 0) & 0xFFFF) == 0xFFFF) {
          if (function == 0) break;
          continue;
        }
        Found f{uint8_t(bus), uint8_t(device), uint8_t(function), {}};
        for (uint8_t reg = 0; reg < 64; ++reg)
          f.header.push_back(ConfigRead(f.bus, f.device, f.function, uint8_t(reg * 4)));
        found.push_back(f);
        // The dword at 0Ch holds the header type in bits 16-23, whose bit 7 marks a multi-function
        // device.
        if (function == 0 && !(f.header[3] >> 16 & 0x80)) break;
      }
    }
  }
  return found;
}

TEST(PciConfigTest, ScanFindsOneIdeFunctionPerChannelPair) {
  TempDiskFiles files;
  MachineOptions o;
  // The first four disks fill one controller's two channels; the fifth and the CD need a second
  // controller, hence two functions.
  for (int i = 0; i < 5; ++i) o.disks.push_back(Disk(PatternedDisk(files, "d" + std::to_string(i) + ".img", 8)));
  o.cdroms = {PatternedDisk(files, "cd.iso", 4, 2048)};
  StorageMachine m(std::move(o));
  const std::vector<Found> found = Scan();
  ASSERT_EQ(found.size(), 2u);
  struct Want {
    uint8_t device;
    uint32_t classWord;  // class, subclass, prog-if, revision
    uint32_t bars[5];
  } want[] = {
      {1, 0x01018001, {0, 0, 0, 0, 0xC021}},
      {2, 0x01018501, {0xC041, 0xC049, 0xC051, 0xC059, 0xC061}},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Found& f = found[i];
    EXPECT_EQ(f.bus, 0);
    EXPECT_EQ(f.device, want[i].device);
    EXPECT_EQ(f.function, 0);
    EXPECT_EQ(f.header[0], 0x71118086u) << "vendor and device";
    EXPECT_EQ(f.header[2], want[i].classWord);
    EXPECT_EQ(f.header[3] >> 16 & 0x7F, 0u) << "header type 0";
    for (int b = 0; b < 5; ++b) EXPECT_EQ(f.header[4 + b], want[i].bars[b]) << "BAR" << b;
  }
  // The native controller's primary channel answers at its BARs: the fifth
  // disk is its master, the CD its slave.
  EXPECT_EQ(m.in8(0xC047), kAtaStatusDrdy | kAtaStatusDsc);
  // F0h has bit 4 set, which selects the slave; the alternate status then sits at C048h + 2 and
  // cylinder high at C040h + 5.
  m.out8(0xC046, 0xF0);
  EXPECT_EQ(m.in8(0xC04A), 0x00) << "alternate status of the reset-fresh CD drive";
  EXPECT_EQ(m.in8(0xC045), kAtapiSignatureHigh);
}

TEST(PciConfigTest, MechanismOneReadsOnlyWhatIsThere) {
  TempDiskFiles files;
  MachineOptions o;
  o.disks = {Disk(PatternedDisk(files, "d.img", 8))};
  StorageMachine m(std::move(o));
  EXPECT_EQ(ConfigRead(0, 0, 0, 0), 0xFFFFFFFFu) << "no host bridge is emulated";
  EXPECT_EQ(ConfigRead(0, 1, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ConfigRead(1, 1, 0, 0), 0xFFFFFFFFu);
  // Without the enable bit nothing is selected.
  m.out32(kPciAddressPort, 1u << 11);
  EXPECT_EQ(m.in32(kPciDataPort), 0xFFFFFFFFu);
  // Byte and word reads take their part of the dword; writes change nothing.
  m.out32(kPciAddressPort, kPciEnable | 1u << 11 | 0x08);
  // The dword here is 01018001h, so its second byte is 80h and its upper word 0101h.
  EXPECT_EQ(m.in8(kPciDataPort + 1), 0x80) << "programming interface";
  EXPECT_EQ(m.machine().ports().read(kPciDataPort + 2, 2), 0x0101u) << "class and subclass";
  m.out32(kPciAddressPort, kPciEnable | 1u << 11 | 0x20);
  // All ones is the usual probe for a BAR's size; the register must still read C021h afterwards.
  m.out32(kPciDataPort, 0xFFFFFFFF);
  EXPECT_EQ(m.in32(kPciDataPort), 0xC021u);
  EXPECT_EQ(m.in32(kPciAddressPort), kPciEnable | 1u << 11 | 0x20);
}

}  // namespace
}  // namespace zova
