#pragma once
// The machine's I/O port space. Emulated hardware (keyboard controller, VGA,
// CMOS, PCI configuration, ATA channels) maps the ports it decodes; a read of
// a port nobody decodes floats high (all ones), a write to one is dropped.
#include <cstdint>
#include <functional>
#include <vector>

namespace zova {

class PortBus {
 public:
  // width is 1, 2 or 4 bytes.
  using ReadFn = std::function<uint32_t(uint16_t port, int width)>;
  using WriteFn = std::function<void(uint16_t port, uint32_t value, int width)>;

  // Ports first .. first + count - 1 go to these handlers from now on; a
  // later mapping of the same ports replaces the earlier one.
  void map(uint16_t first, uint16_t count, ReadFn read, WriteFn write);
  void unmap(uint16_t first, uint16_t count);

  uint32_t read(uint16_t port, int width);
  void write(uint16_t port, uint32_t value, int width);

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    ReadFn read;
    WriteFn write;
  };
  const Range* find(uint16_t port) const;

  std::vector<Range> ranges_;
};

// The program's IN and OUT instructions, on the current machine. Without a
// machine every read floats high.
uint8_t PortIn8(uint16_t port);
uint16_t PortIn16(uint16_t port);
uint32_t PortIn32(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
void PortOut16(uint16_t port, uint16_t value);
void PortOut32(uint16_t port, uint32_t value);
// REP INSW / REP OUTSW.
void PortInString16(uint16_t port, uint16_t* dst, size_t count);
void PortOutString16(uint16_t port, const uint16_t* src, size_t count);

}  // namespace zova
