/*
 * Drives the ASPI manager in two ways. The fixture goes the way a DOS program does: it opens the
 * device, reads the entry point by IOCTL and far-calls it with the SRB's address on the stack. The
 * last two tests call the manager directly over bare low memory, with a disk of their own that has
 * a bad sector or a very large size. Either way an SRB is built as bytes, written to memory, and
 * read back after the call to judge the answers.
 */
#include "host/aspi_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/byte_order.h"
#include "host/scsi_disk.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::Disk;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

// Everything shares one segment. The SRB has to end below 0200h, because the device name and the
// entry point are written after it; the longest one here is 64 + 16 + 24 = 104 bytes.
constexpr uint16_t kSeg = 0x3000;
constexpr uint16_t kSrb = 0x0000, kName = 0x0200, kEntry = 0x0300, kBuffer = 0x1000;
constexpr uint8_t kIn = 0x10, kOut = 0x08;
constexpr uint8_t kDone = 0x01, kDoneWithError = 0x04;

// The range must lie inside v; nothing is clipped.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first, size_t n) {
  return std::vector<uint8_t>(v.begin() + first, v.begin() + first + n);
}

// CDB numbers are big-endian, unlike the SRB fields around them: the address is in bytes 2-5 and
// the count in bytes 7-8. Address 10 and count 4 put 10 in byte 5 and 4 in byte 8.
std::vector<uint8_t> Cdb10(uint8_t opcode, uint32_t lba, uint16_t count) {
  return {opcode,       0, uint8_t(lba >> 24),  uint8_t(lba >> 16), uint8_t(lba >> 8),
          uint8_t(lba), 0, uint8_t(count >> 8), uint8_t(count),     0};
}

// The 64-bit address takes bytes 2-9 and the 32-bit count bytes 10-13.
std::vector<uint8_t> Cdb16(uint8_t opcode, uint64_t lba, uint32_t count) {
  std::vector<uint8_t> c(16, 0);
  c[0] = opcode;
  WriteBe64(&c[2], lba);
  WriteBe32(&c[10], count);
  return c;
}

// An execute SRB as the program builds it.
std::vector<uint8_t> ExecuteSrb(uint8_t target, uint8_t flags, uint32_t length, const std::vector<uint8_t>& cdb,
                                uint8_t senseLength) {
  std::vector<uint8_t> srb(0x40 + cdb.size() + senseLength, 0);
  srb[0] = 2;
  // A status the manager does not use, so an SRB it never answered cannot look finished.
  srb[1] = 0xFF;
  srb[3] = flags;
  srb[8] = target;
  WriteLe32(&srb[0x0A], length);
  srb[0x0E] = senseLength;
  // Offset first, then segment, as a far pointer lies in memory.
  WriteLe16(&srb[0x0F], kBuffer);
  WriteLe16(&srb[0x11], kSeg);
  srb[0x17] = uint8_t(cdb.size());
  std::copy(cdb.begin(), cdb.end(), srb.begin() + 0x40);
  return srb;
}

// The answers at +1, +18h and +19h, and the sense area cut out from behind the CDB.
struct Outcome {
  uint8_t status, adapter, target;
  std::vector<uint8_t> sense;
};

// Two SCSI disks of 64 sectors: target 0 refuses writes, target 1 takes them. Members are built in
// the order they are declared, so the machine must stay last: its options need the files and both
// paths.
class AspiTest : public ::testing::Test {
 protected:
  AspiTest()
      : ro_(PatternedDisk(files_, "ro.img", 64)),
        rw_(PatternedDisk(files_, "rw.img", 64)),
        image_(TempDiskFiles::ReadBack(ro_)),
        m_(Options()) {}

  MachineOptions Options() {
    MachineOptions o;
    o.disks = {Disk(PatternedDisk(files_, "ata.img", 8))};
    o.scsi = {{ro_, false, ""}, {rw_, true, ""}};
    return o;
  }

