#pragma once
// The bus-master phase of a DMA command: programming and starting the
// engine, waiting for its end, stopping it.
#include <cstdint>

#include "device/ata_channel_desc.h"

namespace zova {

constexpr uint16_t kBmRegCommand = 0, kBmRegStatus = 2, kBmRegPrdTable = 4;
constexpr uint8_t kBmStart = 0x01, kBmToMemory = 0x08;
constexpr uint8_t kBmActive = 0x01, kBmError = 0x02, kBmInterrupt = 0x04;

struct BmWaitResult {
  bool timedOut = false;
  bool deviceError = false;  // the device ended with ERR: status and error hold it
  bool deviceIdle = false;   // the watch saw the device leave BSY
  uint8_t bmStatus = 0;
  uint8_t status = 0;
  uint8_t error = 0;
};

// Polls the bus-master status until the engine stops, fails or interrupts;
// with a command-block base also watches the device while it is busy.
BmWaitResult BmWaitDone(uint16_t bmStatusPort, uint16_t watchBase, uint32_t units);

// Starts the engine for the prepared table and writes the command; then
// waits as the DMA settings say and stops the engine. False on a timeout;
// status and error keep the device's last word.
struct DmaOutcome {
  bool ok = false;
  bool dmaFailure = false;
};
DmaOutcome AtaRunDma(const AtaChannelDesc& ch, bool isRead, uint8_t command, uint32_t timeout, uint8_t& status,
                     uint8_t& error);

}  // namespace zova
