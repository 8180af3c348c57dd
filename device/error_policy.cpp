#include "device/error_policy.h"

#include <algorithm>
#include <cstring>

#include "base/console_events.h"
#include "base/endian.h"
#include "device/bios_backend.h"
#include "device/device_settings.h"
#include "device/dispatch.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/script_run.h"
#include "device/transfer_size.h"

namespace zova {
namespace {

// Answers of the error dialog.
constexpr uint16_t kAnswerAbort = kActionAbort;
constexpr uint16_t kAnswerRetryMore = kActionRetry;
constexpr uint16_t kAnswerGiveUp = kActionIgnore;
constexpr uint16_t kAnswerRetry = kActionRetrySame;

const IoParams& Policy(const DeviceObject& device) { return device.descriptor.ioParams; }

DevIoFlags Flags(const DeviceObject& device) { return device.request.flags; }

uint16_t PollPendingAnswer(DeviceObject& device, DevErrorClass c) {
  const uint16_t answer = DevPollAnswer(device, device.requestBlock, c, false);
  // A Retry is taken once: left pending it would retry for ever.
  if (answer == kAnswerRetryMore || answer == kAnswerRetry) device.progress.pendingAction = kActionNone;
  return answer;
}

bool QuestionOn(const DeviceObject& device, DevErrorClass c) { return !DevQuestionOff(device, c); }

bool TimeoutStopsRetries(const DeviceDescriptor& d, DevStatus s) {
  if (s != kBiosTimeout) return false;
  switch (d.accessMethod) {
    case DevAccessMethod::AtaDirect:
    case DevAccessMethod::AtapiDirect:
    case DevAccessMethod::BiosChs:
    case DevAccessMethod::BiosExtended:
      return true;
    default:
      return false;
  }
}

bool AnyNonZero(const uint8_t* p, size_t n) {
  return std::any_of(p, p + n, [](uint8_t b) { return b != 0; });
}

void FillPattern(uint8_t* buffer, size_t bytes, uint32_t pattern) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) StoreLe32(buffer + i, pattern);
}

void Answer(BadRunRecord& r, uint16_t answer) {
  if (answer == kAnswerRetryMore || answer == kAnswerRetry) r.retryAnswer = 1;
  if (answer == kAnswerAbort || answer == kAnswerGiveUp) r.giveUpAnswer = 1;
}

struct BadRunFields {
  int64_t first = 0;
  uint32_t length = 0;
  uint32_t goodCount = 0;
  const uint8_t* good = nullptr;  // the good sectors from first on
  RetryCounters counters;
  DevErrorClass errorClass = DevErrorClass::IoError;
  DevStatus status = kDevOk;
  bool firstSectorOnly = false;
  bool runScript = false;
};

void DevBadRunRecord(DeviceObject& device, const DevRequestBlock& block, BadRunFields f) {
  BadRunRecord& r = device.badRun;
  if (f.goodCount == 0 && f.first > 0) {
    --f.first;
    ++f.length;
  }
  r.kind = block.kind;
  r.member = block.member;
  r.first = f.first;
  r.length = f.length;
  r.goodCount = int32_t(f.goodCount);
  const size_t goodBytes = size_t(f.goodCount) * block.bytesPerSector;
  if (block.kind == kDevOpRead && f.good) r.saved.assign(f.good, f.good + goodBytes);
  r.counterA = f.counters.a;
  r.counterB = f.counters.b;
  r.errorClass = f.errorClass;
  r.status = f.status;
  r.firstSectorOnly = f.firstSectorOnly;
  r.runScript = f.runScript;
  r.next = f.firstSectorOnly ? f.goodCount : (f.goodCount > 0 ? f.goodCount - 1 : 0);
  r.retryAnswer = r.giveUpAnswer = 0;
  Answer(r, PollPendingAnswer(device, f.errorClass));
}