  // DS is the shared segment, so DX is an offset into it for both the name and the IOCTL buffer.
  RealModeRegs dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    RealModeRegs r{};
    r.setAx(ax);
    r.setBx(bx);
    r.setCx(cx);
    r.setDx(dx);
    r.ds = kSeg;
    EXPECT_TRUE(m_.interrupt(0x21, r));
    return r;
  }

  // Opens the manager's device and reads its entry point, as the program does.
  uint32_t entryPoint(const std::string& name) {
    m_.mem().write(LinearOf(kSeg, kName), name.c_str(), uint32_t(name.size() + 1));
    const RealModeRegs open = dos(0x3D00, 0, 0, kName);
    // Zero stands for no manager; the callers compare or use the value without a further check.
    if (open.carry()) return 0;
    // Function 4402h reads from the device's control channel; the count in AX must be the 4 bytes
    // of a far address.
    const RealModeRegs ioctl = dos(0x4402, open.ax(), 4, kEntry);
    EXPECT_FALSE(ioctl.carry());
    EXPECT_EQ(ioctl.ax(), 4);
    EXPECT_FALSE(dos(0x3E00, open.ax()).carry());
    // The low word is the offset and the high word the segment, which is how submit splits it for
    // the far call.
    return m_.mem().read32(LinearOf(kSeg, kEntry));
  }

  std::vector<uint8_t> submit(const std::vector<uint8_t>& srb) {
    m_.mem().write(LinearOf(kSeg, kSrb), srb.data(), uint32_t(srb.size()));
    const uint32_t entry = entryPoint("SCSIMGR$");
    RealModeRegs r{};
    // The stack words are offset, then segment, the order in which the manager's entry reads them.
    EXPECT_TRUE(m_.farCall(uint16_t(entry >> 16), uint16_t(entry), r, {kSrb, kSeg}));
    std::vector<uint8_t> back(srb.size());
    m_.mem().read(LinearOf(kSeg, kSrb), back.data(), uint32_t(back.size()));
    return back;
  }

  Outcome execute(uint8_t target, uint8_t flags, uint32_t length, const std::vector<uint8_t>& cdb,
                  uint8_t senseLength = 24) {
    const std::vector<uint8_t> srb = submit(ExecuteSrb(target, flags, length, cdb, senseLength));
    return {srb[1], srb[0x18], srb[0x19], Slice(srb, 0x40 + cdb.size(), senseLength)};
  }

  std::vector<uint8_t> buffer(size_t n) {
    std::vector<uint8_t> v(n);
    m_.mem().read(LinearOf(kSeg, kBuffer), v.data(), uint32_t(n));
    return v;
  }

  TempDiskFiles files_;
  std::string ro_, rw_;
  std::vector<uint8_t> image_;
  StorageMachine m_;
};

// The address reads as F000:E810, and a second machine without SCSI disks must fail the open with
// DOS error 2, file not found.
TEST_F(AspiTest, TheManagerIsFoundThroughItsDevice) {
  EXPECT_EQ(entryPoint("SCSIMGR$"), 0xF000E810u);
  EXPECT_EQ(entryPoint("c:\\scsimgr$"), 0xF000E810u) << "a device answers in any folder";
  TempDiskFiles files;
  MachineOptions none;
  none.disks = {Disk(PatternedDisk(files, "ata.img", 8))};
  StorageMachine plain(std::move(none));
  // Nine bytes: the eight characters and their NUL.
  plain.mem().write(LinearOf(kSeg, kName), "SCSIMGR$", 9);
  RealModeRegs r{};
  r.setAx(0x3D00);
  r.ds = kSeg;
  r.setDx(kName);
  ASSERT_TRUE(plain.interrupt(0x21, r));
  EXPECT_TRUE(r.carry()) << "without --scsi there is no manager";
  EXPECT_EQ(r.ax(), 2);
}

// With two disks, IDs 0 and 1 answer. ID 2 is past the list, LUN 1 does not exist and ID 7 is the
// adapter itself, so these give 82h; adapter 1 gives 81h even with a valid target.
TEST_F(AspiTest, InquiryAndDeviceTypesNameTheAdapterAndItsDisks) {
  std::vector<uint8_t> inquiry(60, 0);
  inquiry[1] = 0xFF;
  WriteLe16(&inquiry[4], 0xAA55);
  WriteLe16(&inquiry[6], 4);
  const std::vector<uint8_t> answer = submit(inquiry);
  EXPECT_EQ(answer[1], kDone);
  EXPECT_EQ(answer[8], 1) << "one host adapter";
  EXPECT_EQ(answer[9], 7) << "its own SCSI ID";
  EXPECT_EQ(std::string(answer.begin() + 10, answer.begin() + 22), "ASPI for DOS");
  struct Case {
    uint8_t adapter, target, lun;
    uint8_t status;
  } cases[] = {{0, 0, 0, kDone}, {0, 1, 0, kDone}, {0, 2, 0, 0x82}, {0, 0, 1, 0x82}, {0, 7, 0, 0x82}, {1, 0, 0, 0x81}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.target));
    // Exactly the 11 bytes this request needs. The last one starts as EEh, so a type of 0 must
    // have been written by the manager.
    std::vector<uint8_t> srb = {1, 0xFF, c.adapter, 0, 0, 0, 0, 0, c.target, c.lun, 0xEE};
    const std::vector<uint8_t> back = submit(srb);
    EXPECT_EQ(back[1], c.status);
    if (c.status == kDone) {
      EXPECT_EQ(back[10], 0x00) << "direct-access device";
    }
  }
}

