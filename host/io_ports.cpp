/*
 * Routes port accesses to handlers by port number. PortBus keeps a list of ranges that never
 * overlap, because map clears the ports first, and masks values to the access width both ways. The
 * free functions look up the current machine's bus on every call.
 */
#include "host/io_ports.h"

#include <algorithm>

#include "host/machine.h"

namespace zova {
namespace {

// Also serves as the width mask: two bytes give (1 << 16) - 1 = FFFFh. Four bytes are a case apart
// because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t FloatingBus(int width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

bool Overlaps(uint16_t a, uint16_t n, uint16_t b, uint16_t m) {
  // Summed in 32 bits, so a range that ends at port FFFFh does not wrap round to 0.
  return uint32_t(a) < uint32_t(b) + m && uint32_t(b) < uint32_t(a) + n;
}

PortBus* CurrentBus() {
  Machine* m = Machine::Current();
  return m ? &m->ports() : nullptr;
}

}  // namespace

void PortBus::map(uint16_t first, uint16_t count, ReadFn read, WriteFn write) {
  unmap(first, count);
  ranges_.push_back({first, count, std::move(read), std::move(write)});
}

// Drops whole ranges, not just the shared ports: unmapping 174h out of 170h..177h leaves all eight
// unmapped.
void PortBus::unmap(uint16_t first, uint16_t count) {
  std::erase_if(ranges_, [&](const Range& r) { return Overlaps(r.first, r.count, first, count); });
}

const PortBus::Range* PortBus::find(uint16_t port) const {
  for (const Range& r : ranges_)
    if (port >= r.first && uint32_t(port) < uint32_t(r.first) + r.count) return &r;
  return nullptr;
}

uint32_t PortBus::read(uint16_t port, int width) {
  // Only the first port is looked up; a wide access goes whole to that range's handler, which must
  // cope with bytes past its end.
  const Range* r = find(port);
  if (!r || !r->read) return FloatingBus(width);
  return r->read(port, width) & FloatingBus(width);
}

void PortBus::write(uint16_t port, uint32_t value, int width) {
  const Range* r = find(port);
  if (r && r->write) r->write(port, value & FloatingBus(width), width);
}

uint8_t PortIn8(uint16_t port) {
  PortBus* bus = CurrentBus();
  return uint8_t(bus ? bus->read(port, 1) : FloatingBus(1));
}

uint16_t PortIn16(uint16_t port) {
  PortBus* bus = CurrentBus();
  return uint16_t(bus ? bus->read(port, 2) : FloatingBus(2));
}

uint32_t PortIn32(uint16_t port) {
  PortBus* bus = CurrentBus();
  return bus ? bus->read(port, 4) : FloatingBus(4);
}

void PortOut8(uint16_t port, uint8_t value) {
  if (PortBus* bus = CurrentBus()) bus->write(port, value, 1);
}

void PortOut16(uint16_t port, uint16_t value) {
  if (PortBus* bus = CurrentBus()) bus->write(port, value, 2);
}

void PortOut32(uint16_t port, uint32_t value) {
  if (PortBus* bus = CurrentBus()) bus->write(port, value, 4);
}

void PortInString16(uint16_t port, uint16_t* dst, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] = PortIn16(port);
}

void PortOutString16(uint16_t port, const uint16_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) PortOut16(port, src[i]);
}

}  // namespace zova
