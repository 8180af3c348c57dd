#pragma once
// Running a DOS program as a child and getting its exit code. Everything the
// EXEC call needs (path, command tail, FCBs, parameter block, a copy of the
// environment) is laid out in the transfer buffer.
#include <cstdint>

namespace zova {

// The longest command tail DOS takes; longer argument texts are cut.
constexpr int kCommandTailMax = 126;

// The child's exit code (0-255), or -1 when it could not be run: the layout
// does not fit, the transfer buffer is taken, or EXEC failed (DOS's error is
// in DosLastError). With parseNames the first two names of the argument text
// go into the two FCBs.
int DosExecProgram(const char* programPath, const char* arguments, bool parseNames);
// DosExecProgram with the run-time library's exception hooks off.
int RunDosProgram(const char* programPath, const char* arguments, bool parseNames);

// The run-time library's exception-hook pair, registered while installed.
void ExceptHooksRegister(void (*install)(), void (*remove)());
// Removes the hooks when they are installed, installs them otherwise;
// nothing without a registered pair.
void ExceptHookToggle();

}  // namespace zova