TEST_F(AspiTest, ExecuteReadsAndDescribesTheDisk) {
  const Outcome inquiry = execute(0, kIn, 56, {0x12, 0, 0, 0, 56, 0});
  EXPECT_EQ(inquiry.status, kDone);
  const std::vector<uint8_t> data = buffer(56);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 29), "ZOVA    EMULATED DISK");
  EXPECT_EQ(std::string(data.begin() + 36, data.begin() + 38), "ZV") << "serial in bytes 36-55";

  EXPECT_EQ(execute(0, kIn, 8, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, kDone);
  // The last sector's address, 63, not the count of 64, followed by the block size 0200h = 512,
  // both big-endian.
  EXPECT_EQ(buffer(8), (std::vector<uint8_t>{0, 0, 0, 63, 0, 0, 2, 0}));

  struct Case {
    const char* what;
    std::vector<uint8_t> cdb;
    uint64_t lba;
    // The second read covers sectors 60 to 63 and so ends exactly at the end of the disk.
    uint32_t count;
  } cases[] = {
      {"READ(10)", Cdb10(0x28, 10, 4), 10, 4},
      {"READ(16)", Cdb16(0x88, 60, 4), 60, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = execute(0, kIn, c.count * 512, c.cdb);
    EXPECT_EQ(o.status, kDone);
    EXPECT_EQ(o.adapter, 0);
    EXPECT_EQ(o.target, 0);
    EXPECT_EQ(buffer(c.count * 512), Slice(image_, c.lba * 512, c.count * 512));
  }
  EXPECT_EQ(execute(0, kIn, 0, {0x00, 0, 0, 0, 0, 0}).status, kDone) << "TEST UNIT READY";
}

TEST_F(AspiTest, FailuresReturnTheTargetStatusAndSenseData) {
  std::vector<uint8_t> data(2 * 512, 0x5A);
  m_.mem().write(LinearOf(kSeg, kBuffer), data.data(), uint32_t(data.size()));
  // The disk refuses the write, and its image must be unchanged afterwards. The same buffer then
  // goes to target 1, where it lands at byte 3 * 512 = 1536.
  const Outcome refused = execute(0, kOut, 1024, Cdb10(0x2A, 3, 2));
  EXPECT_EQ(refused.status, kDoneWithError);
  EXPECT_EQ(refused.target, kScsiStatusCheckCondition);
  // Fixed-format sense: byte 0 is the response code, the low bits of byte 2 the sense key, byte 12
  // the additional code.
  EXPECT_EQ(refused.sense[0], 0x70);
  EXPECT_EQ(refused.sense[2], kSenseDataProtect);
  EXPECT_EQ(refused.sense[12], 0x27) << "write protected";
  EXPECT_EQ(TempDiskFiles::ReadBack(ro_), image_);

  EXPECT_EQ(execute(1, kOut, 1024, Cdb10(0x2A, 3, 2)).status, kDone);
  EXPECT_EQ(Slice(TempDiskFiles::ReadBack(rw_), 3 * 512, 1024), data);

  // Sector 63 exists but 64 does not. The REQUEST SENSE below relies on this being the latest
  // failure.
  const Outcome outOfRange = execute(0, kIn, 1024, Cdb10(0x28, 63, 2));
  EXPECT_EQ(outOfRange.status, kDoneWithError);
  EXPECT_EQ(outOfRange.sense[2], kSenseIllegalRequest);
  EXPECT_EQ(outOfRange.sense[12], 0x21);
  // REQUEST SENSE after the failure returns the same sense.
  EXPECT_EQ(execute(0, kIn, 18, {0x03, 0, 0, 0, 18, 0}).status, kDone);
  EXPECT_EQ(buffer(18)[12], 0x21);

  // Two sectors need 1024 bytes and only one fits, so the adapter reports the error while the
  // target status stays good.
  const Outcome shortBuffer = execute(0, kIn, 512, Cdb10(0x28, 0, 2));
  EXPECT_EQ(shortBuffer.status, kDoneWithError);
  EXPECT_EQ(shortBuffer.adapter, 0x12) << "data overrun";
  EXPECT_EQ(shortBuffer.target, kScsiStatusGood);
  EXPECT_EQ(execute(0, kIn, 512, {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense[12], 0x20)
      << "an opcode the disk does not know";
  EXPECT_EQ(execute(5, kIn, 0, {0x00, 0, 0, 0, 0, 0}).status, 0x82);
  EXPECT_EQ(execute(0, kIn, 0, {0x00, 0, 0, 0, 0}).status, 0x80) << "a 5-byte CDB";
}

TEST(AspiFaultTest, AnUnreadableSectorIsAMediumErrorAtItsAddress) {
  TempDiskFiles files;
  // The map marks one sector, number 12, as unreadable, in the middle of the read of sectors 10 to
  // 13 below.
  DiskSpec spec = Disk(PatternedDisk(files, "bad.img", 32), false, files.writeText("bad.map", "12 1 unc\n"));
  std::string error;
  std::unique_ptr<EmulatedDisk> disk = EmulatedDisk::Open(spec, error);
  ASSERT_TRUE(disk) << error;
  const std::vector<uint8_t> image = TempDiskFiles::ReadBack(spec.path);
  LowMemory mem;
  ScsiDisk target(*disk);
  AspiManager manager(mem, {&target});
  const std::vector<uint8_t> srb = ExecuteSrb(0, kIn, 4 * 512, Cdb10(0x28, 10, 4), 16);
  mem.write(LinearOf(kSeg, kSrb), srb.data(), uint32_t(srb.size()));
  manager.execute(LinearOf(kSeg, kSrb));
  std::vector<uint8_t> back(srb.size()), data(2 * 512);
  mem.read(LinearOf(kSeg, kSrb), back.data(), uint32_t(back.size()));
  mem.read(LinearOf(kSeg, kBuffer), data.data(), uint32_t(data.size()));
  EXPECT_EQ(back[1], kDoneWithError);
  EXPECT_EQ(back[0x19], kScsiStatusCheckCondition);
  const std::vector<uint8_t> sense = Slice(back, 0x40 + 10, 16);
  // F0h is 70h with the valid bit set: bytes 3-6 then hold the address of the failing sector.
  EXPECT_EQ(sense[0], 0xF0) << "valid information";
  EXPECT_EQ(sense[2], kSenseMediumError);
  EXPECT_EQ(ReadBe32(&sense[3]), 12u);
  EXPECT_EQ(sense[12], 0x11);
  EXPECT_EQ(data, Slice(image, 10 * 512, 2 * 512)) << "the sectors before it arrived";
}

// The last address, 2^32 + 15, does not fit in 32 bits, so the 10-byte command answers FFFFFFFFh
// and the 16-byte one gives the real value.
TEST(AspiLargeDiskTest, BeyondTwoTebibytesOnlyReadCapacity16Tells) {
  TempDiskFiles files;
  const uint64_t sectors = (1ull << 32) + 16;
  DiskSpec spec = Disk(files.sparse("large.img", sectors * 512));
  std::string error;
  std::unique_ptr<EmulatedDisk> disk = EmulatedDisk::Open(spec, error);
  ASSERT_TRUE(disk) << error;
  LowMemory mem;
  ScsiDisk target(*disk);
  AspiManager manager(mem, {&target});
  // Runs one command on target 0, expects it to succeed and returns the first length bytes of the
  // buffer.
  auto run = [&](const std::vector<uint8_t>& cdb, uint32_t length) {
    const std::vector<uint8_t> srb = ExecuteSrb(0, kIn, length, cdb, 24);
    mem.write(LinearOf(kSeg, kSrb), srb.data(), uint32_t(srb.size()));
    manager.execute(LinearOf(kSeg, kSrb));
    std::vector<uint8_t> data(length);
    mem.read(LinearOf(kSeg, kBuffer), data.data(), length);
    EXPECT_EQ(mem.read8(LinearOf(kSeg, kSrb) + 1), kDone);
    return data;
  };
  EXPECT_EQ(run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}));
  std::vector<uint8_t> capacity16(16, 0);
  capacity16[0] = 0x9E;
  capacity16[1] = 0x10;
  // The low byte of the allocation length in bytes 10-13, matching the 32 bytes of buffer.
  capacity16[13] = 32;
  const std::vector<uint8_t> c = run(capacity16, 32);
  EXPECT_EQ(ReadBe64(c.data()), sectors - 1);
  EXPECT_EQ(ReadBe32(c.data() + 8), 512u);
  // Reads the last two sectors of the sparse image. The buffer still holds the capacity answer, so
  // zeros at its start must come from this read.
  EXPECT_EQ(run(Cdb16(0x88, sectors - 2, 2), 1024), std::vector<uint8_t>(1024, 0));
}

}  // namespace
}  // namespace zova
