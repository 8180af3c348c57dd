#pragma once
// The run-time library's Ctrl+C and Ctrl+Break handling, as a DOS extender's
// C library offers it: while Ctrl+C checking is on, a typed Ctrl+C is no key
// but a break, which the installed break handler gets; a break nobody handles
// ends the program as SIGINT does.
namespace zova {

// True when the break was handled (the program goes on).
using BreakHandler = bool (*)();

// Both return the previous setting.
bool RuntimeSetCtrlCChecking(bool on);
BreakHandler RuntimeSetBreakHandler(BreakHandler handler);

bool RuntimeCtrlCChecking();
// A Ctrl+C or Ctrl+Break came: the handler, or the end of the program.
void RuntimeRaiseBreak();

}  // namespace zova