struct Replay {
  bool replayed = false;
  uint32_t count = 0;  // the request, cut to the record
  DevStatus result = kDevOk;
};

// A request that overlaps the recorded bad run is answered from the record
// without touching the hardware where it can be.
Replay DevBadRunReplay(DeviceObject& device, DevRequestBlock& block, uint32_t count, int64_t first, uint8_t* buffer,
                       bool noRetry, uint32_t& done, RetryCounters& counters, DevErrorClass& errorClass,
                       bool& attempted, bool& stop) {
  Replay out;
  out.count = count;
  BadRunRecord& r = device.badRun;
  if (r.length == 0 || r.kind != block.kind || r.member != block.member) return out;
  const int64_t end = r.first + r.length;
  if (first < r.first) {
    if (first + count > r.first) out.count = uint32_t(r.first - first);
    return out;
  }
  if (first >= end) return out;
  out.replayed = true;
  const uint32_t cut = uint32_t(std::min<int64_t>(count, end - first));
  const uint32_t bps = block.bytesPerSector;
  const int64_t goodEnd = r.first + r.goodCount;
  if (r.retryAnswer) stop = false;
  if (r.giveUpAnswer) stop = true;
  if (first < goodEnd) {
    uint32_t n = uint32_t(std::min<int64_t>(cut, goodEnd - first));
    if (r.firstSectorOnly && first == r.first) n = 1;
    if (block.kind == kDevOpRead)
      std::memcpy(buffer, r.saved.data() + size_t(first - r.first) * bps, size_t(n) * bps);
    attempted = true;
    counters = {r.counterA, r.counterB};
    errorClass = r.errorClass;
    const bool atEnd = first + n >= goodEnd;
    out.result = r.firstSectorOnly ? (first == r.first ? r.status : kDevOk) : (atEnd ? r.status : kDevOk);
    DevReportError(device, block, cut - n + 1, first + n - 1, 0, out.result, errorClass, false);
    if (r.runScript && first == r.first)
      DevIoScriptRun(device, block, r.counterA + r.counterB, out.result, errorClass, n + 1, cut, first);
    Answer(r, PollPendingAnswer(device, r.errorClass));
    done = n;
    if (Flags(device).Has(kIoStopAtFirstError)) stop = true;
    return out;
  }
  counters = {};
  errorClass = DevErrorClass::IoError;
  // Without retries the rest of a failed read is skipped; a write still
  // tries each of its sectors once, so that no writable one is left out,
  // and so does a quiet read: a file system's own structures must not lose
  // sectors that another read's error left untried.
  const bool quiet = Flags(device).Has(kIoQuiet);
  if (noRetry && block.kind == kDevOpRead && !quiet) {
    ErrorZone& zone = block.descriptor->ioParams.errorZone;
    if (zone.kind == kDevOpRead && !zone.readBackStarted && Policy(device).jumpSectors > 0 && first > zone.start &&
        first + cut <= zone.resume)
      zone.resume = first;
    DevFillSkipPattern(device, buffer, size_t(cut) * bps);
    stop = true;
    done = cut;
    out.result = kDevErrSkipped;
    return out;
  }
  const uint32_t startMs = ClockMs();
  for (uint32_t i = 0; i < cut; ++i) {
    RetryCounters c;
    bool tried = false;
    const DevStatus s =
        DevTrySector(device, block, 1, c, tried, errorClass, buffer + size_t(i) * bps, first + i, startMs);
    attempted = attempted || tried;
    if (s != kDevOk) {
      // A quiet request goes no further than this try.
      if (quiet) counters = c;
      done = i + 1;
      out.result = s;
      return out;
    }
    // A run of slow sectors takes long: an abort ends it between them.
    if (i + 1 < cut && DevPendingQuestion(device, false) == kAnswerAbort) {
      done = i + 1;
      out.result = kDevErrAborted;
      return out;
    }
    if (Flags(device).Has(kIoStopAtFirstError)) {
      stop = true;
      done = 1;
      return out;
    }
  }
  done = cut;
  return out;
}

