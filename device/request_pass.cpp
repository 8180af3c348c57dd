#include "device/request_pass.h"

#include <algorithm>
#include <cstring>

#include "base/console_events.h"
#include "device/dispatch.h"
#include "device/error_questions.h"
#include "device/script_run.h"
#include "device/transfer_size.h"

namespace zova {
namespace {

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
  Answer(r, DevPollPendingAnswer(device, f.errorClass));
}

// The last sector of the buffer that holds data, from the end; -1 when none.
int32_t LastDataSector(const uint8_t* buffer, uint32_t count, uint32_t bps) {
  for (uint32_t i = count; i-- > 0;)
    if (DevAnyNonZero(buffer + size_t(i) * bps, bps)) return int32_t(i);
  return -1;
}

bool NoRetries(const DeviceObject& device, bool noRetry) {
  const IoParams& policy = DevPolicy(device);
  return noRetry || DevFlags(device).Has(kIoFast) || (policy.retries == 0 && policy.seekRetries == 0);
}

}  // namespace

RequestPass::RequestPass(DeviceObject& device, DevRequestBlock& block, const DevSingleRequest& request)
    : device_(device),
      block_(block),
      first_(request.first),
      count_(request.count),
      buffer_(request.buffer),
      noRetry_(NoRetries(device, request.noRetry)),
      defer_(request.defer),
      flags_(DevFlags(device)) {}

PassResult RequestPass::Run() {
  if (count_ == 0) {
    out_.status = kDevErrSkipped;
    return out_;
  }
  if (Replay() || ZoneRead()) return out_;
  out_.status = Transfer();
  return out_;
}

// A request that overlaps the recorded bad run is answered from the record
// without touching the hardware where it can be; one that runs into it is
// cut short of it.
bool RequestPass::Replay() {
  const BadRunRecord& r = device_.badRun;
  if (r.length == 0 || r.kind != block_.kind || r.member != block_.member) return false;
  const int64_t end = r.first + r.length;
  if (first_ < r.first) {
    if (first_ + count_ > r.first) count_ = uint32_t(r.first - first_);
    return false;
  }
  if (first_ >= end) return false;
  const uint32_t cut = uint32_t(std::min<int64_t>(count_, end - first_));
  if (r.retryAnswer) out_.stop = false;
  if (r.giveUpAnswer) out_.stop = true;
  if (first_ < r.first + r.goodCount) {
    out_.status = ReplayGood(cut);
    return true;
  }
  // Without retries the rest of a failed read is skipped; a write still
  // tries each of its sectors once, so that no writable one is left out,
  // and so does a quiet read: a file system's own structures must not lose
  // sectors that another read's error left untried.
  const bool quiet = DevFlags(device_).Has(kIoQuiet);
  out_.status = noRetry_ && Read() && !quiet ? ReplaySkip(cut) : ReplayRetry(cut, quiet);
  return true;
}

// The good sectors before the run's failing one come from the record, the
// failing one with the status it failed with.
DevStatus RequestPass::ReplayGood(uint32_t cut) {
  BadRunRecord& r = device_.badRun;
  const int64_t goodEnd = r.first + r.goodCount;
  uint32_t n = uint32_t(std::min<int64_t>(cut, goodEnd - first_));
  if (r.firstSectorOnly && first_ == r.first) n = 1;
  if (Read()) std::memcpy(buffer_, r.saved.data() + size_t(first_ - r.first) * block_.bytesPerSector,
                          size_t(n) * block_.bytesPerSector);
  out_.attempted = true;
  out_.counters = {r.counterA, r.counterB};
  out_.errorClass = r.errorClass;
  const bool atEnd = first_ + n >= goodEnd;
  const DevStatus result =
      r.firstSectorOnly ? (first_ == r.first ? r.status : kDevOk) : (atEnd ? r.status : kDevOk);
  DevReportError(device_, block_, cut - n + 1, first_ + n - 1, 0, result, out_.errorClass, false);
  if (r.runScript && first_ == r.first)
    DevIoScriptRun(device_, block_, r.counterA + r.counterB, result, out_.errorClass, n + 1, cut, first_);
  Answer(r, DevPollPendingAnswer(device_, r.errorClass));
  out_.done = n;
  if (DevFlags(device_).Has(kIoStopAtFirstError)) out_.stop = true;
  return result;
}

