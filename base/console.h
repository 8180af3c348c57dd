#pragma once
// Starting and stopping the console devices: the keyboard handler, the
// mouse, the own multiplex handler and the run-time library's break
// handling. Started once by the unit start-up and stopped once, by the
// shell's shutdown or the exit chain; a program run from inside is
// bracketed by ConsoleDone and ConsoleInit.
namespace zova {

void ConsoleUnitInit();
void ConsoleInit();
void ConsoleDone();
void ConsoleShutdown();
void ConsoleExitHook();
// A real-mode int 2Fh handler of the program's own in DOS memory (it
// answers DOS's floppy-swap prompt hook); removal puts the old one back.
void Int2FHookInstall();
void Int2FHookRemove();

}  // namespace zova
