/*
 * Decides whether a request gets its handler script run, and drives that run statement by
 * statement. DevIoScriptRun checks the request's flags, reports a bad status once without force,
 * then hands over to a temporary ScriptRun. Its loop alternates between DevIoScriptStep, which
 * finds the next statement and stores the position in device.scriptLine, and Carry, which performs
 * it. A scriptLine of -1 means stopped, so the waits check it along with the pending answer.
 * Confirm steers the loop through advance_: false evaluates the same line again, this time with
 * the answer filled in.
 */
#include "device/script_run.h"

#include "base/console_events.h"
#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/utf.h"
#include "device/error_questions.h"
#include "device/io_flags.h"
#include "device/io_hooks.h"
#include "device/script_exec.h"

namespace zova {
namespace {

constexpr int64_t kDelayShowsWindowMs = 500;
constexpr int32_t kIdleSliceMs = 20;
constexpr uint8_t kSeekEnd = 2;
constexpr uint32_t kScriptStepsWithoutWindow = 100000;

DevIoScript* ScriptOf(const DeviceObject& device) { return device.descriptor.ioParams.script; }

bool Allowed(const DeviceObject& device, DevErrorClass errorClass) {
  const DevIoFlags flags = device.request.flags;
  if (flags.HasAny(kIoNeverAsk | kIoQuiet)) return false;
  return !(errorClass == DevErrorClass::IoError && flags.HasAny(kIoNoAskIoErrors | kIoFast));
}

bool IsScriptAnswer(uint16_t a) { return a == kActionConfirm || a == kActionScriptSecond; }

// The window waits for Confirm (or the second answer) while on.
void ScriptWaitMode(DeviceObject& device, bool on) {
  if (on) DevErrorDialogRetryEnable(device, true);
  device.scriptWaiting = on;
  // Clears a leftover Confirm or second answer both on entering and on leaving the wait, so one
  // press cannot settle a later question. Other answers stay in the slot, where Run finds them and
  // ends.
  if (IsScriptAnswer(device.progress.pendingAction)) device.progress.pendingAction = kActionNone;
  DevRefreshErrorDialog(device);
}

class ScriptRun {
 public:
  ScriptRun(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
            DevErrorClass errorClass, uint32_t count, int64_t first)
      : device_(device), block_(block), try_(tryNumber), status_(status), class_(errorClass), count_(count),
        first_(first) {}

  void Run(uint32_t position);

 private:
  void ForcedReport() { DevReportError(device_, block_, count_, first_, try_, status_, class_, true); }
  bool Stopped() const { return device_.scriptLine == -1; }
  uint16_t Answer() { return DevWaitAnswer(device_, 0, false); }
  // Runs the statement; false ends the run.
  bool Carry(ScriptCode code, ScriptStatement& st);
  void Confirm();
  void Delay(int64_t ms);
  void WaitForAnswer();
  void Program(ScriptCode code, const ScriptStatement& st);
  void AddLog(const ScriptStatement& st);
  void Done(int64_t result, int64_t error) {
    vars_[ScriptVar::LastRes] = result;
    vars_[ScriptVar::LastErr] = error;
  }

