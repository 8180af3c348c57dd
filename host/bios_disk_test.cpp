/*
 * Calls BiosDiskService() directly with hand-made registers on temporary disk images, then checks
 * the registers, low memory and the image files. attach() and attachFile() add drives in BIOS
 * order; chs() packs a classic request, while ext() writes a disk address packet and points DS:SI
 * at it, and both go through call(). Register results come back in a copy, but data and packet
 * counts must be read from mem_, which keeps its contents between calls. Tests therefore refill
 * the buffer where old bytes could hide a failure.
 */
#include "host/bios_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/disk_set.h"
#include "host/emulated_disk_test_files.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint8_t kDrive = 0x80;
constexpr uint16_t kBufferSeg = 0x2000;
// The packet sits at linear 10100h and the buffer starts at 20000h, so a 64 KiB transfer, which
// ends at 2FFFFh, never touches the packet.
constexpr uint16_t kDapSeg = 0x1000, kDapOff = 0x0100;
constexpr uint32_t kDap = LinearOf(kDapSeg, kDapOff);
constexpr uint32_t kBuffer = LinearOf(kBufferSeg, 0);

uint8_t Status(BiosStatus s) { return uint8_t(s); }

class BiosDiskTest : public ::testing::Test {
 protected:
  // Attaches an image of `sectors` patterned sectors; returns its bytes.
  std::vector<uint8_t> attach(const std::string& name, uint32_t sectors, bool rw = false,
                              const std::string& faults = "") {
    std::vector<uint8_t> bytes = TempDiskFiles::Pattern(size_t(sectors) * kSector);
    attachFile(files_.write(name, bytes), rw, faults);
    return bytes;
  }
  void attachFile(const std::string& path, bool rw = false, const std::string& faults = "",
                  uint32_t sectorSize = kSector) {
    DiskSpec spec;
    spec.path = path;
    spec.writable = rw;
    // With no faults given the path stays empty and no map is written.
    spec.faultFile = faults.empty() ? "" : files_.writeText(spec.path + ".map", faults);
    spec.sectorSize = sectorSize;
    std::string error;
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
    // calling test goes on without the drive.
    ASSERT_TRUE(disks_.add(spec, error)) << error;
    // Replaces the wait of the disk just added with nothing, so slow sectors don't hold up the
    // tests.
    disks_[disks_.size() - 1].setSleep([](uint32_t) {});
  }

  // Takes the registers by value, so the caller's own set stays as it was and the result is the
  // returned copy.
  RealModeRegs call(RealModeRegs r) {
    BiosDiskService(disks_, mem_, r);
    return r;
  }
  RealModeRegs chs(uint8_t function, uint32_t cylinder, uint32_t head, uint32_t sector, uint8_t count,
                   uint8_t drive = kDrive) {
    RealModeRegs r{};
    r.setAh(function);
    r.setAl(count);
    r.setCh(uint8_t(cylinder));
    // CL carries cylinder bits 8-9 in its top two bits: cylinder 1023 gives CH = FFh and C0h here.
    // The sector is not masked, so it must stay below 64 or it would spill into the cylinder. BX
    // stays 0, which places the data at kBuffer.
    r.setCl(uint8_t((cylinder >> 2 & 0xC0) | sector));
    r.setDh(uint8_t(head));
    r.setDl(drive);
    r.es = kBufferSeg;
    return call(r);
  }
  // The buffer is passed as segment << 16 | offset, so its low half goes to offset 4 and its high
  // half to offset 6. The size is a parameter so that a test can present a packet that is too
  // short.
  void putDap(uint16_t count, uint64_t lba, uint32_t buffer = RealAddress(kBufferSeg, 0), uint8_t size = 0x10) {
    mem_.write8(kDap, size);
    mem_.write8(kDap + 1, 0);
    mem_.write16(kDap + 2, count);
    mem_.write16(kDap + 4, uint16_t(buffer));
    mem_.write16(kDap + 6, uint16_t(buffer >> 16));
    mem_.write32(kDap + 8, uint32_t(lba));
    mem_.write32(kDap + 12, uint32_t(lba >> 32));
  }
  RealModeRegs ext(uint8_t function, uint16_t count, uint64_t lba, uint8_t drive = kDrive) {
    // The packet is written afresh for each call, because a failed transfer replaces its count.
    putDap(count, lba);
    return extWithDap(function, drive);
  }
  // Uses the packet as it stands in memory, for tests that have prepared an unusual one.
  RealModeRegs extWithDap(uint8_t function, uint8_t drive = kDrive) {
    RealModeRegs r{};
    r.setAh(function);
    r.setDl(drive);
    r.ds = kDapSeg;
    r.setSi(kDapOff);
    return call(r);
  }
  // After a failed transfer this is the number of sectors moved; after a successful one it is
  // still the number requested.
  uint16_t dapCount() const { return mem_.read16(kDap + 2); }
  // Counts in 512-byte sectors, so it does not suit a disk with 4096-byte ones.
  bool bufferHolds(const std::vector<uint8_t>& image, uint64_t lba, uint32_t sectors) const {
    return std::memcmp(mem_.at(kBuffer, sectors * kSector), image.data() + lba * kSector, sectors * kSector) == 0;
  }
  void fillBuffer(uint8_t value, uint32_t sectors) { std::memset(mem_.at(kBuffer, sectors * kSector), value, sectors * kSector); }