DevStatus RequestPass::ReplaySkip(uint32_t cut) {
  ErrorZone& zone = Zone();
  if (zone.kind == kDevOpRead && !zone.readBackStarted && DevPolicy(device_).jumpSectors > 0 && first_ > zone.start &&
      first_ + cut <= zone.resume)
    zone.resume = first_;
  DevFillSkipPattern(device_, buffer_, size_t(cut) * block_.bytesPerSector);
  out_.stop = true;
  out_.done = cut;
  return kDevErrSkipped;
}

// Each sector of the run once, up to the first that fails.
DevStatus RequestPass::ReplayRetry(uint32_t cut, bool quiet) {
  const uint32_t startMs = ClockMs();
  for (uint32_t i = 0; i < cut; ++i) {
    RetryCounters c;
    const SectorTry t = DevTrySector(device_, block_, 1, c, out_.errorClass, At(i), first_ + i, startMs);
    out_.attempted = out_.attempted || t.attempted;
    if (t.status != kDevOk) {
      // A quiet request goes no further than this try.
      if (quiet) out_.counters = c;
      out_.done = i + 1;
      return t.status;
    }
    // A run of slow sectors takes long: an abort ends it between them.
    if (i + 1 < cut && DevPendingQuestion(device_, false) == kAnswerAbort) {
      out_.done = i + 1;
      return kDevErrAborted;
    }
    if (DevFlags(device_).Has(kIoStopAtFirstError)) {
      out_.stop = true;
      out_.done = 1;
      return kDevOk;
    }
  }
  out_.done = cut;
  return kDevOk;
}

// Jumps over the open error zone of reads, or reads back into it from the
// far side; a request that runs into it is cut short of it.
bool RequestPass::ZoneRead() {
  const int64_t jump = DevPolicy(device_).jumpSectors;
  const ErrorZone& zone = Zone();
  if (block_.kind != kDevOpRead || jump <= 0 || zone.start >= zone.resume || zone.kind != kDevOpRead) return false;
  const int64_t reach = zone.readBackStarted ? zone.resume : zone.resume + jump;
  const int64_t end = first_ + count_;
  if (first_ >= reach || end + jump <= zone.start || end < zone.lowest) return false;
  if (!DevPolicy(device_).jumpReturn) {
    if (first_ + jump < zone.start) {
      count_ = uint32_t(zone.start - jump - first_);
      return false;
    }
    return SkipTo(zone.resume + jump);
  }
  if (first_ < zone.start) {
    count_ = uint32_t(std::min<int64_t>(count_, zone.start - first_));
    return false;
  }
  if (first_ < zone.resume) return SkipTo(zone.resume);
  out_.status = ReadBackFromFarSide(uint32_t(std::min<int64_t>(count_, zone.resume + jump - first_)));
  return true;
}

bool RequestPass::SkipTo(int64_t to) {
  const uint32_t n = uint32_t(std::clamp<int64_t>(to - first_, 1, count_));
  DevFillSkipPattern(device_, buffer_, size_t(n) * block_.bytesPerSector);
  out_.done = n;
  out_.errorClass = DevErrorClass::IoError;
  out_.status = kDevErrSkipped;
  return true;
}

// The sectors from the far end of the zone back towards it, one by one,
// until one fails: the zone then resumes after that one.
DevStatus RequestPass::ReadBackFromFarSide(uint32_t n) {
  ErrorZone& zone = Zone();
  const uint32_t startMs = ClockMs();
  for (uint32_t i = n; i-- > 0;) {
    RetryCounters c;
    const int64_t sector = first_ + i;
    const SectorTry t = DevTrySector(device_, block_, 0, c, out_.errorClass, At(i), sector, startMs);
    out_.attempted = out_.attempted || t.attempted;
    if (t.status == kDevOk) {
      zone.resume = sector;
      zone.readBackStarted = 1;
      continue;
    }
    out_.errorClass = DevErrorClass::IoError;
    zone.resume = sector + 1;
    DevFillSkipPattern(device_, buffer_, size_t(i) * block_.bytesPerSector);
    if (i > 0 && DevFlags(device_).Has(kIoStopAtFirstError)) {
      BadRunFields f;
      f.first = sector;
      f.length = n - i;
      f.goodCount = n - i;
      f.good = At(i);
      f.status = t.status;
      f.firstSectorOnly = true;
      DevBadRunRecord(device_, block_, f);
      out_.stop = true;
      out_.done = i;
      return kDevErrSkipped;
    }
    out_.done = i + 1;
    return t.status;
  }
  out_.done = n;
  return kDevOk;
}