// Jumps over the open error zone of reads, or reads back into it from the
// far side. handled: the request was answered here.
DevStatus ErrorZoneRead(DeviceObject& device, DevRequestBlock& block, uint32_t& count, int64_t first,
                        uint8_t* buffer, uint32_t& done, DevErrorClass& errorClass, bool& attempted, bool& stop,
                        bool& handled) {
  handled = false;
  const int64_t jump = Policy(device).jumpSectors;
  ErrorZone& zone = block.descriptor->ioParams.errorZone;
  if (block.kind != kDevOpRead || jump <= 0 || zone.start >= zone.resume || zone.kind != kDevOpRead) return kDevOk;
  const int64_t reach = zone.readBackStarted ? zone.resume : zone.resume + jump;
  const int64_t end = first + count;
  if (first >= reach || end + jump <= zone.start || end < zone.lowest) return kDevOk;
  const uint32_t bps = block.bytesPerSector;
  auto skipTo = [&](int64_t to) {
    const uint32_t n = uint32_t(std::clamp<int64_t>(to - first, 1, count));
    DevFillSkipPattern(device, buffer, size_t(n) * bps);
    done = n;
    errorClass = DevErrorClass::IoError;
    handled = true;
    return kDevErrSkipped;
  };
  if (!Policy(device).jumpReturn) {
    if (first + jump < zone.start) {
      count = uint32_t(zone.start - jump - first);
      return kDevOk;
    }
    return skipTo(zone.resume + jump);
  }
  if (first < zone.start) {
    count = uint32_t(std::min<int64_t>(count, zone.start - first));
    return kDevOk;
  }
  if (first < zone.resume) return skipTo(zone.resume);
  const uint32_t n = uint32_t(std::min<int64_t>(count, zone.resume + jump - first));
  handled = true;
  const uint32_t startMs = ClockMs();
  for (uint32_t i = n; i-- > 0;) {
    RetryCounters c;
    bool tried = false;
    const int64_t sector = first + i;
    const DevStatus s =
        DevTrySector(device, block, 0, c, tried, errorClass, buffer + size_t(i) * bps, sector, startMs);
    attempted = attempted || tried;
    if (s == kDevOk) {
      zone.resume = sector;
      zone.readBackStarted = 1;
      continue;
    }
    errorClass = DevErrorClass::IoError;
    zone.resume = sector + 1;
    DevFillSkipPattern(device, buffer, size_t(i) * bps);
    if (i > 0 && Flags(device).Has(kIoStopAtFirstError)) {
      BadRunFields f;
      f.first = sector;
      f.length = n - i;
      f.goodCount = n - i;
      f.good = buffer + size_t(i) * bps;
      f.status = s;
      f.firstSectorOnly = true;
      DevBadRunRecord(device, block, f);
      stop = true;
      done = i;
      return kDevErrSkipped;
    }
    done = i + 1;
    return s;
  }
  done = n;
  return kDevOk;
}

// The last sector of the buffer that holds data, from the end; -1 when none.
int32_t LastDataSector(const uint8_t* buffer, uint32_t count, uint32_t bps) {
  for (uint32_t i = count; i-- > 0;)
    if (AnyNonZero(buffer + size_t(i) * bps, bps)) return int32_t(i);
  return -1;
}

void ExtendLimits(uint32_t& r, uint32_t& s, const RetryCounters& c, const IoParams& p) {
  if (c.a > r) r = p.retries > 0 ? c.a + c.b + uint32_t(p.retries) - 1 : c.a + c.b;
  if (c.b > s) s = p.seekRetries > 0 ? uint32_t(p.seekRetries) + c.b - 1 : c.b;
}

