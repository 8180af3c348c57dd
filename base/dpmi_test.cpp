#include "base/dpmi.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/machine.h"

namespace zova {
namespace {

class DpmiTest : public ::testing::Test {
 protected:
  DpmiTest() { DpmiUnitInit(); }

  ManualClock clock;
  Machine machine{MachineOptions{}, clock, 0};
};

TEST_F(DpmiTest, DosMemoryRunsOutWithTheHostsCodeAndComesBack) {
  std::vector<uint32_t> blocks;
  for (uint32_t b; (b = DosMemAlloc(0x1000)) != 0;) {
    blocks.push_back(b);
    ASSERT_EQ(DpmiLastError, 0);
    ASSERT_LT(blocks.size(), 64u);
  }
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(DpmiLastError, kDosErrInsufficientMemory);
  // selector << 16 | segment: the selector's base is the segment's address.
  const uint16_t selector = uint16_t(blocks[0] >> 16);
  EXPECT_EQ(DpmiGetSegmentBase(selector), uint32_t(uint16_t(blocks[0])) * 16);

  EXPECT_TRUE(DosMemFree(selector));
  EXPECT_FALSE(DosMemFree(selector));
  EXPECT_EQ(DpmiLastError, kDpmiErrInvalidSelector);
  EXPECT_EQ(DosMemAlloc(0x1000) & 0xFFFF, blocks[0] & 0xFFFF);
  EXPECT_EQ(DpmiLastError, 0);
}

TEST_F(DpmiTest, DescriptorWrappersSetAndReadBack) {
  const uint16_t sel = DpmiAllocDescriptors(1);
  ASSERT_NE(sel, 0);
  EXPECT_TRUE(DpmiSetSegmentBase(sel, 0xA0000));
  EXPECT_TRUE(DpmiSetSegmentLimit(sel, 0xFFFF));
  EXPECT_EQ(DpmiGetSegmentBase(sel), 0xA0000u);
  EXPECT_FALSE(DpmiSetSegmentLimit(sel, 0x100000));  // above 1 MiB and not page-granular
  EXPECT_EQ(DpmiLastError, kDpmiErrInvalidValue);
  EXPECT_EQ(DpmiAllocDescriptors(0), 0);
  EXPECT_EQ(DpmiLastError, kDpmiErrInvalidValue);
}

TEST_F(DpmiTest, PhysicalMappingIsWholeOrNothing) {
  EXPECT_EQ(DpmiMapPhysical(0xFFFF0, 0x30000), 0u);  // would run past the emulated memory
  EXPECT_EQ(DpmiLastError, kDpmiErrInvalidValue);
  EXPECT_EQ(DpmiMapPhysical(0xA0000, 0x20000), 0xA0000u);
  EXPECT_EQ(DpmiLastError, 0);
  EXPECT_TRUE(DpmiUnmapPhysical(0xA0000));
  EXPECT_FALSE(DpmiUnmapPhysical(0xA0000));
}

int g_lockedData[16];
void LockedCode() {}

TEST_F(DpmiTest, LockingProgramMemorySucceeds) {
  const void* code = reinterpret_cast<const void*>(&LockedCode);
  EXPECT_TRUE(DpmiLockData(g_lockedData, sizeof g_lockedData));
  EXPECT_TRUE(DpmiLockCode(code, 64));
  EXPECT_TRUE(DpmiUnlockData(g_lockedData, sizeof g_lockedData));
  EXPECT_TRUE(DpmiUnlockCode(code, 64));
  EXPECT_TRUE(DpmiUnlockLinear(0x1000, 16));
  EXPECT_EQ(DpmiLastError, 0);
}

}  // namespace
}  // namespace zova