  TempDiskFiles files_;
  DiskSet disks_;
  LowMemory mem_;
};

TEST_F(BiosDiskTest, ExtendedAndChsReadsDeliverTheImageBytes) {
  // 3000 sectors: 16 heads, 63 sectors per track, 2 whole cylinders.
  const std::vector<uint8_t> image = attach("d.img", 3000);

  RealModeRegs r = ext(0x42, 128, 0);  // 64 KiB, the largest request callers make
  ASSERT_FALSE(r.carry()) << std::hex << int(r.ah());
  EXPECT_EQ(r.ah(), 0);
  EXPECT_TRUE(bufferHolds(image, 0, 128));
  // Ends exactly on the last sector, 2999, so an off-by-one in the range check would show here.
  r = ext(0x42, 10, 2990);
  ASSERT_FALSE(r.carry());
  EXPECT_TRUE(bufferHolds(image, 2990, 10));
  EXPECT_EQ(dapCount(), 10);

  // The sector number is (cylinder * 16 + head) * 63 + sector - 1: for 1, 15, 63 that is 31 * 63 +
  // 62 = 2015, the last one CHS can reach. Sectors 2016 to 2999 fall outside the two whole
  // cylinders.
  struct Case {
    uint32_t cylinder, head, sector;
    uint8_t count;
    uint64_t lba;
  } cases[] = {
      {0, 0, 1, 1, 0}, {0, 0, 63, 1, 62}, {0, 1, 1, 1, 63},
      {1, 0, 1, 3, 1008}, {1, 15, 63, 1, 2015},
      {0, 0, 60, 8, 59},  // runs on across the head
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lba);
    // Without this, data left by an earlier read could pass for the result of this one.
    fillBuffer(0xEE, c.count);
    r = chs(0x02, c.cylinder, c.head, c.sector, c.count);
    ASSERT_FALSE(r.carry()) << std::hex << int(r.ah());
    EXPECT_EQ(r.al(), c.count);
    EXPECT_TRUE(bufferHolds(image, c.lba, c.count));
  }
}