// A sector that keeps failing asks the user although the question is off:
// from a set try on, or once its retries took too long.
bool ForceQuestion(const DeviceObject& device, uint32_t tryNumber, uint32_t startMs) {
  if (Flags(device).Has(kIoNeverAsk)) return false;
  const DeviceSettings& settings = DevSettings();
  if (settings.errorPopupOnTry >= 0 && tryNumber >= uint32_t(settings.errorPopupOnTry)) return true;
  if (tryNumber == 0 || settings.errorPopupDelayMs < 0) return false;
  const uint32_t now = ClockMs();
  return now < startMs || now - startMs >= uint32_t(settings.errorPopupDelayMs);
}

// The dialog belongs to the request that opened it.
void EndOfRequest(DeviceObject& device, const DevRequestBlock& block, DevStatus status) {
  if (block.dialogShown) DevCloseErrorDialog(device);
  if (status != kDevOk && status != kDevErrNoData && device.progress.abortEnabled) device.progress.questionShown = 1;
}

}  // namespace

void DevFillSkipPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes) {
  FillPattern(buffer, bytes, Policy(device).skipFiller);
}

void DevFillBadPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes) {
  if (Policy(device).badFillerOn) FillPattern(buffer, bytes, Policy(device).badFiller);
}

DevStatus DevTrySector(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, RetryCounters& counters,
                       bool& attempted, DevErrorClass& errorClass, uint8_t* buffer, int64_t sector, uint32_t startMs) {
  const uint32_t bps = block.bytesPerSector;
  const bool read = block.kind == kDevOpRead;
  DevPumpProgress(device);
  if (read) std::memset(buffer, 0, bps);
  const bool badRun = device.badRun.length != 0;
  uint32_t sectors = 0;
  attempted = false;
  const DevStatus s = DevRequest(block, tryNumber, 1, sector, buffer, sectors, errorClass, attempted);
  if (s == kDevOk) {
    if (badRun && device.badRun.length == 0) DevReportError(device, block, 1, sector, tryNumber, s, errorClass, false);
    return s;
  }
  if (read && !attempted) {
    std::memset(buffer, 0, bps);
    attempted = true;
  }
  if (read && AnyNonZero(buffer, bps)) {
    counters.a = std::max(counters.a + counters.b + 1, tryNumber + 1);
    counters.b = 0;
    ReadBackAddSample(device, block.member, sector, buffer);
  } else if (counters.a != 0) {
    ++counters.a;
  } else if (counters.b != 0) {
    ++counters.b;
  } else {
    counters.b = tryNumber + 1;
  }
  DevReportError(device, block, 1, sector, tryNumber, s, errorClass, ForceQuestion(device, tryNumber, startMs));
  DevIoScriptRun(device, block, tryNumber, s, errorClass, 1, 1, sector);
  return s;
}

bool DevPendingAbort(uint8_t kind, DeviceObject& device, uint32_t count, uint8_t* buffer, uint32_t& done,
                     DevStatus& status) {
  if (DevPendingQuestion(device, false) != kAnswerAbort) return false;
  if (kind == kDevOpRead && !Flags(device).Has(kIoStopAtFirstError)) {
    done = count;
    std::memset(buffer, 0, size_t(count) * device.blockSize);
    status = kDevErrSkipped;
  } else {
    status = kDevErrNoData;
  }
  return true;
}

