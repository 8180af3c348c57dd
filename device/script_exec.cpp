#include "device/script_exec.h"

#include <cstring>

#include "base/dos_exec.h"
#include "base/startup_env.h"
#include "device/conv_buffers.h"
#include "device/dma_prd.h"
#include "device/ui_fence.h"

namespace zova {
namespace {

constexpr const char* kComspec = "COMSPEC";

const ProgramScreenHooks* g_screenHooks = nullptr;
ScriptProgramsConsentHook g_consentHook = nullptr;

// What DevBuffersRelease took away.
struct ReleasedBuffers {
  bool dmaTables = false;
  bool conventional = false;
};
ReleasedBuffers g_released;

}  // namespace

void SetProgramScreenHooks(const ProgramScreenHooks* hooks) { g_screenHooks = hooks; }

void SetScriptProgramsConsentHook(ScriptProgramsConsentHook hook) { g_consentHook = hook; }

bool DevIoScriptProgramsAllowed(DevIoScript& script) {
  if (script.programsAllowed || script.programsAsked) return script.programsAllowed;
  script.programsAsked = true;
  if (g_consentHook) DevUiFenceClose();
  script.programsAllowed = g_consentHook != nullptr && g_consentHook(script);
  return script.programsAllowed;
}

void DevBuffersRelease() {
  g_released.dmaTables = DmaState().ready;
  if (g_released.dmaTables) DmaPrdFree();
  g_released.conventional = ConvBuffers().primary.size != 0;
  if (g_released.conventional) ConvBuffersFree();
}

void DevBuffersRestore() {
  if (g_released.conventional) ConvBuffersCreate();
  if (g_released.dmaTables) DmaPrdBuild();
  g_released = {};
}

int RunExternalProgram(const char* program, const char* tail, bool parseNames, bool keepScreen) {
  if (!program) program = GetEnvVar(kComspec);
  if (!program || !program[0]) return -1;
  if (!tail) tail = "";
  if (std::strlen(tail) > size_t(kCommandTailMax)) return -1;
  DevUiFenceClose();
  if (g_screenHooks) g_screenHooks->before(keepScreen);
  DevBuffersRelease();
  const int code = RunDosProgram(program, tail, parseNames);
  DevBuffersRestore();
  if (g_screenHooks) g_screenHooks->after(keepScreen);
  return code;
}

int RunCommandLine(const char* tail, bool keepScreen) { return RunExternalProgram(nullptr, tail, false, keepScreen); }

int DosShell() { return RunExternalProgram(nullptr, "", false, false); }

}  // namespace zova
