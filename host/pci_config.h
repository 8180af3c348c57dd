#pragma once
// PCI configuration space through configuration mechanism 1: the dword
// written to port CF8h (bit 31 enable, bus in bits 23-16, device 15-11,
// function 10-8, register 7-2) selects the configuration dword that ports
// CFCh-CFFh read. The functions' headers are fixed (the BIOS has assigned
// their resources), so configuration writes are dropped; functions nobody
// provides, and any read while bit 31 is clear, give all ones.
#include <array>
#include <cstdint>
#include <map>

#include "host/io_ports.h"

namespace zova {

constexpr uint16_t kPciAddressPort = 0xCF8;
constexpr uint16_t kPciDataPort = 0xCFC;
constexpr uint32_t kPciEnable = 0x80000000u;

using PciHeader = std::array<uint8_t, 256>;

class PciConfigSpace {
 public:
  void addFunction(uint8_t bus, uint8_t device, uint8_t function, const PciHeader& header);
  void install(PortBus& ports);

  // The configuration dword that `address` (as written to CF8h) selects.
  uint32_t readConfig(uint32_t address) const;

 private:
  uint32_t readData(uint16_t port) const;

  uint32_t address_ = 0;
  std::map<uint32_t, PciHeader> functions_;  // by bus << 16 | device << 11 | function << 8
};

// Where an IDE controller's two channels and its bus-master registers sit.
// Native channels are given by BAR0-BAR3 (BAR1 and BAR3 name a 4-port block
// whose third port is the control register); legacy ones use 1F0h/3F6h and
// 170h/376h.
struct IdeControllerPorts {
  bool native = false;
  uint16_t primaryCommand = 0x1F0, primaryControlBlock = 0x3F4;
  uint16_t secondaryCommand = 0x170, secondaryControlBlock = 0x374;
  uint16_t busMaster = 0;  // 16 ports, BAR4
};

// Header type 0, class 01h (mass storage) subclass 01h (IDE); programming
// interface 80h (bus master, both channels legacy) or 85h (bus master, both
// channels native).
PciHeader IdeControllerHeader(const IdeControllerPorts& ports);

}  // namespace zova