DevStatus DevRetryEngine(DeviceObject& device, DevRequestBlock& block, uint32_t count, int64_t first,
                         uint8_t* buffer, bool noRetry, bool defer, uint32_t& done, RetryCounters& counters,
                         DevErrorClass& errorClass, bool& attempted, bool& stop) {
  attempted = false;
  counters = {};
  done = 0;
  errorClass = DevErrorClass::IoError;
  if (count == 0) return kDevErrSkipped;
  const IoParams& policy = Policy(device);
  const DevIoFlags flags = Flags(device);
  noRetry = noRetry || flags.Has(kIoFast) || (policy.retries == 0 && policy.seekRetries == 0);

  const Replay replay =
      DevBadRunReplay(device, block, count, first, buffer, noRetry, done, counters, errorClass, attempted, stop);
  if (replay.replayed) return replay.result;
  count = replay.count;

  bool handled = false;
  const DevStatus zoneStatus =
      ErrorZoneRead(device, block, count, first, buffer, done, errorClass, attempted, stop, handled);
  if (handled) return zoneStatus;

  const ErrorZone& zone = block.descriptor->ioParams.errorZone;
  if (!noRetry && zone.start < zone.resume && zone.kind == block.kind && first < zone.resume &&
      first + count > zone.start) {
    count = 1;
    if (flags.Has(kIoStopAtFirstError)) stop = true;
  }
  if (count > 1) count = std::max<uint32_t>(std::min(count, DevTransferSectors(&device, block.descriptor, nullptr)), 1);

  const uint32_t bps = block.bytesPerSector;
  const bool read = block.kind == kDevOpRead;
  // Locating the failing sector and the read-back samples look for data
  // among zeros.
  const bool zeroFilled = read && !flags.Has(kIoFast) && (noRetry || count == 1);

  uint32_t sectors = 0;
  const DevStatus status = DevRequest(block, 0, count, first, buffer, sectors, errorClass, attempted,
                                      zeroFilled ? DevUnread::kZeros : DevUnread::kKept);
  if (status == kDevOk) {
    if (count > 1) DevIoScriptRun(device, block, 0, kDevOk, errorClass, count, count, first);
    done = count;
    return kDevOk;
  }
  if (!attempted) return status;

  uint32_t k = 0;
  if (zeroFilled && count > 1 && noRetry) {
    // The transfer stopped at the sector after the last one that brought
    // data: that one failed, the ones before it are good.
    const int32_t last = LastDataSector(buffer, count, bps);
    k = last >= 0 ? std::min(uint32_t(last) + 1, count - 1) : 0;
    if (k > 0) {
      ErrorZone& z = block.descriptor->ioParams.errorZone;
      const int64_t at = first + k;
      const int64_t oldResume = z.resume;
      z.start = z.lowest = at;
      z.kind = kDevOpRead;
      if (at >= oldResume) {
        z.resume = first + count;
        z.readBackStarted = 0;
      }
    }
  } else if (zeroFilled && count == 1 && (policy.retries > 0 || policy.seekRetries > 0) && AnyNonZero(buffer, bps)) {
    counters.a = 1;
    ReadBackAddSample(device, block.member, first, buffer);
  }

  DevReportError(device, block, count - k, first + k, 0, status, errorClass, false);
  BadRunFields f;
  f.counters = counters;
  f.errorClass = errorClass;
  f.status = status;
  if (defer) {
    f.first = first;
    f.length = count;
    f.goodCount = k + 1;
    f.good = buffer;
    f.runScript = true;
    DevBadRunRecord(device, block, f);
    stop = true;
    return kDevOk;
  }
  DevIoScriptRun(device, block, 0, status, errorClass, k + 1, count, first);
  if (flags.Has(kIoStopAtFirstError)) {
    stop = true;
    if (k > 0 && status != kDevErrSkipped) {
      f.first = first + k;
      f.length = count - k;
      f.goodCount = 1;
      f.good = buffer + size_t(k) * bps;
      DevBadRunRecord(device, block, f);
      done = k;
      return kDevOk;
    }
  }
  if (k + 1 < count) {
    f.first = first + k + 1;
    f.length = count - k - 1;
    DevBadRunRecord(device, block, f);
  }
  done = k + 1;
  return status;
}

