#pragma once
// The IDE channels found in PCI configuration space (mechanism 1).
#include <cstdint>

namespace zova {

constexpr int kMaxPciIdeChannels = 64;
constexpr int kPciHeaderBytes = 256;

struct PciIdeChannel {
  uint8_t bus = 0, device = 0, function = 0;
  uint16_t vendorId = 0, deviceId = 0;
  uint8_t subclass = 0, progIf = 0;
  uint8_t channel = 0;  // 0 primary, 1 secondary
  uint16_t commandBase = 0;
  uint16_t controlPort = 0;
  uint32_t busMasterBase = 0;
  bool legacy = false;
};

uint32_t PciConfigRead(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg);
// Adds the channels of one function whose header is given; the count never
// passes kMaxPciIdeChannels.
void PciAddIdeChannels(uint8_t bus, uint8_t device, uint8_t function, int& count, PciIdeChannel* list,
                       const uint8_t* header);
void PciScanIdeControllers(PciIdeChannel* list, int& count);

}  // namespace zova