TEST_F(BiosDiskTest, DrivesAreNumberedFrom80hInTheOrderAdded) {
  const std::vector<uint8_t> first = attach("a.img", 100);
  // A constant fill, unlike the pattern of the first disk, so a read from the wrong drive is
  // noticed.
  std::vector<uint8_t> second(100 * kSector, 0x3C);
  attachFile(files_.write("b.img", second));

  ASSERT_FALSE(ext(0x42, 1, 0, 0x81).carry());
  EXPECT_TRUE(bufferHolds(second, 0, 1));
  ASSERT_FALSE(ext(0x42, 1, 0, 0x80).carry());
  EXPECT_TRUE(bufferHolds(first, 0, 1));

  RealModeRegs r = chs(0x08, 0, 0, 0, 0, 0x81);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.dl(), 2);  // number of hard disks
  // These include the floppy numbers 00h and 01h and the numbers just outside the two attached
  // drives, 7Fh and 82h.
  for (uint8_t absent : {0x00, 0x01, 0x7F, 0x82, 0xFF}) {
    SCOPED_TRACE(int(absent));
    r = ext(0x42, 1, 0, absent);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ah(), Status(BiosStatus::kBadCommand));
  }
}

TEST_F(BiosDiskTest, FaultMapFailsExactlyTheListedSectorsWithTheirCodes) {
  // Each line of the map gives a first sector, a run length and a fault. The slow sectors 30-32
  // must still read correctly.
  const std::vector<uint8_t> image = attach("d.img", 64, false, "10 2 unc\n20 1 idnf\n30 3 slow=5\n");
  for (uint64_t lba = 0; lba < 64; ++lba) {
    SCOPED_TRACE(lba);
    const uint8_t want = lba == 10 || lba == 11 ? Status(BiosStatus::kBadCrc)
                         : lba == 20           ? Status(BiosStatus::kSectorNotFound)
                                               : 0;
    RealModeRegs r = ext(0x42, 1, lba);
    EXPECT_EQ(r.carry(), want != 0);
    EXPECT_EQ(r.ah(), want);
    if (want == 0) {
      EXPECT_TRUE(bufferHolds(image, lba, 1));
    }
  }

  // A failing multi-sector read hands over the sectors before the bad one,
  // and the packet says how many.
  fillBuffer(0xEE, 10);
  // Asks for sectors 5 to 14; sector 10 is bad, so five arrive.
  RealModeRegs r = ext(0x42, 10, 5);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ah(), Status(BiosStatus::kBadCrc));
  EXPECT_EQ(dapCount(), 5);
  EXPECT_TRUE(bufferHolds(image, 5, 5));

  r = chs(0x02, 0, 0, 19, 4);  // sectors 18..21
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ah(), Status(BiosStatus::kSectorNotFound));
  // Sector 20 fails, so 18 and 19 are the two that count.
  EXPECT_EQ(r.al(), 2);
  EXPECT_TRUE(bufferHolds(image, 18, 2));

  r = ext(0x44, 40, 0);  // verify
  EXPECT_EQ(r.ah(), Status(BiosStatus::kBadCrc));
  // The verify starts at 0 and stops at sector 10, so ten sectors passed.
  EXPECT_EQ(dapCount(), 10);
  // Starts just past the bad sector 20 and runs to 50, crossing only slow sectors, which are not
  // errors.
  EXPECT_FALSE(ext(0x44, 30, 21).carry());
  // A seek ignores the packet's count, so 0 is accepted; 63 is the last sector and 64 the first
  // that does not exist.
  EXPECT_FALSE(ext(0x47, 0, 63).carry());  // seek
  EXPECT_EQ(ext(0x47, 0, 64).ah(), Status(BiosStatus::kSectorNotFound));
}

TEST_F(BiosDiskTest, FlakySectorReadsAfterItsFailures) {
  const std::vector<uint8_t> image = attach("d.img", 16, false, "7 1 flaky=3\n");
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    // Sector 6 is good and 7 fails, so each of the three tries moves one sector; the fourth,
    // below, gets all four.
    RealModeRegs r = ext(0x42, 4, 6);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ah(), Status(BiosStatus::kBadCrc));
    EXPECT_EQ(dapCount(), 1);
  }
  // The failed tries have already left sector 6 in the buffer, so it is wiped before the read that
  // must deliver it.
  fillBuffer(0xEE, 4);
  RealModeRegs r = ext(0x42, 4, 6);
  EXPECT_FALSE(r.carry());
  EXPECT_TRUE(bufferHolds(image, 6, 4));
}