  DeviceObject& device_;
  DevRequestBlock& block_;
  uint32_t try_;
  DevStatus status_;
  DevErrorClass class_;
  uint32_t count_;
  int64_t first_;
  ScriptVariables vars_;
  bool advance_ = true;
};

// Puts the question a line depends on, then has that line evaluated again. Example: IF !%CONFIRM%
// RETABORT yields Confirm while the variable is -1; the second answer sets it to 0, and the
// repeated line gives RetAbort. If no window is shown even after the forced report, 0 is taken as
// the answer.
void ScriptRun::Confirm() {
  ForcedReport();
  if (!device_.dialogShown) {
    vars_[ScriptVar::Confirm] = 0;
    advance_ = false;
    return;
  }
  ScriptWaitMode(device_, true);
  uint16_t answer = kActionNone;
  while (answer == kActionNone && !Stopped() && device_.dialogShown) answer = DevWaitAnswer(device_, -1, false);
  ScriptWaitMode(device_, false);
  if (!IsScriptAnswer(answer)) return;  // any other answer stays pending and ends the run
  vars_[ScriptVar::Confirm] = answer == kActionConfirm ? 1 : 0;
  Done(answer, 0);
  advance_ = false;
}

// A negative time waits for the user's answer, which needs the window.
void ScriptRun::Delay(int64_t ms) {
  if (ms < 0 || ms >= kDelayShowsWindowMs) ForcedReport();
  const uint32_t start = ClockMs();
  for (;;) {
    if (Answer() != kActionNone || Stopped()) break;
    const uint32_t now = ClockMs();
    if (now < start) break;
    // A negative time runs until the window is gone, so it ends at once if none could be shown. A
    // delay of 700 opens the window and ends at the first check with 700 ms passed, or earlier on
    // an answer.
    if (ms < 0 ? !device_.dialogShown : int64_t(now - start) >= ms) break;
    ConsoleIdle(kIdleSliceMs);
  }
  Done(1, 0);
}

void ScriptRun::WaitForAnswer() {
  ForcedReport();
  DevErrorDialogRetryEnable(device_, true);
  while (device_.dialogShown && !Stopped() && DevWaitAnswer(device_, -1, false) == kActionNone) {
  }
  Done(1, 0);
}

// An exit of -1 stands both for programs not being allowed and for one that did not run, and gives
// LastRes 0 with LastErr -1. An exit code of 3 gives LastRes 3 with LastErr 0.
void ScriptRun::Program(ScriptCode code, const ScriptStatement& st) {
  int exit = -1;
  if (DevIoScriptProgramsAllowed(*ScriptOf(device_))) {
    switch (code) {
      case ScriptCode::ExecCmdQ:
      case ScriptCode::ExecCmd: exit = RunCommandLine(st.text, code == ScriptCode::ExecCmdQ); break;
      case ScriptCode::ExecQ:
      case ScriptCode::Exec: exit = RunExternalProgram(st.text, st.second, true, code == ScriptCode::ExecQ); break;
      default: exit = DosShell(); break;
    }
  }
  if (exit == -1)
    Done(0, -1);
  else
    Done(exit, 0);
}

void ScriptRun::AddLog(const ScriptStatement& st) {
  Done(0, 0);
  char16_t path[kDevPathUnits];
  Utf8ToWideN(st.text, path, -1, kDevPathUnits - 1);
  const int handle = DosOpenExWide(path, kDosModeReadWrite, kDosActionOpenOrCreate, 0);
  if (handle == kDosNoHandle) {
    vars_[ScriptVar::LastErr] = DosLastError;
    return;
  }
  if (DosSeekIfOpen(uint16_t(handle), kSeekEnd, 0) >= 0 && DosWriteLine(uint16_t(handle), st.second, -1))
    Done(1, 0);
  else
    vars_[ScriptVar::LastErr] = DosLastError;
  DosCloseHandle(uint16_t(handle));
}

bool ScriptRun::Carry(ScriptCode code, ScriptStatement& st) {
  switch (code) {
    case ScriptCode::Confirm: Confirm(); return true;
    case ScriptCode::ShowDlg: ForcedReport(); Done(1, 0); return true;
    case ScriptCode::Delay: Delay(st.value); return true;
    case ScriptCode::Wait: WaitForAnswer(); return true;
    case ScriptCode::ExecCmdQ:
    case ScriptCode::ExecCmd:
    case ScriptCode::ExecQ:
    case ScriptCode::Exec:
    case ScriptCode::MsDos: Program(code, st); return true;
    case ScriptCode::Goto: Done(1, 0); return true;
    case ScriptCode::Return: Done(1, 0); return false;
    case ScriptCode::RetRetry:
    case ScriptCode::RetIgnore:
    case ScriptCode::RetAbort: {
      Done(1, 0);
      const uint16_t action = code == ScriptCode::RetRetry    ? kActionRetry
                              : code == ScriptCode::RetIgnore ? kActionIgnore
                                                              : kActionAbort;
      DevSetPendingActionSimple(device_, action, false);
      return false;
    }
    case ScriptCode::AddLog: AddLog(st); return true;
    default: return true;
  }
}

void ScriptRun::Run(uint32_t position) {
  const DeviceDescriptor& member = *block_.descriptor;
  vars_[ScriptVar::Confirm] = -1;
  vars_[ScriptVar::DiskNum] = block_.member;
  vars_[ScriptVar::TryNum] = try_;
  vars_[ScriptVar::Lba] = first_;
  vars_[ScriptVar::SecNum] = count_;
  vars_[ScriptVar::LoadNum] = position;
  vars_[ScriptVar::Error] = status_;
  vars_[ScriptVar::Service] = int64_t(member.accessMethod);
  vars_[ScriptVar::AtaStatus] = member.identification.channel.lastStatus;
  vars_[ScriptVar::AtaError] = member.identification.channel.lastError;
  device_.scriptLine = -1;
  ScriptStatement st;
  for (uint32_t steps = 0;;) {
    if (Answer() != kActionNone) break;
    if (Stopped()) advance_ = true;
    if (++steps == kScriptForcedStep) ForcedReport();
    // Without a window nobody can answer a script that loops.
    if (steps > kScriptStepsWithoutWindow && !device_.dialogShown) break;
    const bool advanced = advance_;
    ScriptCode code = DevIoScriptStep(device_, advance_, &vars_, st);
    // A bad line reached by advancing is put to the user like a Confirm. After the answer the same
    // line is stepped again without advancing, is still Invalid, and now counts as Nothing, so the
    // run goes on with the line after it.
    if (code == ScriptCode::Invalid) code = advanced ? ScriptCode::Confirm : ScriptCode::Nothing;
    advance_ = true;
    if (Stopped()) break;
    if (Answer() != kActionNone || Stopped()) continue;
    if (!Carry(code, st)) break;
  }
  DevIoScriptStep(device_, false, nullptr, st);
}

}  // namespace

// Finds the next statement, passing over lines that yield Nothing and following jumps. p is the
// line the step starts on, e the line being parsed. An advance sets Confirm back to -1 so that a
// new line asks afresh; without it the answer also holds for the lines passed over in this step.
ScriptCode DevIoScriptStepAt(DevIoScript& script, int32_t& position, bool advance, ScriptVariables& vars,
                             ScriptStatement& out) {
  int32_t p = position;
  if (advance) {
    vars[ScriptVar::Confirm] = -1;
    ++p;
  }
  if (p < 0) {
    p = 0;
    vars[ScriptVar::Confirm] = -1;
  }
  const int32_t count = script.LineCount();
  if (p >= count) {
    position = -1;
    return ScriptCode::Return;
  }
  int32_t e = p;
  int32_t jumps = 0;
  ScriptCode code = ScriptCode::Nothing;
  for (;;) {
    vars[ScriptVar::Line] = e;
    code = DevIoScriptParseLine(script, e, &vars, out);
    if (code == ScriptCode::Nothing) {
      if (++e >= count) {
        position = -1;
        vars[ScriptVar::Line] = -1;
        return ScriptCode::Return;
      }
      continue;
    }
    if (code != ScriptCode::Goto) break;
    // Nothing but the line number changes between jumps, so more jumps than lines can only be a
    // circle. With two lines, the third GOTO finds jumps at 2 and makes the step Invalid.
    if (out.value < 0 || out.value >= count || jumps++ >= count) {
      code = ScriptCode::Invalid;
      break;
    }
    e = int32_t(out.value);
  }
  // An Invalid step is recorded at its first line, not where the jumps led, so that advancing gets
  // past it. For ":a", "GOTO a" the position becomes 0, then 1, and the third advance returns at
  // the end.
  position = code == ScriptCode::Invalid ? p : e;
  vars[ScriptVar::Line] = position;
  return code;
}

ScriptCode DevIoScriptStep(DeviceObject& device, bool advance, ScriptVariables* vars, ScriptStatement& out) {
  DevIoScript* script = ScriptOf(device);
  if (!vars || !script) {
    device.scriptLine = -1;
    if (device.dialogShown) DevRefreshErrorDialog(device);
    return ScriptCode::Return;
  }
  const ScriptCode code = DevIoScriptStepAt(*script, device.scriptLine, advance, *vars, out);
  if (device.dialogShown) DevRefreshErrorDialog(device);
  return code;
}

void DevIoScriptRun(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                    DevErrorClass errorClass, uint32_t position, uint32_t count, int64_t first) {
  if (!ScriptOf(device) || !Allowed(device, errorClass)) return;
  if (status != kDevOk) DevReportError(device, block, count, first, tryNumber, status, errorClass, false);
  ScriptRun(device, block, tryNumber, status, errorClass, count, first).Run(position);
}

}  // namespace zova
