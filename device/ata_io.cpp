#include "device/ata_io.h"

#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "host/io_ports.h"

namespace zova {
namespace {

// Reads the status once and returns at once when `done` holds; otherwise
// polls under a budget of `units`.
template <typename Done>
AtaWaitResult AtaWaitFor(uint16_t base, uint32_t units, Done done) {
  const uint16_t statusPort = uint16_t(base + kAtaRegStatus);
  uint8_t status = PortIn8(statusPort);
  if (!done(status)) {
    WaitBudgetStart(units);
    do {
      if (WaitBudgetExpired()) return {true, status, 0};
      status = PortIn8(statusPort);
    } while (!done(status));
  }
  const uint8_t error = (status & kAtaStatusErr) ? PortIn8(uint16_t(base + kAtaRegError)) : 0;
  return {false, status, error};
}

bool NotBusy(uint8_t s) { return !(s & kAtaStatusBsy); }

using WordMove = void (*)(uint16_t port, uint8_t* buffer, size_t words);

void MoveIn(uint16_t port, uint8_t* buffer, size_t words) {
  // The buffer need not be 2-aligned; the words go through a bounce block.
  uint16_t block[256];
  while (words != 0) {
    const size_t n = words < 256 ? words : 256;
    PortInString16(port, block, n);
    for (size_t i = 0; i < n; ++i) {
      buffer[2 * i] = uint8_t(block[i]);
      buffer[2 * i + 1] = uint8_t(block[i] >> 8);
    }
    buffer += 2 * n;
    words -= n;
  }
}

void MoveOut(uint16_t port, uint8_t* buffer, size_t words) {
  uint16_t block[256];
  while (words != 0) {
    const size_t n = words < 256 ? words : 256;
    for (size_t i = 0; i < n; ++i) block[i] = uint16_t(buffer[2 * i] | buffer[2 * i + 1] << 8);
    PortOutString16(port, block, n);
    buffer += 2 * n;
    words -= n;
  }
}

AtaWaitResult AtaPioBlocks(PioTransfer& t, WordMove move) {
  const uint16_t base = uint16_t(t.commandBase);
  const uint16_t control = uint16_t(t.controlPort);
  while (t.blocks != 0) {
    const AtaWaitResult drq = AtaWaitDrq(base, t.drqWait);
    if (drq.timedOut || !(drq.status & kAtaStatusDrq)) return drq;
    move(uint16_t(base + kAtaRegData), t.buffer, t.wordsPerBlock);
    PortIn8(control);
    if (--t.blocks != 0) t.buffer += size_t(t.wordsPerBlock) * 2;
  }
  AtaWaitResult end = AtaWaitNotBusy(base, t.completionWait);
  // A device that still asks for data did not take the transfer as given.
  if (end.status & kAtaStatusDrq) end.timedOut = true;
  return end;
}

}  // namespace

void AtaPause400ns(uint16_t statusPort) {
  for (int i = 0; i < 4; ++i) PortIn8(statusPort);
}

AtaWaitResult AtaWaitNotBusy(uint16_t base, uint32_t units) { return AtaWaitFor(base, units, NotBusy); }

AtaWaitResult AtaWaitDrq(uint16_t base, uint32_t units) {
  return AtaWaitFor(base, units, [](uint8_t s) { return NotBusy(s) && (s & (kAtaStatusDrq | kAtaStatusErr)); });
}

AtaWaitResult AtaWaitReady(uint16_t base, uint32_t units) {
  return AtaWaitFor(base, units, [](uint8_t s) { return (s & (kAtaStatusBsy | kAtaStatusDrdy)) == kAtaStatusDrdy; });
}

AtaWaitResult AtaWaitIdle(uint16_t base, uint32_t units) {
  return AtaWaitFor(base, units, [](uint8_t s) { return !(s & (kAtaStatusBsy | kAtaStatusDrq)); });
}

bool AtaSelectDevice(uint16_t base, uint8_t deviceHead, uint32_t units) {
  if (AtaWaitIdle(base, units).timedOut) return false;
  PortOut8(uint16_t(base + kAtaRegDevice), deviceHead);
  AtaPause400ns(uint16_t(base + kAtaRegStatus));
  return !AtaWaitIdle(base, units).timedOut;
}

bool AtaSoftReset(uint16_t controlPort, uint16_t base, uint32_t units) {
  PortIn8(controlPort);
  PortOut8(controlPort, kAtaControlSrst);
  PortIn8(controlPort);
  AtaBusyPause(kAtaPauseSrstHeld);
  PortOut8(controlPort, 0);
  AtaPause400ns(controlPort);
  // Not DRDY: a packet device leaves it clear after a reset, and its channel
  // would then never count as reset.
  return !AtaWaitNotBusy(base, units).timedOut;
}

void AtaIssueDeviceReset(uint16_t base, uint8_t deviceHead) {
  PortOut8(uint16_t(base + kAtaRegDevice), deviceHead);
  AtaBusyPause(kAtaPauseBeforeDeviceReset);
  PortOut8(uint16_t(base + kAtaRegCommand), kAtaCmdDeviceReset);
}

AtaWaitResult AtaPioIn(PioTransfer& transfer) {
  AtaPause400ns(uint16_t(transfer.controlPort));
  return AtaPioBlocks(transfer, MoveIn);
}

AtaWaitResult AtaPioOut(PioTransfer& transfer) {
  AtaBusyPause(kAtaPauseBeforePioOut);
  PortIn8(uint16_t(transfer.controlPort));
  return AtaPioBlocks(transfer, MoveOut);
}

}  // namespace zova
