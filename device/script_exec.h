#pragma once
// Running DOS programs for the handler script: a program, or the command
// interpreter named by COMSPEC, with the screen handed over to it and the
// engine's conventional buffers and DMA tables released meanwhile.
#include <cstdint>

#include "device/script.h"

namespace zova {

// What the user interface does around a child program: the console and,
// unless keepScreen, the screen itself.
struct ProgramScreenHooks {
  void (*before)(bool keepScreen);
  void (*after)(bool keepScreen);
};
void SetProgramScreenHooks(const ProgramScreenHooks* hooks);

// Shows a script that came from a file and asks whether it may run
// programs; installed by the user interface.
using ScriptProgramsConsentHook = bool (*)(const DevIoScript& script);
void SetScriptProgramsConsentHook(ScriptProgramsConsentHook hook);
// Whether the script may run programs, asking once when it came from a
// file.
bool DevIoScriptProgramsAllowed(DevIoScript& script);

// The exit code, or -1 when it cannot be run: no COMSPEC (program null), a
// command tail longer than DOS takes (never cut, so that no other command
// runs), or a failed EXEC.
int RunExternalProgram(const char* program, const char* tail, bool parseNames, bool keepScreen);
int RunCommandLine(const char* tail, bool keepScreen);
int DosShell();

// Around a child program: DMA tables and conventional buffers go and come
// back as they were.
void DevBuffersRelease();
void DevBuffersRestore();

}  // namespace zova
