#include "device/conv_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/dpmi.h"
#include "base/realmode_buffer.h"
#include "device/page_buffer.h"
#include "host/machine.h"

namespace zova {
namespace {

struct PartCase {
  uint16_t segment;
  uint32_t offset, size;
  uint32_t length, realAddress;
};

TEST(ConvBufferLargestPartTest, StaysOnOneSideOfA64KBoundary) {
  const PartCase cases[] = {
      {0x1000, 0, 0x8000, 0x8000, 0x10000000},       // starts on a boundary, fits before the next
      {0x1000, 0x25, 0x100, 0x100, 0x10020005},      // normalised: segment + offset / 16, offset & 0Fh
      {0x1F00, 0, 0x4000, 0x3000, 0x20000000},       // more lies behind the boundary
      {0x1800, 0, 0x10000, 0x8000, 0x20000000},      // equal halves: the part behind is taken
      {0x1C00, 0, 0x8000, 0x4000, 0x20000000},       // equal halves again
      {0x1A00, 0, 0x8000, 0x6000, 0x1A000000},       // the part before is longer
      {0x1FF0, 8, 0x20000, 0x10000, 0x20000000},     // a 128 KB block: at most 64 KB from a segment
      {0x1000, 0, 0, 0, 0x10000000},
  };
  for (const PartCase& c : cases) {
    const ConvBufferPart p = ConvBufferLargestPart(c.segment, c.offset, c.size);
    EXPECT_EQ(p.length, c.length) << std::hex << c.segment << ":" << c.offset << " " << c.size;
    EXPECT_EQ(p.realAddress, c.realAddress) << std::hex << c.segment << ":" << c.offset << " " << c.size;
  }
}

class ConvBuffersTest : public ::testing::Test {
 protected:
  ConvBuffersTest() { DpmiUnitInit(); }
  ~ConvBuffersTest() override { ConvBuffersFree(); }

  ManualClock clock;
  Machine machine{MachineOptions{}, clock, 0};
};

TEST_F(ConvBuffersTest, OwnBlockBecomesThePrimaryAndCopiesRoundTrip) {
  ConvBuffersCreate();
  const ConventionalBuffers& b = ConvBuffers();
  const TransferBufferInfo& transfer = TransferBuffer();
  ASSERT_NE(b.blockSelector, 0);
  EXPECT_GT(b.primary.size, ConvBufferLargestPart(transfer.segment, transfer.offset, transfer.size).length);
  EXPECT_EQ(b.primary.linear, uint32_t(b.primary.segment) * 16 + b.primary.offset);
  // The primary never crosses a 64 KB boundary.
  EXPECT_EQ(b.primary.linear / 0x10000, (b.primary.linear + b.primary.size - 1) / 0x10000);
  EXPECT_EQ(b.secondary.linear, transfer.linear);
  EXPECT_EQ(b.secondary.size, transfer.size);

  std::vector<uint8_t> data(b.primary.size), back(b.primary.size);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  ASSERT_TRUE(PrimaryBufferWrite(data.data(), data.size()));
  EXPECT_EQ(std::memcmp(machine.memory().at(b.primary.linear, data.size()), data.data(), data.size()), 0);
  ASSERT_TRUE(PrimaryBufferRead(back.data(), back.size()));
  EXPECT_EQ(back, data);
  EXPECT_FALSE(PrimaryBufferWrite(data.data(), b.primary.size + 1));  // never past the buffer

  const char text[] = "secondary";
  char out[sizeof text] = {};
  ASSERT_TRUE(SecondaryBufferWrite(text, sizeof text));
  ASSERT_TRUE(SecondaryBufferRead(out, sizeof out));
  EXPECT_STREQ(out, text);

  const uint16_t selector = b.blockSelector;
  ConvBuffersFree();
  EXPECT_EQ(ConvBuffers().primary.size, 0u);
  EXPECT_EQ(ConvBuffers().secondary.size, 0u);
  EXPECT_FALSE(DosMemFree(selector));  // already given back
}

TEST_F(ConvBuffersTest, WithoutConventionalMemoryThePrimaryIsEmpty) {
  std::vector<uint32_t> blocks;
  for (uint16_t paragraphs = 0x1000; paragraphs != 0; paragraphs /= 2)
    while (uint32_t block = DosMemAlloc(paragraphs)) blocks.push_back(block);
  ConvBuffersCreate();
  EXPECT_EQ(ConvBuffers().blockSelector, 0);
  EXPECT_EQ(ConvBuffers().primary.size, 0u);
  for (uint32_t block : blocks) DosMemFree(uint16_t(block >> 16));
}

TEST(PageBufferTest, AlignedInsideTheRawBlock) {
  void* raw = nullptr;
  void* aligned = PageAlignedAlloc(&raw, 10000);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % kPageBytes, 0u);
  EXPECT_GE(static_cast<uint8_t*>(aligned), static_cast<uint8_t*>(raw));
  EXPECT_LE(static_cast<uint8_t*>(aligned) + 10000, static_cast<uint8_t*>(raw) + 10000 + kPageBytes);
  std::memset(aligned, 0xAB, 10000);
  PageAlignedFree(&raw, &aligned);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(aligned, nullptr);
}

}  // namespace
}  // namespace zova