DevStatus DevRequestSingle(uint8_t kind, DeviceObject& device, int32_t member, DeviceDescriptor& d, int64_t first,
                           uint32_t count, uint8_t* buffer, bool noRetry, bool defer, uint32_t& done,
                           DevStatus& status, bool& stop, bool& attempted, uint8_t& decision) {
  done = 0;
  status = kDevOk;
  stop = false;
  attempted = false;
  decision = 0;
  if (d.isNullMember) {
    // A missing member has no bytes: what it answers for reads as zeros,
    // never as whatever the buffer held before.
    if (!defer) {
      done = count;
      status = kDevErrNoData;
      if (kind == kDevOpRead && buffer) std::memset(buffer, 0, size_t(count) * d.geometry.bytesPerSector);
    }
    stop = true;
    return kDevErrPartial;
  }
  DevRequestBlock& block = device.requestBlock;
  block = {};
  block.kind = kind;
  block.device = &device;
  block.member = member;
  block.descriptor = &d;
  block.bytesPerSector = d.geometry.bytesPerSector;
  DevPumpProgress(device);
  if (DevPendingQuestion(device, true) == kAnswerAbort) {
    stop = true;  // the whole transfer ends here
    return kDevErrAborted;
  }

  RetryCounters counters;
  DevErrorClass errorClass = DevErrorClass::IoError;
  bool engineStop = false;
  uint32_t n = 0;
  DevStatus s = DevRetryEngine(device, block, count, first, buffer, noRetry, defer, n, counters, errorClass,
                               attempted, engineStop);
  if (n == 0) {
    if (defer && engineStop && s == kDevOk) {
      stop = true;
      return kDevErrPartial;
    }
    n = 1;
    if (s == kDevOk) s = kDevErrInternal;
  }
  status = s;
  if (s == kDevOk) {
    done = n;
    return kDevOk;
  }
  // Deferred, an error met after data ends the request before the failing
  // sector: the next request starts there and gives it its retries.
  if (defer && attempted && s != kDevErrSkipped && s != kDevErrAborted && s != kDevErrInternal) {
    done = n - 1;
    status = kDevOk;
    stop = true;
    return kDevErrPartial;
  }
  // The last sector handed back is the failing one.
  const uint32_t before = n - 1;
  const int64_t sector = first + before;
  uint8_t* at = buffer + size_t(before) * block.bytesPerSector;
  const DevIoFlags flags = Flags(device);
  const IoParams& policy = Policy(device);
  bool aborted = false;
  bool retry = false;
  uint32_t limitR = uint32_t(std::max(policy.retries, 0));
  uint32_t limitS = uint32_t(std::max(policy.seekRetries, 0));
  auto takeAnswer = [&](uint16_t answer) {
    if (answer == kAnswerAbort) aborted = true;
    if (answer == kAnswerRetryMore || answer == kAnswerRetry) retry = true;
    if (answer == kAnswerRetryMore) ExtendLimits(limitR, limitS, counters, policy);
    return answer == kAnswerAbort || answer == kAnswerGiveUp;
  };
  // Asked about in an earlier request of this operation: not again.
  const bool answeredBefore = DevSectorAnswered(device, block, sector);
  bool finish = takeAnswer(PollPendingAnswer(device, errorClass));
  decision = (kind == kDevOpRead && !attempted) || (flags.Has(kIoNeverAsk) && QuestionOn(device, errorClass)) ? 1 : 0;
  if (s == kDevErrInternal || s == kDevErrSkipped || !attempted || flags.Has(kIoQuiet)) finish = true;
  // A quiet read retries nothing, yet the sector a transfer of several was
  // taken to fail at was never read alone: it gets that one read, so that a
  // bad sector further on does not cost the good ones before it.
  if (flags.Has(kIoQuiet) && kind == kDevOpRead && count > 1 && attempted && !aborted && s != kDevErrSkipped &&
      s != kDevErrInternal && counters.a == 0 && counters.b == 0) {
    bool tried = false;
    const DevStatus t = DevTrySector(device, block, 1, counters, tried, errorClass, at, sector, ClockMs());
    if (tried && t == kDevOk) {
      status = kDevOk;
      done = n;
      EndOfRequest(device, block, status);
      return kDevOk;
    }
    if (tried) status = t;
  }

  const bool notReadyAsk = errorClass == DevErrorClass::NotReady && QuestionOn(device, errorClass) &&
                           !flags.HasAny(kIoNeverAsk | kIoQuiet);
  while (!finish) {
    const uint32_t startMs = ClockMs();
    const bool skipLoop = !retry && (defer || noRetry || notReadyAsk || (limitR == 0 && limitS == 0));
    for (bool loop = !skipLoop; loop;) {
      if (!retry && ((counters.a > 0 && counters.a + counters.b > limitR) || counters.b > limitS)) break;
      retry = false;
      const uint32_t tryNumber = std::max<uint32_t>(counters.a + counters.b, 1);
      const RetryCounters beforeTry = counters;
      bool tried = false;
      DevStatus t = DevTrySector(device, block, tryNumber, counters, tried, errorClass, at, sector, startMs);
      if (!tried && t == kDevOk) t = kDevErrInternal;
      if (takeAnswer(PollPendingAnswer(device, errorClass))) {
        status = t;
        loop = false;
        finish = true;
        break;
      }
      if (t == kDevOk) {
        status = kDevOk;
        done = n;
        EndOfRequest(device, block, status);
        return kDevOk;
      }
      status = t;
      if (counters.a == beforeTry.a && counters.b == beforeTry.b) {
        if (counters.a != 0 || counters.b == 0)
          counters.a = tryNumber + 1;
        else
          counters.b = tryNumber + 1;
      }
      if (retry) continue;
      if (TimeoutStopsRetries(d, t)) break;
      if (errorClass == DevErrorClass::NotReady && QuestionOn(device, errorClass)) break;
    }
    if (finish) break;
    const bool ioError = errorClass == DevErrorClass::IoError;
    const bool ask = !flags.Has(kIoNeverAsk) && QuestionOn(device, errorClass) &&
                     !(flags.Has(kIoNoAskIoErrors) && ioError) && !(ioError && answeredBefore);
    if (!ask) break;
    const uint16_t answer = DevAskAndWait(device, block, true, true, errorClass);
    if (ioError && answer != kActionNone) DevNoteSectorAnswered(device, block, sector);
    if (takeAnswer(answer) || !retry) break;
  }

  const DevStatus result = aborted ? kDevErrAborted : kDevErrPartial;
  if (kind == kDevOpRead && status != kDevOk && status != kDevErrSkipped && attempted) {
    if (policy.badFillerOn)
      DevFillBadPattern(device, at, block.bytesPerSector);
    else if (device.readBack.sampleCount > 1 && device.readBack.sector == sector)
      ReadBackCompose(device, at);
  }
  done = n;
  stop = true;
  EndOfRequest(device, block, status);
  return result;
}

