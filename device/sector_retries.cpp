#include "device/sector_retries.h"

#include <algorithm>

#include "base/console_events.h"
#include "device/bios_backend.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"

namespace zova {
namespace {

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

void ExtendLimits(uint32_t& r, uint32_t& s, const RetryCounters& c, const IoParams& p) {
  if (c.a > r) r = p.retries > 0 ? c.a + c.b + uint32_t(p.retries) - 1 : c.a + c.b;
  if (c.b > s) s = p.seekRetries > 0 ? uint32_t(p.seekRetries) + c.b - 1 : c.b;
}

// The dialog belongs to the request that opened it.
void EndOfRequest(DeviceObject& device, const DevRequestBlock& block, DevStatus status) {
  if (block.dialogShown) DevCloseErrorDialog(device);
  if (status != kDevOk && status != kDevErrNoData && device.progress.abortEnabled) device.progress.questionShown = 1;
}

}  // namespace

SectorRetries::SectorRetries(DeviceObject& device, DevRequestBlock& block, const DevSingleRequest& request,
                             const PassResult& pass)
    : device_(device),
      block_(block),
      request_(request),
      flags_(DevFlags(device)),
      policy_(DevPolicy(device)),
      done_(pass.done),
      sector_(request.first + (pass.done - 1)),
      at_(request.buffer + size_t(pass.done - 1) * block.bytesPerSector),
      counters_(pass.counters),
      errorClass_(pass.errorClass),
      limitRetries_(uint32_t(std::max(policy_.retries, 0))),
      limitSeeks_(uint32_t(std::max(policy_.seekRetries, 0))) {
  out_.status = pass.status;
  out_.attempted = pass.attempted;
}

DevRequestOutcome SectorRetries::Run() {
  // Asked about in an earlier request of this operation: not again.
  const bool answeredBefore = DevSectorAnswered(device_, block_, sector_);
  bool finish = TakeAnswer(DevPollPendingAnswer(device_, errorClass_));
  out_.decision =
      (Read() && !out_.attempted) || (flags_.Has(kIoNeverAsk) && QuestionOn(device_, errorClass_)) ? 1 : 0;
  if (out_.status == kDevErrInternal || out_.status == kDevErrSkipped || !out_.attempted || flags_.Has(kIoQuiet))
    finish = true;
  if (QuietReadDue() && QuietRead()) return Succeeded();
  if (!finish && Retry(answeredBefore)) return Succeeded();
  return Failed();
}

bool SectorRetries::TakeAnswer(uint16_t answer) {
  if (answer == kAnswerAbort) aborted_ = true;
  if (answer == kAnswerRetryMore || answer == kAnswerRetry) retry_ = true;
  if (answer == kAnswerRetryMore) ExtendLimits(limitRetries_, limitSeeks_, counters_, policy_);
  return answer == kAnswerAbort || answer == kAnswerGiveUp;
}

// A quiet read retries nothing, yet the sector a transfer of several was
// taken to fail at was never read alone: it gets that one read, so that a
// bad sector further on does not cost the good ones before it.
bool SectorRetries::QuietReadDue() const {
  return flags_.Has(kIoQuiet) && Read() && request_.count > 1 && out_.attempted && !aborted_ &&
         out_.status != kDevErrSkipped && out_.status != kDevErrInternal && counters_.a == 0 && counters_.b == 0;
}

bool SectorRetries::QuietRead() {
  const SectorTry t = DevTrySector(device_, block_, 1, counters_, errorClass_, at_, sector_, ClockMs());
  if (t.attempted && t.status == kDevOk) return true;
  if (t.attempted) out_.status = t.status;
  return false;
}

// Rounds of tries, each followed by the question where it is asked, until
// the sector reads (true) or the request ends.
bool SectorRetries::Retry(bool answeredBefore) {
  const bool notReadyAsk = errorClass_ == DevErrorClass::NotReady && QuestionOn(device_, errorClass_) &&
                           !flags_.HasAny(kIoNeverAsk | kIoQuiet);
  for (;;) {
    const uint32_t startMs = ClockMs();
    const bool skipRound =
        !retry_ && (request_.defer || request_.noRetry || notReadyAsk || (limitRetries_ == 0 && limitSeeks_ == 0));
    if (!skipRound) {
      const RoundEnd end = Round(startMs);
      if (end == RoundEnd::Read) return true;
      if (end == RoundEnd::Finished) return false;
    }
    if (!AskAgain(answeredBefore)) return false;
  }
}

SectorRetries::RoundEnd SectorRetries::Round(uint32_t startMs) {
  for (;;) {
    const bool spent =
        (counters_.a > 0 && counters_.a + counters_.b > limitRetries_) || counters_.b > limitSeeks_;
    if (!retry_ && spent) return RoundEnd::Spent;
    retry_ = false;
    const uint32_t tryNumber = std::max<uint32_t>(counters_.a + counters_.b, 1);
    const RetryCounters beforeTry = counters_;
    const SectorTry t = DevTrySector(device_, block_, tryNumber, counters_, errorClass_, at_, sector_, startMs);
    const DevStatus s = !t.attempted && t.status == kDevOk ? kDevErrInternal : t.status;
    if (TakeAnswer(DevPollPendingAnswer(device_, errorClass_))) {
      out_.status = s;
      return RoundEnd::Finished;
    }
    if (s == kDevOk) return RoundEnd::Read;
    out_.status = s;
    // A try that the tally did not see still counts.
    if (counters_.a == beforeTry.a && counters_.b == beforeTry.b) {
      if (counters_.a != 0 || counters_.b == 0)
        counters_.a = tryNumber + 1;
      else
        counters_.b = tryNumber + 1;
    }
    if (retry_) continue;
    if (TimeoutStopsRetries(*request_.descriptor, s)) return RoundEnd::Spent;
    if (errorClass_ == DevErrorClass::NotReady && QuestionOn(device_, errorClass_)) return RoundEnd::Spent;
  }
}

// Asks what to do with the sector; true when the answer is to retry it.
bool SectorRetries::AskAgain(bool answeredBefore) {
  const bool ioError = errorClass_ == DevErrorClass::IoError;
  const bool ask = !flags_.Has(kIoNeverAsk) && QuestionOn(device_, errorClass_) &&
                   !(flags_.Has(kIoNoAskIoErrors) && ioError) && !(ioError && answeredBefore);
  if (!ask) return false;
  const uint16_t answer = DevAskAndWait(device_, block_, true, true, errorClass_);
  if (ioError && answer != kActionNone) DevNoteSectorAnswered(device_, block_, sector_);
  return !TakeAnswer(answer) && retry_;
}

DevRequestOutcome SectorRetries::Succeeded() {
  out_.status = kDevOk;
  out_.done = done_;
  EndOfRequest(device_, block_, out_.status);
  out_.result = kDevOk;
  return out_;
}

// A read's sector that stays unread holds the bad filler, or the best
// guess from its readings.
DevRequestOutcome SectorRetries::Failed() {
  if (Read() && out_.status != kDevOk && out_.status != kDevErrSkipped && out_.attempted) {
    if (policy_.badFillerOn)
      DevFillBadPattern(device_, at_, block_.bytesPerSector);
    else
      ReadBackCompose(device_, block_.member, sector_, at_, block_.bytesPerSector);
  }
  out_.done = done_;
  out_.stop = true;
  EndOfRequest(device_, block_, out_.status);
  out_.result = aborted_ ? kDevErrAborted : kDevErrPartial;
  return out_;
}

}  // namespace zova
