/*
 * Runs the protected-mode int 21h handler DosExtenderInt21 against a 200,000-byte file in a
 * temporary folder mapped as T:. Files are opened and closed through int31 service 0300h with a
 * real-mode register record, while reads go to the extender with a selector and a 32-bit offset,
 * so a handle from one entry has to work in the other. Each test fills its buffer with 0xEE first,
 * which shows whether a call wrote past the data it reported or wrote at all when it failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos_errors.h"
#include "host/machine.h"
#include "host/machine_layout.h"
#include "host/page_block.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr uint32_t kFileBytes = 200000;  // more than the transfer buffer and a 16-bit count

class ExtenderReadTest : public ::testing::Test {
 protected:
  ExtenderReadTest() {
    // i * 7 alone repeats every 256 bytes; adding i >> 9 makes neighbouring 512-byte blocks
    // differ, so a read from the wrong block shows. Byte 0 is 0, while byte 512 is 3584 + 1, which
    // is 1 after the cut to eight bits.
    for (uint32_t i = 0; i < kFileBytes; ++i) bytes_[i] = uint8_t(i * 7 + (i >> 9));
    folder_.WriteBytes("DISK.IMG", bytes_);
    // Index 19 is T:, counting from A: as 0. The options must be filled in before the Machine is
    // built from them.
    options_.drives[19] = folder_.path().string();
    machine_ = std::make_unique<Machine>(options_, clock_, 0);
  }

  // Int 21h through the real-mode door, as the program calls DOS.
  void Int21(RealModeRegs& rec) {
    DpmiRegs r;
    r.setAx(0x0300);
    r.setBl(0x21);
    r.es = machine_->startupInfo().dataSelector;
    // The record's host address is itself the offset within the data selector.
    r.edi = reinterpret_cast<uintptr_t>(&rec);
    machine_->int31(r);
    EXPECT_FALSE(r.carry || rec.carry());
  }

  // 3Dh, as the program opens files.
  uint16_t Open(const std::string& path) {
    // Real-mode DOS takes a segment:offset pointer, so the path, with its terminating zero, is
    // copied to the transfer buffer. A buffer at 0x12345 would be passed as 1234:0005.
    const uint32_t tb = machine_->startupInfo().transferBufferLinear;
    machine_->memory().write(tb, path.c_str(), uint32_t(path.size() + 1));
    RealModeRegs rec{};
    rec.setAx(0x3D00);
    rec.ds = uint16_t(tb >> 4);
    rec.setDx(uint16_t(tb & 0xF));
    Int21(rec);
    return rec.ax();
  }

  void Close(uint16_t handle) {
    RealModeRegs rec{};
    rec.setAh(0x3E);
    rec.setBx(handle);
    Int21(rec);
  }

  // A selector of 0 stands for the program's own data selector. The registers are returned
  // unchecked, so that callers can test failures too.
  DpmiRegs Read(uint16_t handle, void* buffer, uint32_t count, uint16_t selector = 0) {
    DpmiRegs r;
    r.eax = 0x3F00;
    r.ebx = handle;
    r.ecx = count;
    r.ds = selector ? selector : machine_->startupInfo().dataSelector;
    r.edx = reinterpret_cast<uintptr_t>(buffer);
    DosExtenderInt21(r);
    return r;
  }

  test::TempFolder folder_;
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kFileBytes);
  MachineOptions options_;
  ManualClock clock_;
  // Declared last and therefore destroyed first, while the clock and the folder still exist.
  std::unique_ptr<Machine> machine_;
};

TEST_F(ExtenderReadTest, ReadsLandStraightInProgramMemoryWithThirtyTwoBitCounts) {
  const uint16_t handle = Open("T:\\DISK.IMG");
  std::vector<uint8_t> got(kFileBytes + 100, 0xEE);
  // A count cut to 16 bits would be 18928 instead of 150000, and the check of EAX would fail.
  const uint32_t first = 150000;
  DpmiRegs r = Read(handle, got.data(), first);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.eax, first);
  // The file pointer moved on: the rest comes short at the end of the file.
  r = Read(handle, got.data() + first, 100000);
  ASSERT_FALSE(r.carry);
  // 100000 bytes are asked for but only 50000 remain; a short read is a success with the smaller
  // count, not an error.
  EXPECT_EQ(r.eax, kFileBytes - first);
  EXPECT_TRUE(std::equal(bytes_.begin(), bytes_.end(), got.begin()));
  EXPECT_EQ(got[kFileBytes], 0xEE);
}

// Some placements of the buffer against the file's pages make the host's
// copy slow and go another way: the bytes are the same for every one, in
// reads longer than a staging piece, to the end of the file and no further.
TEST_F(ExtenderReadTest, EveryPlacementOfTheBufferGetsTheFilesBytes) {
  const uint32_t placements[] = {0, 8, 16, 31, 32, 528, 4000};
  const uint32_t positions[] = {0, 512, 100};
  for (const uint32_t position : positions) {
    for (const uint32_t placement : placements) {
      const uint16_t handle = Open("T:\\DISK.IMG");
      PageBlock block = PageBlockAlloc(placement + kFileBytes + 100);
      uint8_t* got = block.get() + placement;
      std::fill(got, got + kFileBytes + 100, 0xEE);
      if (position > 0) {
        // Moves the file pointer by reading, since the extender has no seek. The bytes this leaves
        // at the start of the buffer are overwritten by the read under test.
        ASSERT_EQ(Read(handle, got, position).eax, position);
      }
      const DpmiRegs r = Read(handle, got, kFileBytes);
      ASSERT_FALSE(r.carry);
      EXPECT_EQ(r.eax, kFileBytes - position) << placement << " " << position;
      EXPECT_TRUE(std::equal(bytes_.begin() + position, bytes_.end(), got)) << placement << " " << position;
      // The first byte after the data must still hold the fill value. The earlier read put at most
      // 512 bytes at the front, far below this index.
      EXPECT_EQ(got[kFileBytes - position], 0xEE) << placement << " " << position;
      Close(handle);
    }
  }
}

TEST_F(ExtenderReadTest, FailuresComeBackAsDosErrorsAndTouchNothing) {
  const uint16_t handle = Open("T:\\DISK.IMG");
  std::vector<uint8_t> got(16, 0xEE);
  struct Case {
    const char* what;
    uint32_t eax;
    uint16_t handle;
    uint16_t selector;
    uint16_t error;
  } cases[] = {
      {"a selector that names nothing", 0x3F00, handle, 0x7FF8, kDosErrBadAddress},
      {"a closed handle", 0x3F00, 77, 0, kDosErrInvalidHandle},
      {"a write to a handle opened for reading", 0x4000, handle, 0, kDosErrAccessDenied},
      {"a seek, which is not translated", 0x4200, handle, 0, kDosErrInvalidFunction},
  };
  for (const Case& c : cases) {
    DpmiRegs r;
    r.eax = c.eax;
    r.ebx = c.handle;
    r.ecx = uint32_t(got.size());
    r.ds = c.selector ? c.selector : machine_->startupInfo().dataSelector;
    r.edx = reinterpret_cast<uintptr_t>(got.data());
    DosExtenderInt21(r);
    EXPECT_TRUE(r.carry) << c.what;
    EXPECT_EQ(r.ax(), c.error) << c.what;
  }
  EXPECT_EQ(got, std::vector<uint8_t>(16, 0xEE));
  machine_.reset();
  // With the machine gone there is no startupInfo to ask, so a selector is passed explicitly; the
  // call fails before the selector is looked at.
  const DpmiRegs r = Read(handle, got.data(), 1, 0x10);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax(), kDpmiErrUnsupported);
}

}  // namespace
}  // namespace zova