void DevErrorZoneUpdate(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                        uint32_t count, int64_t first) {
  BadRunRecord& r = device.badRun;
  if (r.length != 0) {
    if (status != kDevOk && tryNumber == 0) {
      r.length = 0;
    } else if (tryNumber > 0 && r.kind == block.kind && r.member == block.member && !r.firstSectorOnly &&
               first == r.first + r.next) {
      if (status == kDevOk) {
        r.next += count;
        if (r.next >= r.length) r.length = 0;
      } else {
        r.length = 0;
      }
    }
  }
  ErrorZone& z = block.descriptor->ioParams.errorZone;
  const int64_t end = first + count;
  const bool open = z.start < z.resume && z.kind == block.kind;
  if (status == kDevOk) {
    if (!open || tryNumber > 1) return;
    if (first <= z.start && end >= z.resume) {
      z.resume = 0;
    } else if (first <= z.start) {
      if (z.start < end) z.start = end;
      if (z.lowest < end) z.lowest = end;
    } else if (end >= z.resume && first <= z.resume) {
      z.resume = first;
      z.readBackStarted = 1;
    }
    if (z.start >= z.resume) z.resume = 0;
    return;
  }
  const int64_t jump = Policy(device).jumpSectors;
  const bool inside = open && first < z.resume && end > z.lowest &&
                      (first >= z.start || (block.kind == kDevOpRead && first + jump > z.start));
  if (inside) {
    if (tryNumber > 0 && end <= z.start) return;
    if (first < z.lowest) z.lowest = first;
    if (first < z.start) z.start = first;
    if (!z.readBackStarted && end < z.resume) z.resume = end;
    return;
  }
  if (tryNumber == 0) z = {0, first, end, 0, block.kind};
}

