#pragma once
// A PCI IDE controller: two ATA channels with their bus-master registers, at
// the ports its configuration header gives.
#include <array>
#include <cstdint>

#include "host/ata_channel.h"
#include "host/io_ports.h"
#include "host/low_memory.h"
#include "host/pci_config.h"

namespace zova {

class IdeController {
 public:
  IdeController(LowMemory& mem, const IdeControllerPorts& ports);
  IdeController(const IdeController&) = delete;
  IdeController& operator=(const IdeController&) = delete;

  // Maps both command blocks, both control registers (the third port of a
  // control block) and the 16 bus-master ports.
  void install(PortBus& bus);
  AtaChannel& channel(int i) { return channels_[i]; }
  const IdeControllerPorts& ports() const { return ports_; }

 private:
  void installChannel(PortBus& bus, AtaChannel& channel, uint16_t command, uint16_t controlBlock);

  IdeControllerPorts ports_;
  std::array<AtaChannel, 2> channels_;
};

}  // namespace zova
