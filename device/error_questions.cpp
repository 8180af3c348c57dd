#include "device/error_questions.h"

#include "base/format.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/bios_backend.h"
#include "device/io_flags.h"
#include "device/io_hooks.h"

namespace zova {
namespace {

constexpr const char* kLbaOne = "LBA: %~I (try %l):~";
constexpr const char* kLbaRun = "LBA: %~I - %~I (try %l):~";
constexpr const char* kWritePrefix = "[W] ";
constexpr const char* kMemberPrefix = "LUN#%h ";
constexpr const char* kSuccess = "Success";

bool QuestionOn(const DeviceObject& device, DevErrorClass c) {
  const IoParams& p = device.descriptor.ioParams;
  const bool inside = device.progress.ignoreDepth > 0;
  if (c == DevErrorClass::NotReady) return inside ? p.queryNotReady : p.queryNotReadyCfg;
  return inside ? p.queryIoErrors : p.queryIoErrorsCfg;
}

// Whether the report opens the dialog on its own.
bool AsksForDialog(const DeviceObject& device, const DevRequestBlock& block, uint32_t count, int64_t first,
                   uint32_t tryNumber, DevErrorClass c) {
  const DevIoFlags flags = device.request.flags;
  if (flags.HasAny(kIoStopAtFirstError | kIoNeverAsk | kIoQuiet)) return false;
  if (!QuestionOn(device, c)) return false;
  if (c == DevErrorClass::NotReady) return true;
  if (count == 1 && DevSectorAnswered(device, block, first)) return false;
  return (tryNumber > 0 || count == 1) && !flags.HasAny(kIoNoAskIoErrors | kIoFast);
}

AnsweredSector AnsweredKey(const DevRequestBlock& block, int64_t sector) {
  return AnsweredSector{block.kind, block.member, sector};
}

int AppendUtf8(char16_t* out, int at, const char* text) {
  return at + Utf8ToWideN(text, out + at, -1, kReportTextUnits - at);
}

void BuildReport(DeviceObject& device, const DevRequestBlock& block, uint32_t count, int64_t first, uint32_t tryNumber,
                 DevStatus status) {
  char16_t* out = device.reportText;
  out[0] = 0;
  int n = 0;
  if (block.kind == kDevOpWrite) n = AppendUtf8(out, n, kWritePrefix);
  if (IsCompositeDevice(device)) {
    ArgRecord member;
    member.u16(uint16_t(block.member));
    n += TextFormatIdWide(out + n, TextPtr(kMemberPrefix), member, kReportTextUnits - n);
  }
  ArgRecord args;
  if (count == 1)
    args.u64(uint64_t(first)).u32(tryNumber);
  else
    args.u64(uint64_t(first)).u64(uint64_t(first + count - 1)).u32(tryNumber);
  n += TextFormatIdWide(out + n, TextPtr(count == 1 ? kLbaOne : kLbaRun), args, kReportTextUnits - n);
  if (status == kDevOk)
    AppendUtf8(out, n, kSuccess);
  else if (n < kReportTextUnits)
    DevStatusLine(block.descriptor, status, out + n, kReportTextUnits - n);
}

void SwitchOff(DeviceObject& device, DevErrorClass c) {
  IoParams& p = device.descriptor.ioParams;
  const bool notReady = c == DevErrorClass::NotReady;
  (notReady ? p.queryNotReady : p.queryIoErrors) = 0;
  if (device.progress.ignoreDepth == 0) (notReady ? p.queryNotReadyCfg : p.queryIoErrorsCfg) = 0;
}

}  // namespace

bool DevAbortableProgress(const DeviceObject& device) {
  return device.progress.window && device.progress.abortEnabled;
}

uint16_t DevPendingQuestion(DeviceObject& device, bool clearBytes) {
  DevProgressSlot& slot = device.progress;
  if (!DevAbortableProgress(device)) {
    slot.pendingAction = kActionNone;
    if (clearBytes) slot.abortRequested = slot.questionShown = 0;
    return kActionNone;
  }
  if (!slot.abortRequested && slot.pendingAction == kActionNone) return kActionNone;
  return DevTakeAnswer(device, true, false);
}

bool DevQuestionOff(const DeviceObject& device, DevErrorClass errorClass) { return !QuestionOn(device, errorClass); }

void DevSetIgnoreAll(DeviceObject& device, uint32_t bits) {
  IoParams& p = device.descriptor.ioParams;
  if (bits & kIgnoreIoErrors) p.queryIoErrors = 0;
  if (bits & kIgnoreNotReady) p.queryNotReady = 0;
}

uint32_t DevGetIgnoreAll(const DeviceObject& device) {
  const IoParams& p = device.descriptor.ioParams;
  return (p.queryIoErrors ? 0 : kIgnoreIoErrors) | (p.queryNotReady ? 0 : kIgnoreNotReady);
}

void DevIgnoreScope(DeviceObject& device, bool enter) {
  if (enter)
    ++device.progress.ignoreDepth;
  else
    DevIgnoreScopeLeave(device, false);
}

void DevIgnoreScopeLeave(DeviceObject& device, bool force) {
  if (device.progress.ignoreDepth > 0) --device.progress.ignoreDepth;
  if (force || device.progress.ignoreDepth == 0) DevIgnoreAllReset(device);
}

void DevIgnoreAllReset(DeviceObject& device) {
  IoParams& p = device.descriptor.ioParams;
  p.queryIoErrors = p.queryIoErrorsCfg;
  p.queryNotReady = p.queryNotReadyCfg;
  device.progress.ignoreDepth = 0;
  device.progress.answered.clear();
}

bool DevSectorAnswered(const DeviceObject& device, const DevRequestBlock& block, int64_t sector) {
  return device.progress.answered.count(AnsweredKey(block, sector)) != 0;
}

void DevNoteSectorAnswered(DeviceObject& device, const DevRequestBlock& block, int64_t sector) {
  if (device.progress.ignoreDepth > 0) device.progress.answered.insert(AnsweredKey(block, sector));
}

void DevSetPendingActionSimple(DeviceObject& device, uint16_t code, bool clearAbort) {
  device.progress.pendingAction = code;
  if (clearAbort) device.progress.abortRequested = 0;
}

void DevSetPendingAction(DeviceObject& device, uint16_t code, bool clearAbort, bool disableRetry) {
  DevSetPendingActionSimple(device, code, clearAbort);
  if (disableRetry) DevErrorDialogRetryEnable(device, false);
}

bool DevReportError(DeviceObject& device, DevRequestBlock& block, uint32_t count, int64_t first, uint32_t tryNumber,
                    DevStatus status, DevErrorClass errorClass, bool force) {
  BuildReport(device, block, count, first, tryNumber, status);
  // A success never opens the dialog; one that is up shows it.
  const bool open = status != kDevOk && !device.request.flags.Has(kIoNeverAsk) &&
                    (force ? !(count == 1 && DevSectorAnswered(device, block, first))
                           : AsksForDialog(device, block, count, first, tryNumber, errorClass));
  block.reported = 1;
  char16_t line[kDevStatusLineUnits + 1];
  WStrLCopy(line, device.reportText, kDevStatusLineUnits);
  DevShowStatusLine(line);
  if (open) DevOpenErrorDialog(block);
  if (status == kDevOk && device.dialogShown) DevRefreshErrorDialog(device);
  return true;
}

uint16_t DevTakeAnswer(DeviceObject& device, bool consume, bool clear) {
  DevProgressSlot& slot = device.progress;
  if (slot.abortRequested) return kActionAbort;
  uint16_t answer = slot.pendingAction;
  const bool script = answer >= kActionConfirm && answer <= kActionScriptReplaced;
  if (script) {
    const bool waitsForIt = answer > kActionScriptSecond || device.scriptWaiting;
    if (!consume || !waitsForIt) {
      answer = kActionNone;
    } else {
      slot.pendingAction = kActionNone;
    }
  }
  if (answer == kActionParameters) slot.pendingAction = kActionNone;
  if (clear) {
    slot.pendingAction = kActionNone;
    slot.abortRequested = 0;
  }
  // The device I/O parameters dialog is not part of the engine: the request
  // goes on as if it had been closed.
  if (answer == kActionParameters) answer = kActionNone;
  // An abort posted into the slot (the error dialog's Abort, or the
  // progress window's) is confirmed the way the window asks for it.
  if (answer == kActionAbort && DevAbortableProgress(device)) {
    if (!device.progress.window->ConfirmAbort(device)) {
      slot.pendingAction = kActionNone;
      return kActionNone;
    }
    if (!clear) slot.abortRequested = 1;
  }
  return answer;
}

uint16_t DevWaitAnswer(DeviceObject& device, int mode, bool clear) {
  uint16_t answer = DevTakeAnswer(device, true, clear);
  if (!device.dialogShown) return answer;
  do {
    if (answer != kActionNone) return answer;
    DevPumpErrorDialog(device, mode == -1);
    answer = DevTakeAnswer(device, true, clear);
  } while (mode == -1 && device.dialogShown);
  return answer;
}

uint16_t DevAskAndWait(DeviceObject& device, DevRequestBlock& block, bool clear, bool open, DevErrorClass errorClass) {
  if (device.request.flags.Has(kIoNeverAsk)) return kActionNone;
  if (open) DevOpenErrorDialog(block);
  uint16_t answer = DevTakeAnswer(device, true, clear);
  if (answer == kActionNone && open) {
    if (DevQuestionOff(device, errorClass)) {
      answer = kActionIgnore;
    } else {
      DevRefreshErrorDialog(device);
      DevErrorDialogRetryEnable(device, true);
      answer = DevWaitAnswer(device, -1, clear);
    }
  }
  if (answer == kActionIgnoreAll) {
    SwitchOff(device, errorClass);
    answer = kActionIgnore;
  }
  return answer;
}

uint16_t DevPollAnswer(DeviceObject& device, DevRequestBlock& block, DevErrorClass errorClass, bool clear) {
  return DevAskAndWait(device, block, clear, false, errorClass);
}

}  // namespace zova