TEST_F(BiosDiskTest, WritesToADiskWithoutRwFailAndLeaveTheImageAlone) {
  const std::vector<uint8_t> image = attach("d.img", 64);
  const std::string path = files_.dir() + "/d.img";
  // The modification time catches a write that the comparison of contents would miss, one that
  // puts back the same bytes.
  const timespec before = TempDiskFiles::ModifiedAt(path);
  fillBuffer(0x5A, 8);

  RealModeRegs r = ext(0x43, 8, 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ah(), Status(BiosStatus::kWriteProtect));
  EXPECT_EQ(dapCount(), 0);
  r = chs(0x03, 0, 0, 1, 8);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ah(), Status(BiosStatus::kWriteProtect));
  EXPECT_EQ(r.al(), 0);

  EXPECT_EQ(TempDiskFiles::ReadBack(path), image);
  const timespec after = TempDiskFiles::ModifiedAt(path);
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
}

TEST_F(BiosDiskTest, WritesToAnRwDiskLandWhereAddressed) {
  std::vector<uint8_t> image = attach("d.img", 128, true);
  fillBuffer(0xA5, 2);
  RealModeRegs r = ext(0x43, 2, 3);
  ASSERT_FALSE(r.carry()) << std::hex << int(r.ah());
  fillBuffer(0x5A, 1);
  // Head 1, sector 2 is 1 * 63 + 2 - 1 = 64.
  r = chs(0x03, 0, 1, 2, 1);  // sector 64
  ASSERT_FALSE(r.carry()) << std::hex << int(r.ah());
  EXPECT_EQ(r.al(), 1);

  std::fill(image.begin() + 3 * kSector, image.begin() + 5 * kSector, 0xA5);
  std::fill(image.begin() + 64 * kSector, image.begin() + 65 * kSector, 0x5A);
  // Comparing the whole file also shows that no neighbouring sector was changed.
  EXPECT_EQ(TempDiskFiles::ReadBack(files_.dir() + "/d.img"), image);

  // A write past the end lands what fits and reports the rest as not found.
  fillBuffer(0x77, 4);
  // Sectors 126 and 127 exist, 128 and 129 do not. This comes after the file comparison because it
  // changes the image.
  r = ext(0x43, 4, 126);
  EXPECT_EQ(r.ah(), Status(BiosStatus::kSectorNotFound));
  EXPECT_EQ(dapCount(), 2);
}