DevStatus RequestPass::Transfer() {
  const ErrorZone& zone = Zone();
  if (!noRetry_ && zone.start < zone.resume && zone.kind == block_.kind && first_ < zone.resume &&
      first_ + count_ > zone.start) {
    count_ = 1;
    if (flags_.Has(kIoStopAtFirstError)) out_.stop = true;
  }
  if (count_ > 1)
    count_ = std::max<uint32_t>(std::min(count_, DevTransferSectors(&device_, block_.descriptor, nullptr)), 1);
  // Locating the failing sector and the read-back samples look for data
  // among zeros.
  const bool zeroFilled = Read() && !flags_.Has(kIoFast) && (noRetry_ || count_ == 1);
  uint32_t sectors = 0;
  const DevStatus status = DevRequest(block_, 0, count_, first_, buffer_, sectors, out_.errorClass, out_.attempted,
                                      zeroFilled ? DevUnread::kZeros : DevUnread::kKept);
  if (status == kDevOk) {
    if (count_ > 1) DevIoScriptRun(device_, block_, 0, kDevOk, out_.errorClass, count_, count_, first_);
    out_.done = count_;
    return kDevOk;
  }
  if (!out_.attempted) return status;
  const uint32_t good = GoodBeforeFailure(zeroFilled);
  DevReportError(device_, block_, count_ - good, first_ + good, 0, status, out_.errorClass, false);
  return RecordFailure(status, good);
}

// The sectors of the failed transfer before its failing one.
uint32_t RequestPass::GoodBeforeFailure(bool zeroFilled) {
  const uint32_t bps = block_.bytesPerSector;
  const IoParams& policy = DevPolicy(device_);
  if (zeroFilled && count_ > 1 && noRetry_) {
    // The transfer stopped at the sector after the last one that brought
    // data: that one failed, the ones before it are good.
    const int32_t last = LastDataSector(buffer_, count_, bps);
    const uint32_t good = last >= 0 ? std::min(uint32_t(last) + 1, count_ - 1) : 0;
    if (good > 0) {
      ErrorZone& z = Zone();
      const int64_t at = first_ + good;
      const int64_t oldResume = z.resume;
      z.start = z.lowest = at;
      z.kind = kDevOpRead;
      if (at >= oldResume) {
        z.resume = first_ + count_;
        z.readBackStarted = 0;
      }
    }
    return good;
  }
  if (zeroFilled && count_ == 1 && (policy.retries > 0 || policy.seekRetries > 0) && DevAnyNonZero(buffer_, bps)) {
    out_.counters.a = 1;
    ReadBackAddSample(device_, block_.member, first_, buffer_, bps);
  }
  return 0;
}

// Hands back the good sectors and the failing one; the rest of the run is
// recorded, or, deferred, the whole run is and nothing is handed back.
DevStatus RequestPass::RecordFailure(DevStatus status, uint32_t good) {
  BadRunFields f;
  f.counters = out_.counters;
  f.errorClass = out_.errorClass;
  f.status = status;
  if (defer_) {
    f.first = first_;
    f.length = count_;
    f.goodCount = good + 1;
    f.good = buffer_;
    f.runScript = true;
    DevBadRunRecord(device_, block_, f);
    out_.stop = true;
    return kDevOk;
  }
  DevIoScriptRun(device_, block_, 0, status, out_.errorClass, good + 1, count_, first_);
  if (flags_.Has(kIoStopAtFirstError)) {
    out_.stop = true;
    if (good > 0 && status != kDevErrSkipped) {
      f.first = first_ + good;
      f.length = count_ - good;
      f.goodCount = 1;
      f.good = At(good);
      DevBadRunRecord(device_, block_, f);
      out_.done = good;
      return kDevOk;
    }
  }
  if (good + 1 < count_) {
    f.first = first_ + good + 1;
    f.length = count_ - good - 1;
    DevBadRunRecord(device_, block_, f);
  }
  out_.done = good + 1;
  return status;
}

}  // namespace zova
