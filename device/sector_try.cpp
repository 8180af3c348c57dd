/*
 * Performs one try of one sector and records its outcome. DevTrySector clears a read's buffer,
 * sends the request and, on failure, counts the try, reports it and then runs the I/O script. The
 * tally rests on that clearing: a non-zero byte after a failed read means that data arrived.
 */
#include "device/sector_try.h"

#include <cstring>

#include "base/console_events.h"
#include "device/device_settings.h"
#include "device/dispatch.h"
#include "device/error_policy.h"
#include "device/io_hooks.h"
#include "device/script_run.h"

namespace zova {
namespace {

// A sector that keeps failing asks the user although the question is off:
// from a set try on, or once its retries took too long.
bool ForceQuestion(const DeviceObject& device, uint32_t tryNumber, uint32_t startMs) {
  if (DevFlags(device).Has(kIoNeverAsk)) return false;
  const DeviceSettings& settings = DevSettings();
  if (settings.errorPopupOnTry >= 0 && tryNumber >= uint32_t(settings.errorPopupOnTry)) return true;
  if (tryNumber == 0 || settings.errorPopupDelayMs < 0) return false;
  const uint32_t now = ClockMs();
  // A clock reading below startMs, as after a wrap to 0, counts as time elapsed, so the question
  // is not held back.
  return now < startMs || now - startMs >= uint32_t(settings.errorPopupDelayMs);
}

void CountTry(DeviceObject& device, const DevRequestBlock& block, uint32_t tryNumber, RetryCounters& counters,
              int64_t sector, const uint8_t* buffer) {
  if (block.kind == kDevOpRead && DevAnyNonZero(buffer, block.bytesPerSector)) {
    // The first data moves the whole tally from b to a: with a = 0, b = 2 and try 2, a becomes
    // max(3, 3) = 3 and b 0. From then on empty tries add to a as well.
    counters.a = std::max(counters.a + counters.b + 1, tryNumber + 1);
    counters.b = 0;
    ReadBackAddSample(device, block.member, sector, buffer, block.bytesPerSector);
  } else if (counters.a != 0) {
    ++counters.a;
  } else if (counters.b != 0) {
    ++counters.b;
  } else {
    // The first empty try stores the number of the next one: try 1 makes b 2.
    counters.b = tryNumber + 1;
  }
}

}  // namespace

uint16_t DevPollPendingAnswer(DeviceObject& device, DevErrorClass errorClass) {
  const uint16_t answer = DevPollAnswer(device, device.requestBlock, errorClass, false);
  // Left pending it would retry for ever.
  if (answer == kAnswerRetryMore || answer == kAnswerRetry) device.progress.pendingAction = kActionNone;
  return answer;
}

SectorTry DevTrySector(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, RetryCounters& counters,
                       DevErrorClass& errorClass, uint8_t* buffer, int64_t sector, uint32_t startMs) {
  const uint32_t bps = block.bytesPerSector;
  const bool read = block.kind == kDevOpRead;
  DevPumpProgress(device);
  if (read) std::memset(buffer, 0, bps);
  const bool badRun = device.badRun.length != 0;
  uint32_t sectors = 0;
  SectorTry t;
  t.status = DevRequest(block, tryNumber, 1, sector, buffer, sectors, errorClass, t.attempted);
  if (t.status == kDevOk) {
    // This try ended a run of bad sectors, so the success is reported too.
    if (badRun && device.badRun.length == 0)
      DevReportError(device, block, 1, sector, tryNumber, t.status, errorClass, false);
    return t;
  }
  // A read that never reached the hardware is passed on as attempted with a zeroed buffer, so it
  // counts as a try without data.
  if (read && !t.attempted) {
    std::memset(buffer, 0, bps);
    t.attempted = true;
  }
  CountTry(device, block, tryNumber, counters, sector, buffer);
  DevReportError(device, block, 1, sector, tryNumber, t.status, errorClass, ForceQuestion(device, tryNumber, startMs));
  DevIoScriptRun(device, block, tryNumber, t.status, errorClass, 1, 1, sector);
  return t;
}

}  // namespace zova
