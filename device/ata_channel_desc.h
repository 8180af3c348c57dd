#pragma once
// One unit: one device position on one ATA channel, with the status and
// error its most recent command left.
#include <cstdint>

namespace zova {

struct AtaChannelDesc {
  uint8_t busMaster = 0;  // reserved for a Serial-ATA marking; always 0
  int32_t reserved = -1;
  uint32_t device = 0;    // 0 master, 1 slave
  uint32_t channel = 0;   // 0 primary, 1 secondary
  uint16_t busMasterBase = 0;
  uint16_t commandBase = 0;
  uint16_t controlPort = 0;
  // What a command left; kept even through a const descriptor, as the
  // handler script reads them after a failed transfer.
  mutable uint8_t lastStatus = 0;
  mutable uint8_t lastError = 0;
};

// The settings of the ATA layer, in 10-ms units where they are times
// ("detectcpuspeed=" is the wait calibration's TSC flag).
struct AtaSettings {
  uint32_t detectTimeout = 70;    // "atadetecttimeout="
  uint8_t detectReset = 1;        // "atadetectreset="
  uint32_t resetTimeout = 300;    // "ataresettimeout="
  uint8_t resetIfBusy = 1;        // "ataresetifbusy="
  uint32_t packetTimeout = 25;    // "atapipackettimeout="
  uint8_t pciScan = 1;            // "pciscan="
  uint8_t pciDevsMask = 3;        // "pcidevsmask=": bit 0 master, bit 1 slave
  uint8_t dmaWaitChannel = 1;     // "dmawaitchannel="
  uint8_t dmaReqIntr = 0;         // "dmareqintr="
  uint8_t dmaTestingStatus = 0;   // "dmatestingstatus="
  uint8_t dmaCheckDevStatus = 1;  // "dmacheckdevstatus="
};

AtaSettings& AtaSettingsInForce();

}  // namespace zova
