#pragma once
// Polling primitives over one ATA channel: waits on the status register,
// device selection, resets and the PIO data loops. Every wait is bounded by
// a wait budget in 10-ms units; none relies on an interrupt.
#include <cstdint>

namespace zova {

struct AtaWaitResult {
  bool timedOut = false;
  uint8_t status = 0;
  uint8_t error = 0;  // read only when ERR is set, else 0
};

struct PioTransfer {
  uint32_t busMasterBase = 0;
  uint32_t controlPort = 0;
  uint32_t commandBase = 0;
  uint8_t* buffer = nullptr;  // advanced block by block
  uint32_t wordsPerBlock = 0;
  uint32_t blocks = 0;  // counted down
  uint32_t completionWait = 0;
  uint32_t drqWait = 0;
};

// Four reads of a status register.
void AtaPause400ns(uint16_t statusPort);

AtaWaitResult AtaWaitNotBusy(uint16_t base, uint32_t units);
AtaWaitResult AtaWaitDrq(uint16_t base, uint32_t units);
AtaWaitResult AtaWaitReady(uint16_t base, uint32_t units);
AtaWaitResult AtaWaitIdle(uint16_t base, uint32_t units);

bool AtaSelectDevice(uint16_t base, uint8_t deviceHead, uint32_t units);
bool AtaSoftReset(uint16_t controlPort, uint16_t base, uint32_t units);
void AtaIssueDeviceReset(uint16_t base, uint8_t deviceHead);

AtaWaitResult AtaPioIn(PioTransfer& transfer);
AtaWaitResult AtaPioOut(PioTransfer& transfer);

}  // namespace zova
