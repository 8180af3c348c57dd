#include "device/ata_dma.h"

#include "device/ata_io.h"
#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "device/dma_prd.h"
#include "host/io_ports.h"

namespace zova {
namespace {

bool EngineDone(uint8_t bm) { return !(bm & kBmActive) || (bm & (kBmError | kBmInterrupt)); }

}  // namespace

BmWaitResult BmWaitDone(uint16_t bmStatusPort, uint16_t watchBase, uint32_t units) {
  BmWaitResult r;
  bool watching = watchBase != 0;
  r.bmStatus = PortIn8(bmStatusPort);
  if (EngineDone(r.bmStatus)) return r;
  WaitBudgetStart(units);
  for (;;) {
    if (WaitBudgetExpired()) {
      r.timedOut = true;
      return r;
    }
    r.bmStatus = PortIn8(bmStatusPort);
    if (EngineDone(r.bmStatus)) return r;
    if (!watching) continue;
    const uint8_t status = PortIn8(uint16_t(watchBase + kAtaRegStatus));
    if (status & kAtaStatusBsy) continue;
    watching = false;
    r.deviceIdle = true;
    if (status & kAtaStatusErr) {
      r.deviceError = true;
      r.status = status;
      r.error = PortIn8(uint16_t(watchBase + kAtaRegError));
      return r;
    }
  }
}

DmaOutcome AtaRunDma(const AtaChannelDesc& ch, bool isRead, uint8_t command, uint32_t timeout, uint8_t& status,
                     uint8_t& error) {
  const AtaSettings& s = AtaSettingsInForce();
  const uint16_t bm = ch.busMasterBase;
  const uint8_t direction = isRead ? kBmToMemory : 0;
  PortOut8(uint16_t(bm + kBmRegCommand), direction);
  PortOut32(uint16_t(bm + kBmRegPrdTable), DmaState().tableAddress);
  PortOut8(uint16_t(bm + kBmRegStatus), uint8_t(PortIn8(uint16_t(bm + kBmRegStatus)) | kBmError | kBmInterrupt));
  PortOut8(uint16_t(bm + kBmRegCommand), uint8_t(direction | kBmStart));
  PortOut8(uint16_t(ch.commandBase + kAtaRegCommand), command);
  DmaOutcome out{true, false};
  bool deviceSeenIdle = false;
  bool deviceError = false;
  if (s.dmaWaitChannel) {
    const BmWaitResult w =
        BmWaitDone(uint16_t(bm + kBmRegStatus), s.dmaTestingStatus ? ch.commandBase : uint16_t(0), timeout);
    if (w.timedOut) {
      out.ok = false;
    } else if (w.deviceError) {
      status = w.status;
      error = w.error;
      deviceError = true;
    } else {
      if (w.bmStatus & kBmError) out.dmaFailure = true;
      if (s.dmaReqIntr && !(w.bmStatus & kBmInterrupt)) out.dmaFailure = true;
    }
    deviceSeenIdle = w.deviceIdle;
  }
  if (out.ok && !deviceError && !(s.dmaTestingStatus && deviceSeenIdle) && s.dmaCheckDevStatus) {
    const AtaWaitResult w = AtaWaitNotBusy(ch.commandBase, timeout);
    status = w.status;
    error = w.error;
    if (w.timedOut || (w.status & kAtaStatusDrq)) out.ok = false;
  }
  // An engine stopped while still active moved only part of the data, even
  // when no wait was asked for.
  if (PortIn8(uint16_t(bm + kBmRegStatus)) & kBmActive) out.dmaFailure = true;
  PortOut8(uint16_t(bm + kBmRegCommand), direction);
  PortIn8(uint16_t(bm + kBmRegStatus));
  return out;
}

}  // namespace zova
