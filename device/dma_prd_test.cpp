/*
 * Checks the DMA table layout in two ways: as arithmetic on made-up addresses, and on a test
 * machine whose memory receives the table. The layout cases turn the template entries into text
 * and compare it with the expected split. The last test works on the shared state behind DmaState,
 * so it builds before it prepares and frees at the end.
 */
#include "device/dma_prd.h"

#include <gtest/gtest.h>

#include <string>

#include "base/endian.h"
#include "base/realmode.h"
#include "device/conv_buffers.h"
#include "device/hardware_test_machine.h"

namespace zova {
namespace {

// A byte count of 0 prints as 65536, because a full 64 KB block does not fit the 16-bit field; "$"
// marks the end flag.
std::string Entries(const std::vector<PrdEntry>& entries) {
  std::string t;
  for (const PrdEntry& e : entries)
    t += std::to_string(e.address) + ":" + std::to_string(e.byteCount == 0 ? 65536 : e.byteCount) +
         (e.flags & kPrdEndOfTable ? "$ " : " ");
  return t;
}

TEST(DmaPrd, LayoutSplitsAtPhysicalBoundaries) {
  struct Case {
    const char* name;
    uint32_t data, size, table, space;
    const char* entries;
    uint32_t tableAt;
  } cases[] = {
      {"4 KB below a boundary", 0x2F000, 0x10000, 0x50000, 256, "192512:4096 196608:61440$ ", 0x50000},
      {"one whole block", 0x30000, 0x10000, 0x50000, 256, "196608:65536$ ", 0x50000},
      {"no room for a second entry", 0x2F000, 0x10000, 0x50000, 8, "192512:4096$ ", 0x50000},
      // Twice the distance to the next boundary is below the space: the
      // table moves up to the boundary.
      {"table moved to a boundary", 0x30000, 0x20000, 0x5FFF8, 64, "196608:65536 262144:65536$ ", 0x60000},
  };
  for (const Case& c : cases) {
    DmaTables t;
    // In the first case 0x2F000 lies 4,096 bytes below 0x30000, so 65,536 bytes split into 4,096
    // and 61,440. In the last one 0x5FFF8 is 8 bytes below 0x60000, and twice 8 is less than 64,
    // so the table moves.
    DmaPrdLayout(c.data, c.size, c.table, c.space, t);
    ASSERT_TRUE(t.ready) << c.name;
    EXPECT_EQ(Entries(t.templ), c.entries) << c.name;
    EXPECT_EQ(t.tableAddress, c.tableAt) << c.name;
    EXPECT_EQ(t.tableBytes, t.templ.size() * kPrdEntryBytes) << c.name;
  }
  DmaTables small;
  DmaPrdLayout(0x30000, 511, 0x50000, 256, small);
  EXPECT_FALSE(small.ready);
}

TEST(DmaPrd, AtMostThirtySixEntries) {
  // 40 blocks of 64 KB would need 40 entries (beyond the first megabyte, but
  // the layout does not care).
  DmaTables t;
  DmaPrdLayout(0x100000, 40 * 0x10000, 0x50000, 1024, t);
  ASSERT_TRUE(t.ready);
  EXPECT_EQ(t.templ.size(), size_t(kPrdMaxEntries));
  EXPECT_EQ(t.totalBytes, uint32_t(kPrdMaxEntries) * 0x10000);
  EXPECT_TRUE(t.templ.back().flags & kPrdEndOfTable);
}

TEST(DmaPrd, PrepareCutsTheEntriesAndWritesTheTable) {
  test::HardwareMachine m({});
  ASSERT_TRUE(m.ok());
  DmaPrdBuild();
  DmaTables& t = DmaState();
  ASSERT_TRUE(t.ready);
  EXPECT_EQ(t.dataAddress, ConvBuffers().primary.linear);
  // The first run depends on where the buffer lies, so the case takes its length from the
  // template.
  const uint32_t first = t.templ[0].byteCount == 0 ? 0x10000 : t.templ[0].byteCount;
  struct Case {
    uint32_t bytes;
    size_t entries;
    uint32_t lastCount;
  } cases[] = {{first, 1, first}, {512, 1, 512}};
  for (const Case& c : cases) {
    DmaPrdPrepare(c.bytes);
    uint8_t table[kPrdEntryBytes * 2] = {};
    // The physical address becomes segment and offset: 0x12345 gives 0x12340005, that is
    // 1234:0005.
    ASSERT_TRUE(RealMemRead((t.tableAddress >> 4) << 16 | (t.tableAddress & 0xF), table, sizeof table));
    const uint8_t* last = table + (c.entries - 1) * kPrdEntryBytes;
    EXPECT_EQ(LoadLe32(table), t.dataAddress);
    EXPECT_EQ(LoadLe16(last + 4), uint16_t(c.lastCount)) << c.bytes;
    EXPECT_EQ(LoadLe16(last + 6), kPrdEndOfTable) << c.bytes;
  }
  DmaPrdFree();
  EXPECT_FALSE(DmaState().ready);
}

}  // namespace
}  // namespace zova