void ReadBackReset(ReadBackSamples& samples) {
  samples.sampleCount = 0;
  for (ReadBackSlot& s : samples.slots) s.score = 0;
}

uint32_t ReadBackCompareBytes(const uint8_t* a, const uint8_t* b, uint8_t* mask, size_t n) {
  uint32_t equal = 0;
  for (size_t i = 0; i < n; ++i) {
    mask[i] = a[i] == b[i];
    equal += mask[i];
  }
  return equal;
}

void ReadBackAddSample(DeviceObject& device, int32_t member, int64_t sector, const uint8_t* reading) {
  if (Policy(device).badFillerOn) return;
  ReadBackSamples& rb = device.readBack;
  const uint32_t bs = device.blockSize;
  if (rb.slotCount == 0) {
    rb.slots.assign(kReadBackSlots, ReadBackSlot{std::vector<uint8_t>(bs), std::vector<uint8_t>(bs), 0});
    rb.slotCount = kReadBackSlots;
  }
  if (rb.member != member || rb.sector != sector) {
    ReadBackReset(rb);
    rb.member = member;
    rb.sector = sector;
  }
  if (rb.sampleCount == 0) {
    std::memcpy(rb.slots[0].reading.data(), reading, bs);
    std::fill(rb.slots[0].agreement.begin(), rb.slots[0].agreement.end(), 0);
    rb.slots[0].score = 0;
    rb.sampleCount = 1;
    return;
  }
  std::vector<uint8_t> mask(bs), bestMask(bs);
  uint32_t best = 0;
  bool absorbed = false;
  for (uint32_t i = 0; i < rb.sampleCount; ++i) {
    ReadBackSlot& slot = rb.slots[i];
    const uint32_t equal = ReadBackCompareBytes(slot.reading.data(), reading, mask.data(), bs);
    if (slot.score < equal) {
      slot.score = equal;
      slot.agreement = mask;
    }
    if (equal > best || (i == 0 && best == 0)) {
      best = equal;
      bestMask = mask;
    }
    if (equal == bs) absorbed = true;
  }
  if (absorbed) return;
  uint32_t target = rb.sampleCount;
  if (target == kReadBackSlots) {
    target = 0;
    for (uint32_t i = 1; i < kReadBackSlots; ++i)
      if (rb.slots[i].score < rb.slots[target].score) target = i;
    if (rb.slots[target].score >= best) return;
  } else {
    ++rb.sampleCount;
  }
  ReadBackSlot& slot = rb.slots[target];
  std::memcpy(slot.reading.data(), reading, bs);
  slot.agreement = bestMask;
  slot.score = best;
}

void ReadBackCompose(const DeviceObject& device, uint8_t* out) {
  const ReadBackSamples& rb = device.readBack;
  if (rb.sampleCount == 0) return;
  uint32_t best = 0;
  for (uint32_t i = 1; i < rb.sampleCount; ++i)
    if (rb.slots[i].score > rb.slots[best].score) best = i;
  const ReadBackSlot& slot = rb.slots[best];
  for (size_t i = 0; i < slot.reading.size(); ++i) out[i] = slot.agreement[i] ? slot.reading[i] : 0;
}

}  // namespace zova