TEST_F(BiosDiskTest, ParametersDescribeTheTranslatedGeometry) {
  struct Case {
    uint64_t sectors;
    uint32_t sectorSize;
    // CH is the high byte and CL the low one. With 992 cylinders the highest is 991 = 3DFh: CH is
    // DFh, and CL is C0h for the top two bits plus 63, which makes DFFFh.
    uint16_t cx;  // highest cylinder and sectors per track, packed
    uint8_t dh;   // highest head
    uint32_t cylinders, heads;
    uint32_t units512;  // 15h size
  } cases[] = {
      {3000, 512, 0x013F, 15, 2, 16, 3000},
      {16450560, 512, 0xFFFF, 254, 1024, 255, 16450560},
      {3907029168, 512, 0xFFFF, 254, 243201, 255, 3907029168u},  // 2 TB: CHS stops at 1024 cylinders
      {1000000, 4096, 0xDFFF, 15, 992, 16, 8000000},             // 4 GB in 4096-byte sectors
      {600000000, 4096, 0xFFFF, 254, 37348, 255, UINT32_MAX},    // too large for 15h's 32 bits
  };
  // Goes up with each disk attached; earlier ones stay, so after the loop it is the first number
  // without a drive.
  uint8_t drive = kDrive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sectors);
    // Sparse files let the test claim terabytes without writing them.
    attachFile(files_.sparse("d" + std::to_string(drive) + ".img", c.sectors * c.sectorSize), false, "", c.sectorSize);

    RealModeRegs r = chs(0x08, 0, 0, 0, 0, drive);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.cx(), c.cx);
    EXPECT_EQ(r.dh(), c.dh);

    r = RealModeRegs{};
    r.setAh(0x41);
    r.setBx(0x55AA);
    r.setDl(drive);
    r = call(r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.bx(), 0xAA55);
    EXPECT_EQ(r.cx() & 1, 1);  // fixed-disk access subset
    EXPECT_EQ(r.ah(), 0x30);

    std::vector<uint8_t> table(66, 0);
    // Offers 66 bytes of room although the service fills 26. The size word must come back as 26,
    // and the zeros after the table must survive.
    table[0] = 66;
    mem_.write(kBuffer, table.data(), 66);
    r = RealModeRegs{};
    r.setAh(0x48);
    r.setDl(drive);
    r.ds = kBufferSeg;
    r = call(r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(mem_.read16(kBuffer), 26);
    EXPECT_EQ(mem_.read32(kBuffer + 4), c.cylinders);
    EXPECT_EQ(mem_.read32(kBuffer + 8), c.heads);
    EXPECT_EQ(mem_.read32(kBuffer + 12), 63u);
    // The 64-bit total is stored low half first.
    EXPECT_EQ(mem_.read32(kBuffer + 16) | uint64_t(mem_.read32(kBuffer + 20)) << 32, c.sectors);
    EXPECT_EQ(mem_.read16(kBuffer + 24), c.sectorSize);
    EXPECT_EQ(mem_.read32(kBuffer + 26), 0u);  // nothing written past the table

    r = chs(0x15, 0, 0, 0, 0, drive);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ah(), 0x03);
    // CX holds the high half. For the last case 600000000 * 8 is 4800000000, more than 32 bits
    // hold, so the largest value is expected.
    EXPECT_EQ(uint32_t(r.cx()) << 16 | r.dx(), c.units512);
    ++drive;
  }
  RealModeRegs r = chs(0x15, 0, 0, 0, 0, drive);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ah(), 0x00);  // no such drive
}

TEST_F(BiosDiskTest, ReadsInFourKibiByteSectorsMoveWholeSectors) {
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(16 * 4096);
  attachFile(files_.write("d.img", bytes), false, "", 4096);
  ASSERT_FALSE(ext(0x42, 3, 5).carry());
  // Count and address are in the disk's own sectors: 3 sectors from number 5 are 12288 bytes
  // starting at byte 20480.
  EXPECT_EQ(std::memcmp(mem_.at(kBuffer, 3 * 4096), bytes.data() + 5 * 4096, 3 * 4096), 0);
}

