/*
 * Tests the emulated ATA disk through its I/O ports, as a guest would use it: registers are
 * loaded, a command is written, and data moves in 512-byte blocks while the device asks for it.
 * Results are compared with the image file, read directly, and with the status, error and address
 * registers. Each test builds its own temporary files and machine, so faults and writes do not
 * carry over. Besides transfers, the tests cover identification, resets, absent devices, slow
 * sectors on the machine's clock, and SMART data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ata_registers.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::AtaHost;
using storagetest::Disk;
using storagetest::kPrimary;
using storagetest::kPrimaryControl;
using storagetest::kSecondary;
using storagetest::kSecondaryControl;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

constexpr uint8_t kReadyStatus = kAtaStatusDrdy | kAtaStatusDsc;
constexpr uint8_t kErrorStatus = kReadyStatus | kAtaStatusErr;

// The position in the list decides where a disk sits: the first two are devices 0 and 1 of the
// primary channel, the next two those of the secondary.
MachineOptions WithDisks(std::vector<DiskSpec> disks) {
  MachineOptions o;
  o.disks = std::move(disks);
  return o;
}

uint16_t Word(const std::vector<uint8_t>& id, size_t n) { return uint16_t(id[2 * n] | id[2 * n + 1] << 8); }

std::string Text(const std::vector<uint8_t>& id, size_t first, size_t words) {
  std::string s;
  for (size_t i = 0; i < words; ++i) {
    // The first character of each pair is in the word's high byte, which comes second in the
    // little-endian data, so the two bytes are read in swapped order.
    s += char(id[2 * (first + i) + 1]);
    s += char(id[2 * (first + i)]);
  }
  return s;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first, size_t n) {
  return std::vector<uint8_t>(v.begin() + first, v.begin() + first + n);
}

std::vector<uint8_t> Identify(AtaHost& ata, int device = 0) {
  ata.select(device);
  ata.command(kAtaCmdIdentify);
  // The result is shorter than 512 bytes when the device offers no data, which is why callers
  // check the size.
  return ata.pioIn(1, 512);
}

TEST(AtaDiskTest, IdentifyDescribesTheDisk) {
  TempDiskFiles files;
  const std::string small = PatternedDisk(files, "small.img", 20000);
  const std::string wide = files.sparse("wide.img", 4096ull * 300000);
  // This disk is about 156 GB, so it is created with sparse and not filled with a pattern.
  const std::string huge = files.sparse("huge.img", 512ull * 0x12345678);
  const std::string tiny = PatternedDisk(files, "tiny.img", 304);
  StorageMachine m(WithDisks({Disk(small), Disk(wide, false, "", 4096), Disk(huge), Disk(tiny)}));
  AtaHost primary(m, kPrimary, kPrimaryControl), secondary(m, kSecondary, kSecondaryControl);
  struct Case {
    const char* what;
    AtaHost* ata;
    int device;
    // Pairs of word number and expected value, listing only the words that matter to the case.
    // Values wider than a word come low word first: 12345678h is 5678h in word 100 and 1234h in
    // word 101.
    std::vector<std::pair<size_t, uint16_t>> words;
  } cases[] = {
      {"512-byte sectors",
       &primary,
       0,
       {{0, 0x0040},
        {1, 19},
        {3, 16},
        {6, 63},
        {49, 0x0300},
        {60, 20000},
        {61, 0},
        {82, 0x0001},
        {83, 0x4400},
        {85, 0x0001},
        {86, 0x0400},
        {100, 20000},
        {101, 0},
        {106, 0x4000}}},
      {"4096-byte sectors",
       &primary,
       1,
       {{60, 0x93E0}, {61, 0x0004}, {100, 0x93E0}, {101, 0x0004}, {106, 0x5000}, {117, 2048}, {118, 0}}},
      {"beyond 28 bits",
       &secondary,
       0,
       {{1, 16383}, {60, 0xFFFF}, {61, 0x0FFF}, {100, 0x5678}, {101, 0x1234}, {102, 0}, {103, 0}}},
      {"smaller than one cylinder: its CHS capacity stays within it",
       &secondary,
       1,
       {{1, 1}, {3, 4}, {6, 63}, {54, 1}, {55, 4}, {56, 63}, {57, 252}, {58, 0}, {60, 304}, {61, 0}}},
  };
  // The geometry follows from 16 x 63 = 1008 sectors per cylinder. 20000 sectors give 19
  // cylinders, the huge disk stops at 16383, and the 304-sector disk falls back to 1 x 4 x 63 =
  // 252 sectors.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> id = Identify(*c.ata, c.device);
    ASSERT_EQ(id.size(), 512u);
    for (const auto& [n, want] : c.words) EXPECT_EQ(Word(id, n), want) << "word " << n;
    EXPECT_EQ(Text(id, 27, 20), "ZOVA EMULATED DISK                      ");
    EXPECT_EQ(Text(id, 23, 4), "1.00    ");
    // Only the prefix is fixed, because the digits after it depend on the path of the temporary
    // file.
    EXPECT_EQ(Text(id, 10, 10).substr(0, 2), "ZV");
    uint8_t sum = 0;
    // All 512 bytes are added, the checksum byte included, so the 8-bit total must come out as 0.
    for (uint8_t b : id) sum = uint8_t(sum + b);
    EXPECT_EQ(id[510], 0xA5);
    EXPECT_EQ(sum, 0) << "integrity word";
    EXPECT_EQ(c.ata->status(), kReadyStatus);
  }
}

TEST(AtaDiskTest, PioReadsGiveTheImageBytesBlockByBlock) {
  TempDiskFiles files;
  const std::string path = PatternedDisk(files, "disk.img", 600);
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(path);
  StorageMachine m(WithDisks({Disk(path)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  struct Case {
    const char* what;
    bool ext;
    uint64_t lba;
    // The 28-bit count register has eight bits, so 256 can only be asked for as 0. The 48-bit form
    // has sixteen, and 257 fits directly.
    uint32_t count;  // as written; 0 is 256 (28-bit)
    size_t sectors;
  } cases[] = {
      {"one sector", false, 0, 1, 1},
      {"a run", false, 17, 5, 5},
      {"count 0 is 256", false, 300, 0, 256},
      {"48-bit", true, 590, 10, 10},
      {"48-bit count above 256", true, 1, 257, 257},
  };
  // The ranges stay inside the 600 sectors: 300 + 256 ends at 556, and 590 + 10 ends exactly at
  // the last sector.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ext) {
      ata.load48(c.lba, uint16_t(c.count));
      ata.command(kAtaCmdReadSectorsExt);
    } else {
      ata.load28(uint32_t(c.lba), uint8_t(c.count));
      ata.command(kAtaCmdReadSectors);
    }
    // One block more than expected is requested, so a device that offered data beyond the count
    // would make the result too long and fail the comparison.
    const std::vector<uint8_t> got = ata.pioIn(c.sectors + 1, 512);
    EXPECT_EQ(got, Slice(image, c.lba * 512, c.sectors * 512));
    EXPECT_EQ(ata.status(), kReadyStatus);
  }
}

TEST(AtaDiskTest, PioWritesLandOnAWritableDiskAndAreRefusedOnAReadOnlyOne) {
  TempDiskFiles files;
  const std::string rw = PatternedDisk(files, "rw.img", 64);
  const std::string ro = PatternedDisk(files, "ro.img", 64);
  const std::vector<uint8_t> before = TempDiskFiles::ReadBack(ro);
  StorageMachine m(WithDisks({Disk(rw, true), Disk(ro)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  std::vector<uint8_t> data(3 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);

  ata.load28(10, 3, 0);
  ata.command(kAtaCmdWriteSectors);
  for (int block = 0; block < 3; ++block) {
    // The device must ask for each block anew. An assertion stops the test here, since writing
    // without DRQ would make the later checks meaningless.
    ASSERT_EQ(ata.status(), kReadyStatus | kAtaStatusDrq) << block;
    ata.writeBlock(data.data() + block * 512, 512);
  }
  EXPECT_EQ(ata.status(), kReadyStatus);
  // The file is read while the machine is still running, so the sectors must have reached it by
  // the time the command reports completion.
  EXPECT_EQ(Slice(TempDiskFiles::ReadBack(rw), 10 * 512, data.size()), data);

  // The read-only disk refuses before any data: no DRQ, write-protect bit.
  ata.load28(10, 3, 1);
  ata.command(kAtaCmdWriteSectors);
  EXPECT_EQ(ata.status(), kErrorStatus);
  EXPECT_EQ(ata.error(), kAtaErrorWriteProtected);
  // The whole file is compared, which would also catch a write that landed at a wrong address.
  EXPECT_EQ(TempDiskFiles::ReadBack(ro), before);
}

TEST(AtaDiskTest, FaultsEndTheCommandWithTheAtaErrorAndTheFailingAddress) {
  TempDiskFiles files;
  const std::string path = PatternedDisk(files, "bad.img", 100);
  // Each line gives the first sector, the number of sectors and the kind of fault.
  const std::string faults = files.writeText("bad.map", "40 1 unc\n60 2 idnf\n");
  // The disk has 10000010h sectors, just past the 28-bit range, so sector 0FFFFFFFh exists but a
  // 28-bit command may not address it.
  const std::string big = files.sparse("big.img", 512ull * 0x10000010);
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(path);
  StorageMachine m(WithDisks({Disk(path, false, faults), Disk(big)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  struct Case {
    const char* what;
    int device;
    bool ext;
    uint64_t lba;
    uint16_t count;
    // A fault met during the run lets the sectors before it through: 37 to 39 arrive before 40
    // fails. A range that runs past the end is refused as a whole, so 98 + 3 on 100 sectors
    // delivers nothing and reports its first sector.
    size_t goodSectors;  // delivered before the error
    uint8_t error;
    uint64_t reported;  // LBA registers after the error
  } cases[] = {
      {"unreadable sector mid-run", 0, false, 37, 8, 3, kAtaErrorUnc, 40},
      {"sector not found", 0, true, 58, 4, 2, kAtaErrorIdnf, 60},
      {"run past the end", 0, false, 98, 3, 0, kAtaErrorIdnf, 98},
      {"28-bit past its reach", 1, false, 0x0FFFFFFF, 1, 0, kAtaErrorIdnf, 0x0FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ext) {
      ata.load48(c.lba, c.count, c.device);
      ata.command(kAtaCmdReadSectorsExt);
    } else {
      ata.load28(uint32_t(c.lba), uint8_t(c.count), c.device);
      ata.command(kAtaCmdReadSectors);
    }
    // The full count is requested, and the read ends early once the error takes DRQ away.
    const std::vector<uint8_t> got = ata.pioIn(c.count, 512);
    // The saved image belongs to device 0. The case on device 1 expects no data, which the size
    // check covers.
    if (c.device == 0) {
      EXPECT_EQ(got, Slice(image, c.lba * 512, c.goodSectors * 512));
    }
    EXPECT_EQ(got.size(), c.goodSectors * 512);
    EXPECT_EQ(ata.status(), kErrorStatus);
    EXPECT_EQ(ata.error(), c.error);
    const uint64_t reported =
        uint64_t(ata.reg(kAtaLbaHighRegister)) << 16 | ata.reg(kAtaLbaMidRegister) << 8 | ata.reg(kAtaLbaLowRegister);
    // The three LBA registers hold bits 0 to 23 of the address.
    EXPECT_EQ(reported, c.reported & 0xFFFFFF);
    if (!c.ext) {
      // A 28-bit command keeps address bits 24 to 27 in the low half of the device register, so
      // 0FFFFFFFh shows Fh there.
      EXPECT_EQ(ata.reg(kAtaDeviceRegister) & 0x0F, (c.reported >> 24) & 0x0F);
    }
  }
  // The 48-bit command reaches the sector the 28-bit one could not.
  ata.load48(0x0FFFFFFF, 1, 1);
  ata.command(kAtaCmdReadSectorsExt);
  EXPECT_EQ(ata.pioIn(1, 512).size(), 512u);
  EXPECT_EQ(ata.status(), kReadyStatus);
}

TEST(AtaDiskTest, SlowSectorsKeepBsyForTheirTimeOnTheMachineClock) {
  TempDiskFiles files;
  const std::string path = PatternedDisk(files, "slow.img", 16);
  const std::string faults = files.writeText("slow.map", "5 1 slow=300\n");
  StorageMachine m(WithDisks({Disk(path, false, faults)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  // The run is sectors 4 to 6. Sector 5 is the slow one, yet BSY covers the run from its start, so
  // sector 4 is not offered early either.
  ata.load28(4, 3);
  ata.command(kAtaCmdReadSectors);
  EXPECT_EQ(ata.status(), kAtaStatusBsy);
  // One millisecond short of the 300 must still be busy, and the next one ends the wait. Time
  // moves only through this clock, so the test does not really wait.
  m.clock().advanceMs(299);
  EXPECT_EQ(ata.altStatus(), kAtaStatusBsy);
  m.clock().advanceMs(1);
  EXPECT_EQ(ata.status(), kReadyStatus | kAtaStatusDrq);
  EXPECT_EQ(ata.pioIn(4, 512).size(), 3 * 512u);
  EXPECT_EQ(ata.status(), kReadyStatus);
}

TEST(AtaDiskTest, SoftResetHoldsBothDevicesBusyAndLeavesTheirSignatures) {
  TempDiskFiles files;
  MachineOptions o = WithDisks({Disk(PatternedDisk(files, "a.img", 8))});
  // With a single disk configured, the CD-ROM drive takes the place of device 1 on the primary
  // channel.
  o.cdroms = {PatternedDisk(files, "cd.iso", 4, 2048)};
  StorageMachine m(std::move(o));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  // Leaves device 1 selected with other values in its registers, so that the reset has something
  // to replace. No command is issued.
  ata.load28(3, 2, 1);
  ata.setReg(kAtaFeaturesRegister, 0x55);
  // The reset lasts as long as its bit is set. Writing 0 afterwards ends it, and also clears nIEN.
  ata.control(kAtaControlSrst | kAtaControlNien);
  EXPECT_EQ(ata.altStatus(), kAtaStatusBsy);
  ata.control(0);
  // Device 0 is selected again; each device shows its signature.
  EXPECT_EQ(ata.status(), kReadyStatus);
  EXPECT_EQ(ata.error(), kAtaDiagnosticPassed);
  // Registers 2 to 6 are count, LBA low, mid, high and device. A disk leaves 1, 1, 0, 0 there, and
  // a packet device differs in LBA mid and high, which is how a host tells them apart.
  const uint8_t disk[] = {ata.reg(2), ata.reg(3), ata.reg(4), ata.reg(5), ata.reg(6)};
  EXPECT_EQ(std::vector<uint8_t>(disk, disk + 5), (std::vector<uint8_t>{1, 1, 0, 0, 0}));
  ata.select(1);
  EXPECT_EQ(ata.status(), 0x00) << "a packet device leaves DRDY clear after a reset";
  const uint8_t cd[] = {ata.reg(2), ata.reg(3), ata.reg(4), ata.reg(5)};
  EXPECT_EQ(std::vector<uint8_t>(cd, cd + 4), (std::vector<uint8_t>{1, 1, kAtapiSignatureMid, kAtapiSignatureHigh}));
}

TEST(AtaDiskTest, ChannelAnswersForMissingDevices) {
  TempDiskFiles files;
  StorageMachine m(WithDisks({Disk(PatternedDisk(files, "a.img", 8))}));
  AtaHost primary(m, kPrimary, kPrimaryControl), secondary(m, kSecondary, kSecondaryControl);
  EXPECT_EQ(secondary.status(), 0xFF) << "no device on the channel: the bus floats";
  EXPECT_EQ(secondary.altStatus(), 0xFF);
  primary.select(1);
  EXPECT_EQ(primary.status(), 0x00) << "device 0 answers for an absent device 1";
  // The command is written with device 1 selected. Device 0 must not carry it out in its place,
  // and it is still ready when selected again.
  primary.command(kAtaCmdIdentify);
  EXPECT_EQ(primary.status(), 0x00) << "and the command goes nowhere";
  primary.select(0);
  EXPECT_EQ(primary.status(), kReadyStatus);
}

TEST(AtaDiskTest, CommandsTheDiskDoesNotKnowAreAborted) {
  TempDiskFiles files;
  StorageMachine m(WithDisks({Disk(PatternedDisk(files, "a.img", 8))}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  // The plain numbers are cast because the elements of a braced list must share one type with the
  // uint8_t constants. The packet commands are known codes, but a disk has to reject them.
  for (uint8_t code : {uint8_t(0x00), kAtaCmdDeviceReset, kAtaCmdPacket, kAtaCmdIdentifyPacket, uint8_t(0xE7)}) {
    SCOPED_TRACE(int(code));
    ata.select(0);
    ata.command(code);
    EXPECT_EQ(ata.status(), kErrorStatus);
    EXPECT_EQ(ata.error(), kAtaErrorAbrt);
  }
  // The next good command clears ERR.
  EXPECT_EQ(Identify(ata).size(), 512u);
  EXPECT_EQ(ata.status(), kReadyStatus);
}

TEST(AtaDiskTest, ChsAddressingUsesTheIdentifyGeometry) {
  TempDiskFiles files;
  const std::string path = PatternedDisk(files, "chs.img", 5000);
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(path);
  StorageMachine m(WithDisks({Disk(path)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  // Cylinder 2, head 3, sector 4 of 16 heads x 63 sectors.
  ata.setReg(kAtaCountRegister, 1);
  ata.setReg(kAtaLbaLowRegister, 4);
  ata.setReg(kAtaLbaMidRegister, 2);
  ata.setReg(kAtaLbaHighRegister, 0);
  // The value leaves the LBA bit (40h) clear, which selects cylinder, head and sector addressing,
  // and puts head 3 in the low four bits.
  ata.setReg(kAtaDeviceRegister, 0xA0 | 3);
  ata.command(kAtaCmdReadSectors);
  // Sectors count from 1 while cylinders and heads count from 0, so sector 4 adds 3: (2 x 16 + 3)
  // x 63 + 3 = 2208.
  const size_t lba = (2 * 16 + 3) * 63 + 3;
  EXPECT_EQ(ata.pioIn(1, 512), Slice(image, lba * 512, 512));
  ata.setReg(kAtaLbaLowRegister, 0);  // sector 0 does not exist
  ata.command(kAtaCmdReadSectors);
  EXPECT_EQ(ata.status(), kErrorStatus);
  EXPECT_EQ(ata.error(), kAtaErrorIdnf);
}

TEST(AtaDiskTest, HobReadsThePreviousRegisterContents) {
  TempDiskFiles files;
  StorageMachine m(WithDisks({Disk(PatternedDisk(files, "a.img", 8))}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  // Each register is written twice and remembers the earlier byte. The low three address bytes
  // (78h, 9Ah, BCh) are current, and the high three (12h, 34h, 56h) are the previous contents. No
  // command follows, so the address may lie past the disk's end.
  ata.load48(0x0000123456789ABCull, 0x0203);
  EXPECT_EQ(ata.reg(kAtaLbaLowRegister), 0xBC);
  ata.control(kAtaControlHob);
  EXPECT_EQ(ata.reg(kAtaCountRegister), 0x02);
  EXPECT_EQ(ata.reg(kAtaLbaLowRegister), 0x56);
  EXPECT_EQ(ata.reg(kAtaLbaMidRegister), 0x34);
  EXPECT_EQ(ata.reg(kAtaLbaHighRegister), 0x12);
  ata.setReg(kAtaFeaturesRegister, 0);  // any register write clears HOB
  EXPECT_EQ(ata.reg(kAtaLbaLowRegister), 0xBC);
}

TEST(AtaDiskTest, SmartReadsAttributesAndThresholdsWithTheKey) {
  TempDiskFiles files;
  const std::string path = PatternedDisk(files, "a.img", 8);
  const std::string smart =
      files.writeText("worn.smart", "# id cur worst thr raw [flags]\n5 90 90 36 12 0x33\n194 40 55 0 41\n");
  DiskSpec worn = Disk(path);
  // Only the first disk gets the attribute file. Both disks share one image, which works here
  // because neither is writable.
  worn.smartFile = smart;
  StorageMachine m(WithDisks({worn, Disk(path)}));
  AtaHost ata(m, kPrimary, kPrimaryControl);
  auto smartRead = [&](int device, uint8_t feature, uint8_t mid, uint8_t high) {
    // The two values differ in bit 10h, which selects the device. SMART takes no sector address;
    // LBA mid and high carry the key instead.
    ata.setReg(kAtaDeviceRegister, device ? 0xB0 : 0xA0);
    ata.setReg(kAtaFeaturesRegister, feature);
    ata.setReg(kAtaCountRegister, 1);
    ata.setReg(kAtaLbaLowRegister, feature == kSmartReadData ? 0 : 1);
    ata.setReg(kAtaLbaMidRegister, mid);
    ata.setReg(kAtaLbaHighRegister, high);
    ata.command(kAtaCmdSmart);
    return ata.pioIn(1, 512);
  };
  const std::vector<uint8_t> data = smartRead(0, kSmartReadData, kSmartKeyMid, kSmartKeyHigh);
  ASSERT_EQ(data.size(), 512u);
  // Two revision bytes come first, then entries of 12 bytes: id, two flag bytes, current, worst
  // and the raw value. Attribute 194 has no flags in the file and is given 32h. The threshold from
  // the file does not appear here, since it belongs to the other sector.
  EXPECT_EQ(Slice(data, 0, 2 + 24), (std::vector<uint8_t>{0x10, 0,   5,    0x33, 0,  90, 90, 12, 0, 0, 0, 0, 0,
                                                          0,    194, 0x32, 0,    40, 55, 41, 0,  0, 0, 0, 0, 0}));
  EXPECT_EQ(data[2 + 24], 0) << "no third attribute";
  const std::vector<uint8_t> thresholds = smartRead(0, kSmartReadThresholds, kSmartKeyMid, kSmartKeyHigh);
  // The entries stand in the same order as in the data sector, with the threshold right after the
  // id: 36 for attribute 5 and 0 for attribute 194.
  EXPECT_EQ(Slice(thresholds, 2, 14), (std::vector<uint8_t>{5, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 194, 0}));
  for (const std::vector<uint8_t>* sector : {&data, &thresholds}) {
    uint8_t sum = 0;
    for (uint8_t b : *sector) sum = uint8_t(sum + b);
    EXPECT_EQ(sum, 0) << "checksum";
  }
  // Without a file: the usual healthy attributes, temperature among them.
  const std::vector<uint8_t> usual = smartRead(1, kSmartReadData, kSmartKeyMid, kSmartKeyHigh);
  bool temperature = false;
  // The table has 30 entries of 12 bytes after the two revision bytes, so it ends at 2 + 360 =
  // 362. C2h is attribute 194, the temperature.
  for (size_t e = 2; e + 12 <= 362; e += 12) temperature |= usual[e] == 0xC2;
  EXPECT_TRUE(temperature);
  // Without the key the command is aborted.
  EXPECT_TRUE(smartRead(0, kSmartReadData, 0, 0).empty());
  EXPECT_EQ(ata.error(), kAtaErrorAbrt);
}

}  // namespace
}  // namespace zova
