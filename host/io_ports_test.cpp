/*
 * Tries a bare PortBus with small lambda handlers, then the port functions through a machine.
 */
#include "host/io_ports.h"

#include <gtest/gtest.h>

#include "host/machine.h"

namespace zova {
namespace {

TEST(PortBus, UnmappedPortsFloatHighAndWritesAreDropped) {
  PortBus bus;
  EXPECT_EQ(bus.read(0x1F7, 1), 0xFFu);
  EXPECT_EQ(bus.read(0x1F0, 2), 0xFFFFu);
  EXPECT_EQ(bus.read(0xCFC, 4), 0xFFFFFFFFu);
  bus.write(0x80, 0x12, 1);
}

TEST(PortBus, MappedRangeSeesItsPortsAndWidths) {
  PortBus bus;
  uint32_t last = 0;
  int lastWidth = 0;
  bus.map(0x170, 8, [](uint16_t port, int) { return uint32_t(port) << 4; },
          [&](uint16_t, uint32_t v, int w) { last = v; lastWidth = w; });
  // The handler returns 1770h, of which a one-byte read keeps 70h.
  EXPECT_EQ(bus.read(0x177, 1), 0x70u);  // cut to the width read
  EXPECT_EQ(bus.read(0x178, 1), 0xFFu);  // just past the range
  bus.write(0x170, 0x12345, 2);
  EXPECT_EQ(last, 0x2345u);
  EXPECT_EQ(lastWidth, 2);
  bus.map(0x174, 1, [](uint16_t, int) { return 7u; }, nullptr);  // replaces the overlapped range
  EXPECT_EQ(bus.read(0x174, 1), 7u);
  // Mapping 174h removed the whole eight-port range, so its other ports float again.
  EXPECT_EQ(bus.read(0x170, 1), 0xFFu);
}

TEST(PortBus, ProgramInstructionsReachTheCurrentMachine) {
  // Has to run before the machine below is built, which then becomes the current one.
  EXPECT_EQ(PortIn8(0x60), 0xFF);  // no machine
  Machine m(MachineOptions{});
  uint16_t words[3] = {};
  uint16_t next = 1;
  // Each read returns the next number, so the words show one port read per word, in order.
  m.ports().map(0x1F0, 1, [&](uint16_t, int) { return uint32_t(next++); }, nullptr);
  PortInString16(0x1F0, words, 3);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[2], 3);
}

}  // namespace
}  // namespace zova