TEST_F(BiosDiskTest, BadRequestsFailWithTheirStatusAndTouchNothing) {
  attach("d.img", 3000, true);  // 16 heads, 2 cylinders
  // Each request is a function, so its packet and registers are set up only when its turn comes
  // and cases cannot overwrite each other's memory.
  struct Case {
    const char* what;
    std::function<RealModeRegs()> run;
    BiosStatus status;
  } cases[] = {
      {"unknown function", [&] { return chs(0x05, 0, 0, 1, 1); }, BiosStatus::kBadCommand},
      {"no extensions signature", [&] { return chs(0x41, 0, 0, 0, 0); }, BiosStatus::kBadCommand},
      {"zero count", [&] { return chs(0x02, 0, 0, 1, 0); }, BiosStatus::kBadCommand},
      {"sector 0", [&] { return chs(0x02, 0, 0, 0, 1); }, BiosStatus::kSectorNotFound},
      {"sector past the track", [&] { return chs(0x02, 0, 0, 64 & 0x3F, 1); }, BiosStatus::kSectorNotFound},
      {"head past the last", [&] { return chs(0x02, 0, 16, 1, 1); }, BiosStatus::kSectorNotFound},
      {"cylinder past the last", [&] { return chs(0x02, 2, 0, 1, 1); }, BiosStatus::kSectorNotFound},
      {"first sector past the end", [&] { return ext(0x42, 1, 3000); }, BiosStatus::kSectorNotFound},
      {"LBA above 32 bits", [&] { return ext(0x42, 1, (uint64_t(1) << 32) + 1); }, BiosStatus::kSectorNotFound},
      {"CHS buffer leaves low memory",
       [&] {
         RealModeRegs r{};
         r.setAx(0x0201);
         r.setCx(0x0001);
         r.setDl(kDrive);
         // FFFF:FF00 is linear 10FEF0h, and 512 bytes from there would end at 1100EFh, above
         // 10FFEFh, the highest address a segment and offset can form.
         r.es = 0xFFFF;
         r.setBx(0xFF00);
         return call(r);
       },
       BiosStatus::kBoundary},
      {"packet buffer leaves low memory",
       [&] {
         putDap(1, 0, RealAddress(0xFFFF, 0xFF00));
         return extWithDap(0x42);
       },
       BiosStatus::kBoundary},
      {"write from outside low memory",
       [&] {
         putDap(1, 0, RealAddress(0xFFFF, 0xFF00));
         return extWithDap(0x43);
       },
       BiosStatus::kBoundary},
      {"short packet",
       [&] {
         putDap(1, 0, RealAddress(kBufferSeg, 0), 0x0F);
         return extWithDap(0x42);
       },
       BiosStatus::kBadCommand},
      {"parameter table leaves low memory",
       [&] {
         RealModeRegs r{};
         r.setAh(0x48);
         r.setDl(kDrive);
         // FFFF:FFFF is linear 10FFEFh, which leaves no room for a 26-byte table.
         r.ds = 0xFFFF;
         r.setSi(0xFFFF);
         return call(r);
       },
       BiosStatus::kBadCommand},
      {"unknown write mode",
       [&] {
         // The packet itself is valid and the disk writable, so only the mode in AL can cause the
         // refusal: 3 is one above the highest accepted.
         putDap(1, 0);
         RealModeRegs r{};
         r.setAx(0x4303);
         r.setDl(kDrive);
         r.ds = kDapSeg;
         r.setSi(kDapOff);
         return call(r);
       },
       BiosStatus::kBadCommand},
      {"parameter table too small",
       [&] {
         // One byte less than the 26-byte table needs.
         mem_.write16(kDap, 25);
         RealModeRegs r{};
         r.setAh(0x48);
         r.setDl(kDrive);
         r.ds = kDapSeg;
         r.setSi(kDapOff);
         return call(r);
       },
       BiosStatus::kBadCommand},
  };
  const std::string path = files_.dir() + "/d.img";
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(path);
  const std::vector<uint8_t> untouched(kSector, 0xEE);
  // The last 512 bytes of low memory, nearest to the buffers that run out of it, so that a partial
  // copy there would be seen.
  const uint32_t top = LowMemory::kSize - kSector;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillBuffer(0xEE, 1);
    // Both areas are marked again for each case, so a stray write is blamed on the request that
    // made it.
    mem_.write(top, untouched.data(), kSector);
    RealModeRegs r = c.run();
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ah(), Status(c.status));
    EXPECT_EQ(std::memcmp(mem_.at(kBuffer, kSector), untouched.data(), kSector), 0);
    EXPECT_EQ(std::memcmp(mem_.at(top, kSector), untouched.data(), kSector), 0);
  }
  // The disk is writable, so an unchanged file means the refused writes stopped before reaching
  // it.
  EXPECT_EQ(TempDiskFiles::ReadBack(path), image);
}

}  // namespace
}  // namespace zova
