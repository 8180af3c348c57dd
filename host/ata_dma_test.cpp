/*
 * Drives disk DMA the way a guest does, through port writes to the bus master and the ATA
 * registers, and checks guest memory, the image file and both status registers. A test writes a
 * region table into low memory, starts the engine on it, then issues the command. The engine's
 * active bit stays set when a table has room left over and drops when the table is used up, while
 * the interrupt bit follows the end of the command. The fixture gives each test a fresh writable
 * disk with faults and a read-only second disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/ata_registers.h"
#include "host/bus_master.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::AtaHost;
using storagetest::Disk;
using storagetest::kLegacyBusMaster;
using storagetest::kPrimary;
using storagetest::kPrimaryControl;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

constexpr uint8_t kReadyStatus = kAtaStatusDrdy | kAtaStatusDsc;
constexpr uint16_t kBmCommand = kLegacyBusMaster, kBmStatus = kLegacyBusMaster + 2, kBmTable = kLegacyBusMaster + 4;
constexpr uint32_t kTableAt = 0x21000;
constexpr uint8_t kDriveDma = kBmStatusDrive0Dma | kBmStatusDrive1Dma;  // both disks are set up for DMA

struct Region {
  uint32_t address;
  uint32_t bytes;  // 65536 is written as 0
};

void WriteTable(LowMemory& mem, uint32_t at, const std::vector<Region>& regions) {
  for (size_t i = 0; i < regions.size(); ++i) {
    mem.write32(at + 8 * uint32_t(i), regions[i].address);
    // The count field has 16 bits, so the cast turns 65536 (10000h) into 0, which the engine takes
    // as 64 KiB.
    mem.write16(at + 8 * uint32_t(i) + 4, uint16_t(regions[i].bytes));
    // Bit 15 of the last word marks the end of the table. Only the final entry gets it, otherwise
    // the engine would stop early or run on into stale entries.
    mem.write16(at + 8 * uint32_t(i) + 6, i + 1 == regions.size() ? 0x8000 : 0);
  }
}

// The program's order: direction, table, clear error and interrupt, start;
// the command follows.
void StartEngine(StorageMachine& m, uint32_t table, bool toMemory) {
  const uint8_t direction = toMemory ? kBmCommandToMemory : 0;
  // Writing the direction without the start bit also stops an engine left running by an earlier
  // step, so the later write is a fresh start from the top of the table.
  m.out8(kBmCommand, direction);
  m.out32(kBmTable, table);
  // The error and interrupt bits are cleared by writing 1 to them. The value read is written back
  // with them so that the drive DMA bits keep their setting.
  m.out8(kBmStatus, uint8_t(m.in8(kBmStatus) | kBmStatusError | kBmStatusInterrupt));
  m.out8(kBmCommand, direction | kBmCommandStart);
}

std::vector<uint8_t> Memory(StorageMachine& m, uint32_t at, size_t n) {
  std::vector<uint8_t> v(n);
  m.mem().read(at, v.data(), uint32_t(n));
  return v;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first, size_t n) {
  return std::vector<uint8_t>(v.begin() + first, v.begin() + first + n);
}

class AtaDmaTest : public ::testing::Test {
 protected:
  AtaDmaTest()
      : path_(PatternedDisk(files_, "disk.img", 512)),
        faults_(files_.writeText("disk.map", "200 1 unc\n300 1 slow=250\n")),
        image_(TempDiskFiles::ReadBack(path_)),
        m_(Options()),
        ata_(m_, kPrimary, kPrimaryControl) {}

  MachineOptions Options() {
    MachineOptions o;
    o.disks = {Disk(path_, true, faults_), Disk(PatternedDisk(files_, "ro.img", 64))};
    return o;
  }
  void readDma(uint32_t lba, uint8_t count, int device = 0) {
    ata_.load28(lba, count, device);
    ata_.command(kAtaCmdReadDma);
  }

  // The order of these members matters: the paths need the temporary files, the saved image and
  // the machine options need the paths, and the port helper needs the machine. The image is read
  // before the machine exists, so it holds the contents from before any write.
  TempDiskFiles files_;
  std::string path_, faults_;
  std::vector<uint8_t> image_;
  StorageMachine m_;
  AtaHost ata_;
};

TEST_F(AtaDmaTest, ReadsFollowThePrdTableAndReportTheEnd) {
  struct Case {
    const char* what;
    std::vector<Region> table;
    uint8_t sectors;
    uint8_t bmStatus;
    std::vector<std::pair<uint32_t, size_t>> landed;  // memory runs holding the data, in order
  } cases[] = {
      {"split at a 64 KiB boundary",
       {{0x2F000, 0x1000}, {0x30000, 0x1000}},
       16,
       kBmStatusInterrupt,
       {{0x2F000, 0x1000}, {0x30000, 0x1000}}},
      {"a 64 KiB region written as 0", {{0x40000, 0x10000}}, 128, kBmStatusInterrupt, {{0x40000, 0x10000}}},
      {"table longer than the transfer",
       {{0x50000, 0x4000}},
       4,
       kBmStatusActive | kBmStatusInterrupt,
       {{0x50000, 0x800}}},
      {"a region across 64 KiB wraps in its block",
       {{0x2F800, 0x1000}},
       8,
       kBmStatusInterrupt,
       {{0x2F800, 0x800}, {0x20000, 0x800}}},
  };
  // The active bit tells the cases apart. 16 sectors are 2000h bytes and fill two 1000h regions
  // exactly, so it is clear; 4 sectors are 800h bytes in a 4000h region, so it stays set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTable(m_.mem(), kTableAt, c.table);
    StartEngine(m_, kTableAt, true);
    readDma(10, c.sectors);
    EXPECT_EQ(m_.in8(kBmStatus), c.bmStatus | kDriveDma);
    EXPECT_EQ(ata_.status(), kReadyStatus);
    m_.out8(kBmCommand, kBmCommandToMemory);
    size_t from = 10 * 512;
    for (const auto& [at, n] : c.landed) {
      EXPECT_EQ(Memory(m_, at, n), Slice(image_, from, n)) << std::hex << at;
      from += n;
    }
  }
  // Without the wrap, 30000h would hold the data from offset 800h of this transfer. It still holds
  // what the first case put there, from offset 1000h.
  EXPECT_NE(Memory(m_, 0x30000, 16), Slice(image_, 10 * 512 + 0x800, 16)) << "the wrapped region left 30000h alone";
}

TEST_F(AtaDmaTest, ADeviceWithDataLeftWaitsForTheNextTable) {
  // 400h bytes take two of the four sectors, so the table ends while the device still has 400h
  // bytes to give.
  WriteTable(m_.mem(), kTableAt, {{0x60000, 0x400}});
  StartEngine(m_, kTableAt, true);
  readDma(20, 4);
  EXPECT_EQ(m_.in8(kBmStatus), kDriveDma) << "table used up, no interrupt yet";
  EXPECT_EQ(ata_.status(), kReadyStatus | kAtaStatusDrq);
  WriteTable(m_.mem(), kTableAt, {{0x61000, 0x1000}});
  // No new command is issued: the restarted engine picks up the pending transfer at the byte where
  // the first table ended.
  StartEngine(m_, kTableAt, true);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusActive | kBmStatusInterrupt | kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus);
  EXPECT_EQ(Memory(m_, 0x60000, 0x400), Slice(image_, 20 * 512, 0x400));
  EXPECT_EQ(Memory(m_, 0x61000, 0x400), Slice(image_, 20 * 512 + 0x400, 0x400));
}

TEST_F(AtaDmaTest, WritesTakeMemoryAlongTheTable) {
  std::vector<uint8_t> data(3 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 5);
  m_.mem().write(0x2FE00, data.data(), 0x200);
  m_.mem().write(0x30000, data.data() + 0x200, 0x400);
  // 200h + 400h bytes are exactly three sectors, so the engine goes idle as the command completes.
  WriteTable(m_.mem(), kTableAt, {{0x2FE00, 0x200}, {0x30000, 0x400}});
  StartEngine(m_, kTableAt, false);
  ata_.load48(40, 3);
  ata_.command(kAtaCmdWriteDmaExt);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusInterrupt | kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus);
  EXPECT_EQ(Slice(TempDiskFiles::ReadBack(path_), 40 * 512, data.size()), data);

  // The read-only disk refuses before the engine moves anything.
  StartEngine(m_, kTableAt, false);
  ata_.load28(0, 3, 1);
  ata_.command(kAtaCmdWriteDma);
  EXPECT_EQ(ata_.status(), kReadyStatus | kAtaStatusErr);
  EXPECT_EQ(ata_.error(), kAtaErrorWriteProtected);
  // The active bit remains because the table was never consumed, and the interrupt comes from the
  // command ending with an error.
  EXPECT_EQ(m_.in8(kBmStatus) & (kBmStatusActive | kBmStatusInterrupt), kBmStatusActive | kBmStatusInterrupt);
}

TEST_F(AtaDmaTest, AnUnreadableSectorEndsTheTransferWithUnc) {
  WriteTable(m_.mem(), kTableAt, {{0x70000, 0x2000}});
  StartEngine(m_, kTableAt, true);
  // Sectors 195 to 204 are asked for and 200 is the bad one, so five sectors arrive and the LBA
  // register names 200.
  readDma(195, 10);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusActive | kBmStatusInterrupt | kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus | kAtaStatusErr);
  EXPECT_EQ(ata_.error(), kAtaErrorUnc);
  EXPECT_EQ(ata_.reg(kAtaLbaLowRegister), 200);
  EXPECT_EQ(Memory(m_, 0x70000, 5 * 512), Slice(image_, 195 * 512, 5 * 512)) << "the sectors before it arrived";
}

TEST_F(AtaDmaTest, SlowSectorsHoldTheTransferUntilTheirTimeHasPassed) {
  WriteTable(m_.mem(), kTableAt, {{0x70000, 0x1000}});
  StartEngine(m_, kTableAt, true);
  // The run 298 to 301 contains the slow sector 300, which holds back the whole run for its 250
  // ms.
  readDma(298, 4);
  EXPECT_EQ(ata_.status(), kAtaStatusBsy);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusActive | kDriveDma);
  m_.clock().advanceMs(250);
  // The bus master is read before the ATA status, so the completion has to show here without the
  // guest touching the device's registers first.
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusActive | kBmStatusInterrupt | kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus);
  EXPECT_EQ(Memory(m_, 0x70000, 4 * 512), Slice(image_, 298 * 512, 4 * 512));
}

TEST_F(AtaDmaTest, EngineRules) {
  // nIEN keeps the device's interrupt from the status.
  WriteTable(m_.mem(), kTableAt, {{0x70000, 0x1000}});
  ata_.control(kAtaControlNien);
  StartEngine(m_, kTableAt, true);
  // Eight sectors fill the 1000h region exactly, so the active bit is clear too and only the drive
  // bits are left.
  readDma(0, 8);
  EXPECT_EQ(m_.in8(kBmStatus), kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus);
  ata_.control(0);

  // A table outside memory stops the engine with the error bit.
  StartEngine(m_, 0x200000, true);
  readDma(0, 1);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusError | kDriveDma);
  EXPECT_EQ(ata_.status(), kReadyStatus | kAtaStatusDrq) << "the device still holds its data";

  // The wrong direction moves nothing; the device keeps waiting.
  std::vector<uint8_t> marker(512, 0xEE);
  m_.mem().write(0x70000, marker.data(), 512);
  // The engine is set to read from memory while the device offers data for it, so neither side can
  // proceed and the marker bytes must survive.
  StartEngine(m_, kTableAt, false);
  readDma(1, 1);
  EXPECT_EQ(m_.in8(kBmStatus), kBmStatusActive | kDriveDma);
  EXPECT_EQ(Memory(m_, 0x70000, 512), marker);

  // Started after the command, the engine still gets the data.
  m_.out8(kBmCommand, 0);
  readDma(2, 1);
  EXPECT_EQ(ata_.status(), kReadyStatus | kAtaStatusDrq);
  StartEngine(m_, kTableAt, true);
  EXPECT_EQ(ata_.status(), kReadyStatus);
  // Memory holds sector 2 and not sector 1, so the new command replaced the read that was left
  // waiting.
  EXPECT_EQ(Memory(m_, 0x70000, 512), Slice(image_, 2 * 512, 512));
}

}  // namespace
}  // namespace zova
