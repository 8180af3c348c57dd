/*
 * Checks where each storage unit lands on the IDE ports and what attachDisks reports when an image
 * or a side file is unusable. The placement test goes through StorageMachine, which expects
 * attaching to succeed, and reads the ports with AtaHost. The two refusal tests build a Machine
 * directly, because they need attachDisks to return false with a message.
 */
#include "host/storage_hardware.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::AtaHost;
using storagetest::Disk;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

// The capacity a device reports, or 0 with the packet signature.
uint32_t Capacity(AtaHost& ata, int device) {
  ata.select(device);
  ata.command(kAtaCmdIdentify);
  const std::vector<uint8_t> id = ata.pioIn(1, 512);
  // An ATAPI drive answers IDENTIFY DEVICE without data and leaves its signature in the LBA
  // registers. An empty read with that signature gives 0; without it the result is 0xFFFFFFFF,
  // which matches no expected capacity.
  if (id.empty()) return ata.reg(kAtaLbaHighRegister) == kAtapiSignatureHigh ? 0 : 0xFFFFFFFF;
  // Words 60 and 61 of the IDENTIFY data hold the 28-bit sector count, low byte first: a 10-sector
  // disk has 10 in id[120] and zeros in the next three bytes.
  return uint32_t(id[120] | id[121] << 8 | id[122] << 16 | id[123] << 24);
}

TEST(StorageHardwareTest, UnitsFillMasterSlavePositionsControllerByController) {
  TempDiskFiles files;
  MachineOptions o;
  // Sizes of 10 to 14 sectors make each disk recognisable by its capacity alone, so two swapped
  // positions fail the test.
  for (size_t i = 0; i < 5; ++i)
    o.disks.push_back(Disk(PatternedDisk(files, "d" + std::to_string(i) + ".img", 10 + i)));
  o.cdroms = {PatternedDisk(files, "cd.iso", 4, 2048)};
  StorageMachine m(std::move(o));
  struct Position {
    uint16_t command, control;
    int device;
    uint32_t capacity;  // 0: the CD drive
  } positions[] = {
      {0x1F0, 0x3F6, 0, 10}, {0x1F0, 0x3F6, 1, 11},   {0x170, 0x376, 0, 12},
      {0x170, 0x376, 1, 13}, {0xC040, 0xC04A, 0, 14}, {0xC040, 0xC04A, 1, 0},
  };
  for (const Position& p : positions) {
    SCOPED_TRACE(std::to_string(p.command) + ":" + std::to_string(p.device));
    AtaHost ata(m, p.command, p.control);
    EXPECT_EQ(Capacity(ata, p.device), p.capacity);
  }
  // Six units leave the second controller's other channel without a device, and its status then
  // reads 0xFF.
  AtaHost emptySecondary(m, 0xC050, 0xC05A);
  EXPECT_EQ(emptySecondary.status(), 0xFF);
}

TEST(StorageHardwareTest, AttachSaysWhichImageOrFileCannotBeUsed) {
  TempDiskFiles files;
  const std::string disk = PatternedDisk(files, "d.img", 8);
  const std::string badSmart = files.writeText("bad.smart", "5 90\n");
  struct Case {
    const char* what;
    MachineOptions options;
    const char* says;
  } cases[3];
  cases[0] = {"missing CD image", {}, "--cdrom /nonexistent.iso"};
  cases[0].options.cdroms = {"/nonexistent.iso"};
  cases[1] = {"missing SCSI disk", {}, "--scsi /nonexistent.img"};
  cases[1].options.scsi = {{"/nonexistent.img", false, ""}};
  cases[2] = {"bad SMART file", {}, "line 1"};
  DiskSpec withSmart = Disk(disk);
  withSmart.smartFile = badSmart;
  cases[2].options.disks = {withSmart};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The CD and SCSI cases get a good hard disk, so the only bad path is the one the message must
    // name.
    if (c.options.disks.empty()) c.options.disks = {Disk(disk)};
    ManualClock clock;
    c.options.headless = true;
    Machine machine(c.options, clock, 0);
    std::string error;
    EXPECT_FALSE(machine.attachDisks(error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A FIFO named for any of the files the machine opens is refused at once:
// opening it as a disk or reading it as a map would wait for a writer that
// never comes. Each case runs in a child that an alarm ends if it waits.
TEST(StorageHardwareTest, AFifoNamedForADiskOrItsFilesIsRefusedAtOnce) {
  constexpr unsigned kPatienceSeconds = 20;
  TempDiskFiles files;
  const std::string disk = PatternedDisk(files, "d.img", 8);
  const std::string fifo = files.dir() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    MachineOptions options;
    const char* says;
  } cases[5];
  cases[0] = {"--disk", {}, "neither an image file nor a block device"};
  cases[0].options.disks = {Disk(fifo)};
  cases[1] = {"faults=", {}, "is not a readable text file"};
  cases[1].options.disks = {Disk(disk, false, fifo)};
  cases[2] = {"smart=", {}, "is not a readable text file"};
  cases[2].options.disks = {Disk(disk)};
  cases[2].options.disks[0].smartFile = fifo;
  cases[3] = {"--cdrom", {}, "neither an image file nor a block device"};
  cases[3].options.cdroms = {fifo};
  cases[4] = {"--scsi", {}, "neither an image file nor a block device"};
  cases[4].options.scsi = {{fifo, false, ""}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.options.disks.empty()) c.options.disks = {Disk(disk)};
    c.options.headless = true;
    // The child exits with 0 only when attachDisks refuses. A success exits with 1, and a hung
    // child dies of SIGALRM, which ExitedWithCode(0) rejects too. The message goes to stderr
    // because EXPECT_EXIT matches its pattern there.
    EXPECT_EXIT(
        {
          alarm(kPatienceSeconds);
          ManualClock clock;
          Machine machine(c.options, clock, 0);
          std::string error;
          const bool attached = machine.attachDisks(error);
          std::fputs(error.c_str(), stderr);
          std::_Exit(attached ? 1 : 0);
        },
        testing::ExitedWithCode(0), c.says);
  }
}

}  // namespace
}  // namespace zova
